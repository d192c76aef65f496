/*
 * Makes and keeps the identities by which features coming back from the field are matched across
 * copies of a package. It covers hashed identities for placed features, a survey UUID kept on
 * disk, short SHA-1 prints of values and rows, and a tab-separated book with one entry per
 * identity. ShortPrint works on one thread_local hasher, so on a given thread one print must reach
 * digits before the next ShortPrint starts. IdentityBook::parse and bytes read and write the same
 * column layout, and put keeps a uid-to-position index that find looks up.
 */
#include "gis/field_identity.h"

#include "core/folders.h"
#include "core/paths.h"
#include "core/textfile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace vantrel::gis {

QString placedIdentity(const QString& exportId, const QString& layer, long long fid) {
  // Tabs keep the parts apart, so layer "ab" with id "c" hashes differently from "a" with "bc", as
  // long as no part itself holds a tab.
  const QByteArray key = exportId.toUtf8() + '\t' + layer.toUtf8() + '\t' + QByteArray::number(fid);
  // 24 hex digits are the first 12 of SHA-1's 20 bytes.
  return QStringLiteral("placed-") + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(24));
}

QString surveyIdentity(const QString& dataFolder, bool make) {
  const QString chisou = findCaseInsensitive(dataFolder, QStringLiteral("chisou_men"));
  const QString path = joinPath(chisou, QStringLiteral("field_ids"), QStringLiteral("survey"));
  const FileRead in = readBoundedFile(path, 4096);
  if (in.ok()) {
    const QString id = normalIdentity(QString::fromLatin1(in.bytes.trimmed()));
    // A file that exists but holds no valid identity gives "" when not making one; when making,
    // control falls through and the file is overwritten with a new UUID.
    if (!id.isEmpty() || !make) return id;
  }
  // Only field_ids below chisou_men is created; chisou_men itself must already exist.
  if (!make || !QFileInfo(chisou).isDir()) return {};
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The trailing newline is harmless because the read side trims it.
  if (!makeFolders(QFileInfo(path).absolutePath()) || !writeBytes(path, id.toLatin1() + '\n')) return {};
  return id;
}

namespace {

QCryptographicHash& threadHasher() {
  thread_local QCryptographicHash hash(QCryptographicHash::Sha1);
  return hash;
}

thread_local bool printing = false;  // a ShortPrint of this thread is alive

}  // namespace

ShortPrint::ShortPrint() {
  // A second one would add to the first one's sum.
  Q_ASSERT(!printing);
  printing = true;
  // The hasher outlives each ShortPrint, so resetting here drops the sum left by the previous
  // print on this thread.
  threadHasher().reset();
}

ShortPrint::~ShortPrint() { printing = false; }

ShortPrint& ShortPrint::add(QByteArrayView bytes) {
  threadHasher().addData(bytes);
  return *this;
}

ShortPrint& ShortPrint::add(QStringView text) {
  // Most values are ASCII: their UTF-8 is their bytes, made in a buffer the thread keeps.
  thread_local QByteArray ascii;
  // Each ASCII QChar gives exactly one byte, so the buffer is sized to the text.
  ascii.resize(text.size());
  char* out = ascii.data();
  for (const QChar c : text) {
    // Nothing from the buffer has been hashed yet, so switching to the whole text's UTF-8 counts
    // no byte twice.
    if (c.unicode() >= 0x80) return add(QByteArrayView(text.toUtf8()));
    *out++ = static_cast<char>(c.unicode());
  }
  return add(QByteArrayView(ascii));
}

// For a 20-byte SHA-1 the count is capped at 40 digits; digits(16) spells the first 8 bytes.
QString ShortPrint::digits(qsizetype count) {
  static constexpr char kHex[] = "0123456789abcdef";
  const QByteArrayView sum = threadHasher().resultView();
  count = std::min(count, 2 * sum.size());
  QString out(count, Qt::Uninitialized);
  for (qsizetype i = 0; i < count; ++i) {
    const auto byte = static_cast<unsigned char>(sum[i / 2]);
    // Even positions take the high nibble and odd positions the low one, so byte 0x3c gives "3c".
    out[i] = QLatin1Char(kHex[i % 2 ? byte & 0xf : byte >> 4]);
  }
  return out;
}

