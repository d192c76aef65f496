#pragma once
// What the data folder remembers of the features it took in from the field: for each
// identity (the `uid` a feature carries from where it was made), the line it became, the
// prints of the values the field sent that were settled (taken, or decided against), and
// the prints of the program's values as the import left them. Kept per point file in the
// record the point-file keeper writes with it, so that any copy of any package adds a
// feature at most once and applies an edit at most once.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace vantrel::gis {

// The editable values in the order of their prints: stratum, target, strike_txt, dip_txt,
// memo, photo, position.
inline constexpr int kEditableCount = 7;
inline constexpr int kPrintLength = 6;
// A field's prints remembered as settled, the newest kept.
inline constexpr int kSeenKept = 16;
// Copies remembered per identity, the newest kept.
inline constexpr int kCopiesKept = 16;

// The first hex digits of the SHA-1 of what is added, as the prints of lines, fields and rows
// are made: the thread's one hasher, and the digits made straight into the print (a plan
// prints every field of every feature). One at a time a thread.
class ShortPrint {
 public:
  ShortPrint();
  ~ShortPrint();
  ShortPrint(const ShortPrint&) = delete;
  ShortPrint& operator=(const ShortPrint&) = delete;
  ShortPrint& add(QByteArrayView bytes);
  ShortPrint& add(QStringView text);  // as UTF-8
  QString digits(qsizetype count);
};

// An identity as compared: without braces and blanks, in lower case; "" when the text
// cannot be one (empty, too long, or holding other than letters, digits and '-').
QString normalIdentity(const QString& text);

struct IdentityEntry {
  QString uid;
  long long line = 0;  // 1-based, where the line was when last written
  QString number;      // field 9 of the line
  QString lineFp;      // the line's fingerprint as the import left it
  QString base;        // kEditableCount prints of the program's values as the import left them
  std::vector<QStringList> seen = std::vector<QStringList>(kEditableCount);  // per field, newest last
  // Where a feature made in the field came from: the export of the package it was first
  // taken from, its layer and feature id there ("" and -1 for an exported feature).
  QString origin, layer;
  long long fid = -1;
  // What each copy of a package that records its edits brought, per field: the last of its
  // edits settled (its sequence) and the print of its value then. A copy's later edits are
  // decided against that, never against what another copy brought.
  struct CopyMark {
    QString copy;
    std::vector<long long> seq = std::vector<long long>(kEditableCount, 0);
    QString prints;  // kEditableCount prints; a field not settled from this copy holds "------"
  };
  std::vector<CopyMark> copies;  // the newest last
  const CopyMark* copyMark(const QString& copy) const;
  // Remembers field `field` of copy `copy` settled at its edit `seq`, holding `print`.
  void markCopy(const QString& copy, int field, long long seq, const QString& print);
  // The copy of the package a field-made feature was taken from, known by that copy's own
  // content (a print of the features it brought), never by a feature id that every copy gives:
  // only an import recognised as that copy offers the point for deletion. "" when not known.
  QString copy;

  // The print of field `i` in `prints` (a string of kEditableCount prints).
  static QString printAt(const QString& prints, int i) { return prints.mid(i * kPrintLength, kPrintLength); }
  static QStringView printViewAt(const QString& prints, int i) { return QStringView(prints).mid(i * kPrintLength, kPrintLength); }
  bool hasSeen(int field, const QString& print) const { return seen[static_cast<size_t>(field)].contains(print); }
  // The print of what the field held when field `field` was last settled; "" for none.
  QString lastSeen(int field) const {
    const QStringList& s = seen[static_cast<size_t>(field)];
    return s.isEmpty() ? QString() : s.back();
  }
  // Remembers `print` as settled, the newest.
  void see(int field, const QString& print);
};

// The identity of a feature that carries none of its own (added by a tool that ignored the
// form, or a duplicate of another's): its place in the package, the export's id, the layer
// and the feature id, the same in every copy of that package.
QString placedIdentity(const QString& exportId, const QString& layer, long long fid);

// The identity of the survey of `dataFolder` (made at its first export for the field, kept in
// chisou_men/field_ids/survey); "" when it has none. `make` makes one when there is none
// (and gives "" when it cannot be written).
QString surveyIdentity(const QString& dataFolder, bool make = false);

// The print of an exported row as the export writes it (`row_fp`): its export's id and every
// value, so that a row edited in the package is known.
QString exportedRowPrint(const QString& exportId, const QStringList& values);

class IdentityBook {
 public:
  static IdentityBook parse(const QByteArray& bytes);
  QByteArray bytes() const;
  const IdentityEntry* find(const QString& uid) const;
  void put(const IdentityEntry& e);
  const std::vector<IdentityEntry>& entries() const { return entries_; }

 private:
  std::vector<IdentityEntry> entries_;
  QHash<QString, size_t> index_;
};

}  // namespace vantrel::gis
