#include "points/point_table.h"

#include "core/cp932.h"
#include "core/strike_dip.h"
#include "core/textfile.h"
#include "points/observation.h"
#include "points/point_lines.h"
#include "platform/prompter.h"
#include "state/program_state.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {

int PointTable::append() {
  if (count() >= kPointCapacity) return 0;
  entries().emplace_back();
  return count();
}

void PointTable::removeAt(int i) {
  if (!valid(i)) return;
  std::vector<PointEntry>& e = entries();
  e.erase(e.begin() + (i - 1));
  for (KeptLine& k : kept)
    if (k.afterEntry >= i) --k.afterEntry;
}

void PointTable::clear() {
  // Entries another table shares are left to it, not copied to be thrown away.
  if (entries_.use_count() > 1) entries_ = std::make_shared<std::vector<PointEntry>>();
  else entries_->clear();
  kept.clear();
  path.clear();
  fileBytes.clear();
  report = PointLoadReport{};
}

PointTable& pointTable() {
  static PointTable table;
  return table;
}

namespace {

// Calls line(from, end) for each line of `bytes` as splitRawLines cuts them.
template <class Line>
void forEachRawLine(const QByteArray& bytes, Line line) {
  const char* const b = bytes.constData();
  const qsizetype n = bytes.size();
  // The first CR or LF at or after `at`; n when none is left. One pass over the bytes
  // finds both (CR and LF never occur inside a two-byte character of code page 932).
  auto nextEnd = [&](qsizetype at) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    auto ends = [&](qsizetype k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
      return _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    };
    for (; at + 32 <= n; at += 32) {
      const auto low = static_cast<unsigned>(_mm_movemask_epi8(ends(at)));
      const auto high = static_cast<unsigned>(_mm_movemask_epi8(ends(at + 16)));
      if (low | high) return at + std::countr_zero(low | high << 16);
    }
    for (; at + 16 <= n; at += 16)
      if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(ends(at)))) return at + std::countr_zero(found);
#endif
    for (; at < n; ++at)
      if (b[at] == '\r' || b[at] == '\n') return at;
    return n;
  };
  qsizetype from = 0;
  while (from < n) {
    const qsizetype end = nextEnd(from);
    if (end == n) break;
    line(from, end);
    from = end + (b[end] == '\r' && end + 1 < n && b[end + 1] == '\n' ? 2 : 1);
  }
  if (from < n) line(from, n);
}

}  // namespace

std::vector<QByteArray> splitRawLines(const QByteArray& bytes) {
  std::vector<QByteArray> lines;
  forEachRawLine(bytes, [&](qsizetype from, qsizetype end) { lines.push_back(bytes.mid(from, end - from)); });
  return lines;
}

std::vector<QByteArray> splitRawLinesShared(const QByteArray& bytes) {
  std::vector<QByteArray> lines;
  if (bytes.isEmpty()) return lines;
  QByteArray copy(bytes.constData(), bytes.size());  // its own data, ended by a zero
  char* const w = copy.data();
  forEachRawLine(bytes, [&](qsizetype from, qsizetype end) {
    if (end < bytes.size()) w[end] = '\0';
    // A view of the copy that shares it, as a QByteArray whose data starts past the
    // beginning of its block does.
    QByteArray line = copy;
    QByteArray::DataPointer& d = line.data_ptr();
    d.ptr = w + from;
    d.size = end - from;
    lines.push_back(std::move(line));
  });
  return lines;
}