QString exportedRowPrint(const QString& exportId, const QStringList& values) {
  ShortPrint print;
  print.add(exportId);
  // A tab comes before every value, so moving text between neighbouring values changes the print.
  for (const QString& v : values) print.add(QByteArrayView("\t", 1)).add(v);
  return print.digits(16);
}

QString normalIdentity(const QString& text) {
  QString t = text.trimmed();
  // Braces are stripped only after the outer blanks are trimmed; blanks inside the braces stay and
  // cause rejection below. For example, " {ABC-1} " becomes "abc-1".
  if (t.startsWith(QLatin1Char('{')) && t.endsWith(QLatin1Char('}'))) t = t.mid(1, t.size() - 2);
  t = t.toLower();
  // The 64-character limit is checked after the braces are removed.
  if (t.isEmpty() || t.size() > 64) return {};
  for (const QChar c : t)
    if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-'))) return {};
  return t;
}

void IdentityEntry::see(int field, const QString& print) {
  // Newest last: the last print is what the field held when the field was last settled.
  QStringList& s = seen[static_cast<size_t>(field)];
  // Removing the print first means a print seen again moves to the end instead of appearing twice;
  // anything beyond kSeenKept is then dropped from the oldest end.
  s.removeAll(print);
  s << print;
  while (s.size() > kSeenKept) s.removeFirst();
}

const IdentityEntry::CopyMark* IdentityEntry::copyMark(const QString& copy) const {
  for (const CopyMark& m : copies)
    if (m.copy == copy) return &m;
  return nullptr;
}

void IdentityEntry::markCopy(const QString& copy, int field, long long seq, const QString& print) {
  auto it = std::find_if(copies.begin(), copies.end(), [&](const CopyMark& m) { return m.copy == copy; });
  CopyMark m;
  // An existing mark is taken out and pushed back, so copies stays ordered with the most recently
  // marked copy last.
  if (it != copies.end()) {
    m = *it;
    copies.erase(it);
  } else {
    m.copy = copy;
    // A new mark starts as kEditableCount × kPrintLength dashes (7 × 6 = 42), meaning no field has
    // been settled yet.
    m.prints = QString(kEditableCount * kPrintLength, QLatin1Char('-'));
  }
  m.seq[static_cast<size_t>(field)] = seq;
  // The print is cut or padded with '-' to exactly 6 characters, so the other fields' slots never
  // shift.
  m.prints.replace(field * kPrintLength, kPrintLength, print.left(kPrintLength).leftJustified(kPrintLength, QLatin1Char('-')));
  copies.push_back(std::move(m));
  while (copies.size() > static_cast<size_t>(kCopiesKept)) copies.erase(copies.begin());
}

namespace {

// A copy's mark as kept: "<copy>=<seq>.<seq>...=<prints>".
QByteArray copyMarkBytes(const IdentityEntry::CopyMark& m) {
  QByteArrayList seqs;
  for (const long long s : m.seq) seqs << QByteArray::number(s);
  return m.copy.toLatin1() + '=' + seqs.join('.') + '=' + m.prints.toLatin1();
}

std::optional<IdentityEntry::CopyMark> copyMarkOf(const QByteArray& text) {
  const QList<QByteArray> parts = text.split('=');
  // A mark needs exactly copy, sequences and prints, so a stray '=' rejects it.
  if (parts.size() != 3) return std::nullopt;
  IdentityEntry::CopyMark m;
  m.copy = normalIdentity(QString::fromLatin1(parts[0]));
  const QList<QByteArray> seqs = parts[1].split('.');
  // This guards every access below: there must be 7 sequences and 42 print characters.
  if (m.copy.isEmpty() || seqs.size() != kEditableCount || parts[2].size() != kEditableCount * kPrintLength) return std::nullopt;
  for (int i = 0; i < kEditableCount; ++i) {
    bool ok = false;
    m.seq[static_cast<size_t>(i)] = seqs[i].toLongLong(&ok);
    if (!ok) return std::nullopt;
  }
  m.prints = QString::fromLatin1(parts[2]);
  return m;
}

}  // namespace