namespace {

// The one reader's bytes (a file that cannot be read shows no points, as an empty one).
QByteArray readAll(const QString& path) { return readPointFileBytes(path).bytes; }

// The bytes of the files a read of `count` files takes from `paths`.
std::vector<QByteArray> readFiles(int count, const QStringList& paths) {
  std::vector<QByteArray> files;
  for (int pass = 0; pass < count && pass < paths.size(); ++pass) files.push_back(readAll(paths.at(pass)));
  return files;
}

// The text "-9999" is in the line: in valid code page 932 neither '-' nor '9' is ever the
// second byte of a character, so the bytes hold it where the text does.
bool hasSkipMark(const QByteArray& line) {
  const char* p = line.constData();
  const char* const end = p + line.size();
  // A '-' among the last four bytes starts no mark.
  while (end - p >= 5) {
    p = static_cast<const char*>(std::memchr(p, '-', static_cast<size_t>(end - p - 4)));
    if (!p) return false;
    if (std::memcmp(p + 1, "9999", 4) == 0) return true;
    ++p;
  }
  return false;
}

// Takes one file's lines into the table; returns false when the record limit was passed.
// A line is read from its bytes: only its texts other than ASCII are decoded.
bool readFile(PointTable& t, int source, const std::vector<QByteArray>& raw, int& records, PointLineReader& reader) {
  PointLoadReport& rep = t.report;
  // The table's own entries (a read starts from a cleared table, which shares none).
  std::vector<PointEntry>& entries = t.entries();
  for (size_t li = 0; li < raw.size(); ++li) {
    const QByteArray& lineBytes = raw[li];
    if (!reader.take(lineBytes)) {
      // Not a readable record: keep its bytes so that a save does not lose it.
      if (source == 0) {
        t.kept.push_back({t.count(), static_cast<qsizetype>(li), lineBytes});
        ++rep.unreadable;
        rep.unreadableLines.push_back(static_cast<qsizetype>(li) + 1);
      }
      continue;
    }
    if (hasSkipMark(lineBytes)) continue;
    if (++records > kPointReadLimit) return false;
    if (entries.size() >= static_cast<size_t>(kPointCapacity)) {
      if (source == 0) {
        t.kept.push_back({t.count(), static_cast<qsizetype>(li), lineBytes});
        ++rep.overCapacity;
      }
      continue;
    }
    // Read straight into the new entry; the entry before is the record the reader gave for
    // the line it read before.
    PointEntry& e = entries.emplace_back();
    const LineRead p = reader.read(e, entries.size() > 1 ? &entries[entries.size() - 2] : nullptr);
    e.source = source;
    e.fileLine = static_cast<qsizetype>(li);
    e.raw = lineBytes;
    if (p.loss != LineLoss::None && source == 0) {
      e.keepRaw = true;
      ++rep.keptWhole;
    }
    if (p.countBounded && source == 0) ++rep.boundedCounts;
  }
  return true;
}

void readBytes(PointTable& t, const QStringList& paths, const std::vector<QByteArray>& files) {
  t.clear();
  if (!paths.isEmpty()) t.path = paths.first();
  if (!files.empty()) t.fileBytes = files.front();
  t.report.path = t.path;
  // The lines of every file first, so that the table is reserved once.
  std::vector<std::vector<QByteArray>> lines;
  size_t total = 0;
  for (const QByteArray& bytes : files) {
    lines.push_back(splitRawLinesShared(bytes));
    total += lines.back().size();
  }
  t.entries().reserve(std::min<size_t>(total, kPointCapacity));
  int records = 0;
  PointLineReader reader;
  for (size_t pass = 0; pass < files.size(); ++pass) {
    if (!readFile(t, static_cast<int>(pass), lines[pass], records, reader)) {
      // Too many records for one read: the table stays empty, as it always has. The
      // point file's lines are all kept so that a save cannot shrink the file.
      t.entries().clear();
      t.kept.clear();
      t.report = PointLoadReport{};
      t.report.path = t.path;
      t.report.overLimit = true;
      const std::vector<QByteArray>& raw = lines.front();
      for (size_t li = 0; li < raw.size(); ++li)
        if (!cp932Readable(raw[li]) || !hasSkipMark(raw[li])) t.kept.push_back({0, static_cast<qsizetype>(li), raw[li]});
      return;
    }
  }
}

// The last reads of the main window's table, each kept with the bytes it came from: a full
// redraw of unchanged files takes the kept table instead of parsing every line again. The
// bytes are compared whole, so an edit that keeps the size and the time is still seen, and
// taking it drops whatever was changed in the table since, as a read does. The kept table
// shares its entries with the main one until either is written (the first write copies
// them), so keeping a read costs no copy of the entries. A full redraw
// reads the point file alone and then with the reference layers, so two reads are kept.
struct LastRead {
  QString path;                   // the first path: the table's own
  std::vector<QByteArray> files;  // without the empty files at the end, which add nothing
  PointTable table;
};

std::vector<QByteArray> withoutTrailingEmpty(std::vector<QByteArray> files) {
  while (!files.empty() && files.back().isEmpty()) files.pop_back();
  return files;
}

struct LastReads {
  static constexpr size_t kKept = 2;
  std::vector<LastRead> reads;  // the latest first
  // The kept read whose files still hold its bytes, compared on disk piece by piece so
  // that an unchanged survey reads no file into memory.
  LastRead* findOnDisk(const QString& path, int count, const QStringList& paths) {
    const int n = std::min<int>(count, static_cast<int>(paths.size()));
    for (size_t i = 0; i < reads.size(); ++i) {
      const LastRead& r = reads[i];
      bool same = r.path == path && static_cast<int>(r.files.size()) <= n;
      for (int pass = 0; same && pass < n; ++pass) {
        const QString& p = paths.at(pass);
        const QFileInfo fi(p);
        const bool holdsBytes = fi.isFile() && fi.size() > 0;  // else readAll gives none
        same = static_cast<size_t>(pass) < r.files.size() && !r.files[pass].isEmpty()
                   ? holdsBytes && fileHolds(p, r.files[pass])
                   : !holdsBytes;
      }
      if (same) {
        std::rotate(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(i),
                    reads.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return &reads.front();
      }
    }
    return nullptr;
  }
  LastRead& add() {
    if (reads.size() == kKept) reads.pop_back();
    reads.insert(reads.begin(), LastRead{});
    return reads.front();
  }
};

// True when every text of `t` is still the very text of the kept read (same characters at
// the same address) and every number the same: nothing changed it since it was copied, so
// the copy can be skipped. Any doubt (a text set anew or changed in place, which detaches
// it) answers false.
template <class S>
bool sameText(const S& a, const S& b) {
  return a.constData() == b.constData() && a.size() == b.size() && a.isNull() == b.isNull();
}
// The same storage and size (a null text has none).
bool sameString(const QString& a, const QString& b) {
  return a.data_ptr().ptr == b.data_ptr().ptr && a.size() == b.size();
}
bool sameEntry(const PointEntry& a, const PointEntry& b) {
  static_assert(sizeof(PointEntry) == 512, "a field added to PointRecord or PointEntry must be compared here");
  return sameString(a.z, b.z) && sameString(a.stratum, b.stratum) && sameString(a.target, b.target) &&
         sameString(a.strike, b.strike) && sameString(a.dip, b.dip) && sameString(a.number, b.number) &&
         sameString(a.link, b.link) && sameString(a.symbol, b.symbol) && sameString(a.label, b.label) &&
         sameString(a.f19, b.f19) && sameString(a.f20, b.f20) && sameString(a.f21, b.f21) &&
         sameString(a.f22, b.f22) && sameString(a.f23, b.f23) && a.boundary == b.boundary && a.x == b.x &&
         a.y == b.y && a.size == b.size && a.mark == b.mark && a.line == b.line && a.vx == b.vx && a.vy == b.vy &&
         a.source == b.source && a.fileLine == b.fileLine && sameText(a.raw, b.raw) && a.keepRaw == b.keepRaw &&
         a.reserved == b.reserved;
}
bool unchangedSince(const PointTable& t, const PointTable& kept) {
  if (t.count() != kept.count() || t.kept.size() != kept.kept.size() || !sameText(t.path, kept.path) ||
      !sameText(t.fileBytes, kept.fileBytes))
    return false;
  for (size_t i = 0; i < t.kept.size(); ++i)
    if (t.kept[i].afterEntry != kept.kept[i].afterEntry || t.kept[i].fileLine != kept.kept[i].fileLine ||
        !sameText(t.kept[i].raw, kept.kept[i].raw))
      return false;
  const PointLoadReport &r = t.report, &k = kept.report;
  if (!sameText(r.path, k.path) || r.unreadable != k.unreadable || r.unreadableLines != k.unreadableLines ||
      r.overCapacity != k.overCapacity ||
      r.keptWhole != k.keptWhole || r.boundedCounts != k.boundedCounts || r.overLimit != k.overLimit)
    return false;
  // Entries still shared were written by neither side.
  if (t.sharesEntriesWith(kept)) return true;
  const std::vector<PointEntry>&a = t.entries(), &b = kept.entries();
  for (size_t i = 0; i < a.size(); ++i)
    if (!sameEntry(a[i], b[i])) return false;
  return true;
}

// The naming of the attitudes of the latest fresh read, waiting for the event loop.
struct AttitudeNaming {
  quint64 generation = 0;
  bool pending = false;
};
AttitudeNaming& attitudeNaming() {
  static AttitudeNaming n;
  return n;
}

void nameUnreadAttitudesLater(const QStringList& paths) {
  AttitudeNaming& n = attitudeNaming();
  const quint64 generation = ++n.generation;
  n.pending = true;
  QTimer::singleShot(0, [generation, paths] {
    AttitudeNaming& now = attitudeNaming();
    // A later read of another state names its own attitudes.
    if (now.generation != generation) return;
    now.pending = false;
    const PointTable& t = pointTable();
    if (paths.isEmpty() || t.path != paths.first()) return;
    const QStringList named = unreadAttitudes(t, paths);
    if (!named.isEmpty())
      prompter().message(unreadAttitudesMessage(t.path, named), QString(), MsgButtons::Ok, MsgIcon::Warning);
  });
}

LastReads& lastReads() {
  static LastReads memo;
  return memo;
}

}  // namespace

bool readFromFileAsItIs(const PointTable& t, const QString& path) {
  if (t.path != path) return false;
  if (t.fileBytes.isEmpty()) {
    const QFileInfo fi(path);
    return !(fi.isFile() && fi.size() > 0);
  }
  return fileHolds(path, t.fileBytes);
}

void chisoumen_read(PointTable& t, int count, const QStringList& paths) {
  readBytes(t, paths, readFiles(count, paths));
}

QStringList unreadAttitudes(const PointTable& t, const QStringList& paths) {
  QStringList out;
  for (const PointEntry& e : t.entries()) {
    if (e.strike.isEmpty() && e.dip.isEmpty() && e.f22.isEmpty() && e.f23.isEmpty()) continue;
    const Observation o = readObservation(e);
    if (o.problems.isEmpty()) continue;
    const QString file = e.source >= 0 && e.source < paths.size() ? paths[e.source] : t.path;
    for (const QString& reason : o.problems)
      out << placedProblem(QFileInfo(file).fileName(), e.fileLine < 0 ? -1 : e.fileLine + 1, reason);
  }
  return out;
}

QString unreadAttitudesMessage(const QString& path, const QStringList& named) {
  const bool ja = programState().japanese();
  constexpr qsizetype kShown = 20;
  QStringList lines = named.mid(0, kShown);
  if (named.size() > kShown)
    lines << (ja ? QStringLiteral("ほか %1 件").arg(named.size() - kShown)
                 : QStringLiteral("and %1 more").arg(named.size() - kShown));
  const QString head =
      ja ? QStringLiteral("地点登録ファイル[%1]: 走向・傾斜を読めない記録が %2 件あります。地図には読める範囲で描いています。")
               .arg(QFileInfo(path).fileName())
               .arg(named.size())
         : QStringLiteral("Point file [%1]: %2 attitude(s) cannot be read; the map draws what it can read of them.")
               .arg(QFileInfo(path).fileName())
               .arg(named.size());
  return head + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QString loadReportMessage(const PointLoadReport& r) {
  if (!r.any()) return {};
  const bool ja = programState().japanese();
  const QString name = QFileInfo(r.path).fileName();
  QStringList parts;
  if (r.overLimit)
    parts << (ja ? QStringLiteral("記録が%1件を超えているため地点を表示できません。").arg(kPointReadLimit)
                 : QStringLiteral("The file holds more than %1 records; no point is shown.").arg(kPointReadLimit));
  if (r.unreadable) {
    parts << (ja ? QStringLiteral("読めない文字を含む%1行を表示していません。").arg(r.unreadable)
                 : QStringLiteral("%1 line(s) with unreadable characters are not shown.").arg(r.unreadable));
    // Named as the stereonet and the exports name them.
    constexpr size_t kNamed = 20;
    for (size_t i = 0; i < r.unreadableLines.size() && i < kNamed; ++i)
      parts << QStringLiteral("  ") + undecodableLineText(name, r.unreadableLines[i]);
    if (r.unreadableLines.size() > kNamed)
      parts << QStringLiteral("  ") + (ja ? QStringLiteral("ほか %1 行").arg(r.unreadableLines.size() - kNamed)
                                          : QStringLiteral("and %1 more").arg(r.unreadableLines.size() - kNamed));
  }
  if (r.overCapacity)
    parts << (ja ? QStringLiteral("上限%1点を超える%2行を表示していません。").arg(kPointCapacity).arg(r.overCapacity)
                 : QStringLiteral("%2 line(s) beyond the limit of %1 points are not shown.")
                       .arg(kPointCapacity)
                       .arg(r.overCapacity));
  if (r.keptWhole)
    parts << (ja ? QStringLiteral("%1行は一部を読み取れませんでした（数値でない値、多すぎる項目や頂点）。")
                       .arg(r.keptWhole)
                 : QStringLiteral("%1 line(s) could be read only in part (text in number fields, too many "
                                  "items or vertices).")
                       .arg(r.keptWhole));
  if (r.boundedCounts)
    parts << (ja ? QStringLiteral("%1行の頂点数が実際の頂点より多いため、ある頂点だけを読みました。").arg(r.boundedCounts)
                 : QStringLiteral("%1 line(s) name more vertices than they hold; the vertices present were read.")
                       .arg(r.boundedCounts));
  const QString tail = ja ? QStringLiteral("これらの行は保存しても失われません。")
                          : QStringLiteral("Saving keeps these lines as they are.");
  const QString head = ja ? QStringLiteral("地点登録ファイル[%1]:").arg(name)
                          : QStringLiteral("Point file [%1]:").arg(name);
  return head + QLatin1Char('\n') + parts.join(QLatin1Char('\n')) + QLatin1Char('\n') + tail;
}

void chisoumen_read(int count, const QStringList& paths) {
  PointTable& t = pointTable();
  const QString first = paths.isEmpty() ? QString() : paths.first();
  LastReads& memo = lastReads();
  const LastRead* read = memo.findOnDisk(first, count, paths);
  const bool fresh = !read;
  if (read) {
    if (!unchangedSince(t, read->table)) t = read->table;
  } else {
    std::vector<QByteArray> files = withoutTrailingEmpty(readFiles(count, paths));
    readBytes(t, paths, files);
    LastRead& added = memo.add();
    added.path = first;
    added.files = std::move(files);
    added.table = t;
    read = &added;
  }
  // A new state of the file: its attitudes are named once the map is up (reading every
  // attitude again costs more than the first drawing may spend).
  if (fresh) nameUnreadAttitudesLater(paths);
  // Every full redraw reads the file again: tell the user once for each state of the file.
  static QString lastKey;
  if (!t.report.any()) return;
  const QString key = t.path + QLatin1Char('|') +
                      QString::number(read->files.empty() ? 0 : qHash(read->files.front()));
  if (key == lastKey) return;
  lastKey = key;
  prompter().message(loadReportMessage(t.report), QString(), MsgButtons::Ok, MsgIcon::Warning);
}

bool attitudeNamingPending() { return attitudeNaming().pending; }

}  // namespace vantrel