// One line an entry, tab-separated: uid, line, number, line print, base prints, and the
// settled prints field by field ("," between fields); then where a field feature came from
// (origin, layer, feature id), the copies' marks (" " between them) and, for a field-made
// feature, the copy it was taken from.
IdentityBook IdentityBook::parse(const QByteArray& bytes) {
  IdentityBook b;
  for (const QByteArray& raw : bytes.split('\n')) {
    const QList<QByteArray> items = raw.trimmed().split('\t');
    // Blank or short lines are skipped, as are lines whose uid fails normalIdentity.
    if (items.size() < 6) continue;
    IdentityEntry e;
    e.uid = normalIdentity(QString::fromUtf8(items[0]));
    if (e.uid.isEmpty()) continue;
    // Without an ok flag, an unreadable line number becomes 0.
    e.line = items[1].toLongLong();
    e.number = QString::fromUtf8(items[2]);
    e.lineFp = QString::fromLatin1(items[3]);
    e.base = QString::fromLatin1(items[4]);
    const QList<QByteArray> fields = items[5].split(',');
    // Each field's text is cut into 6-character prints, and a trailing piece shorter than 6 is
    // dropped.
    for (int i = 0; i < kEditableCount && i < fields.size(); ++i)
      for (qsizetype k = 0; k + kPrintLength <= fields[i].size(); k += kPrintLength)
        e.seen[static_cast<size_t>(i)] << QString::fromLatin1(fields[i].mid(k, kPrintLength));
    // Where a field feature came from (records written before have none).
    if (items.size() >= 9) {
      e.origin = QString::fromUtf8(items[6]);
      e.layer = QString::fromUtf8(items[7]);
      bool ok = false;
      e.fid = items[8].toLongLong(&ok);
      if (!ok) e.fid = -1;
    }
    if (items.size() >= 10)
      for (const QByteArray& m : items[9].split(' '))
        if (auto mark = copyMarkOf(m)) e.copies.push_back(std::move(*mark));
    if (items.size() >= 11) e.copy = normalIdentity(QString::fromLatin1(items[10]));
    // Through put, a later line with the same uid replaces an earlier one.
    b.put(e);
  }
  return b;
}

QByteArray IdentityBook::bytes() const {
  QByteArray out;
  for (const IdentityEntry& e : entries_) {
    QStringList seen;
    for (const QStringList& s : e.seen) seen << s.join(QString());
    // A number holding a tab or a line break cannot be kept: the line is found by the print.
    QString number = e.number;
    number.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    auto plain = [](QString t) {
      return t.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).toUtf8();
    };
    out += e.uid.toUtf8() + '\t' + QByteArray::number(e.line) + '\t' + number.toUtf8() + '\t' + e.lineFp.toLatin1() + '\t' +
           e.base.toLatin1() + '\t' + seen.join(QLatin1Char(',')).toLatin1();
    // The origin columns are also written whenever marks or a copy follow, so those later items
    // keep positions 9 and 10.
    if (!e.origin.isEmpty() || e.fid >= 0 || !e.copies.empty() || !e.copy.isEmpty())
      out += '\t' + plain(e.origin) + '\t' + plain(e.layer) + '\t' + QByteArray::number(e.fid);
    // The marks column is written, even empty, when only copy is set, so that copy stays in column
    // 10.
    if (!e.copies.empty() || !e.copy.isEmpty()) {
      QByteArrayList marks;
      for (const IdentityEntry::CopyMark& m : e.copies) marks << copyMarkBytes(m);
      out += '\t' + marks.join(' ');
    }
    if (!e.copy.isEmpty()) out += '\t' + e.copy.toLatin1();
    out += '\n';
  }
  return out;
}

const IdentityEntry* IdentityBook::find(const QString& uid) const {
  const auto it = index_.constFind(uid);
  // The pointer is into entries_, and a later put that appends may reallocate the vector and leave
  // it dangling.
  return it == index_.cend() ? nullptr : &entries_[*it];
}

void IdentityBook::put(const IdentityEntry& e) {
  const auto it = index_.constFind(e.uid);
  if (it != index_.cend()) {
    // Replacing in place keeps both the position and the index entry valid.
    entries_[*it] = e;
    return;
  }
  index_.insert(e.uid, entries_.size());
  entries_.push_back(e);
}

}  // namespace vantrel::gis
