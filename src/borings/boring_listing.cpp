#include "borings/boring_listing.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

namespace vantrel {
namespace {

QString rightIn10(const QString& s) { return (QString(10, QLatin1Char(' ')) + s).right(10); }

// Leading and trailing blanks removed (only blanks, as the filter texts are compared).
QString trimBlanks(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
  while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
  return s.mid(a, b - a);
}

// Bytes of an exchange file read first for its listing values; its header comes first
// and takes about 1.5 kB, while the layer data after it may run to megabytes.
constexpr qsizetype kHeadBytes = 2048;

bool leadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool secondByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The folder of a scan, opened once: each log is opened relative to it, so that the path
// is not looked up again for every log. -1 when the folder cannot serve (the whole read
// then opens each log by its path as before).
class FolderHandle {
 public:
  explicit FolderHandle(const QString& folder) {
    // joinPath puts no '/' after a folder ending in '\'.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('\\'))) return;
    const QByteArray native = QFile::encodeName(folder);
    if (!native.contains('\0')) fd_ = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  ~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Up to kHeadBytes of the log `name` of the folder into `buf`; 0 when the log is one the
// whole read must judge (missing, no regular file, empty, too large, unreadable). A FIFO
// does not block the open.
qsizetype readHead(int folder, const char* name, char* buf) {
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  ssize_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxLogBytes)
    got = ::read(fd, buf, static_cast<size_t>(std::min<qint64>(st.st_size, kHeadBytes)));
  ::close(fd);
  return got > 0 ? static_cast<qsizetype>(got) : 0;
}

// The first value of an element in joined bytes, as xml_tag_value takes it from the text:
// the first end tag and the first start tag from p, a stray end tag stepped over. nullopt
// when the bytes hold no value whole. '<', '>' and '/' never end a two-byte character,
// so a match of the tag's bytes is a match of its characters (no tag character has a
// second code).
std::optional<std::string_view> firstValue(std::string_view text, std::string_view start, std::string_view end) {
  // memmem: the tags start with '<', which stands at every tag, so a search by first byte
  // would compare at each of them.
  auto find = [&text](std::string_view needle, size_t from) {
    const void* at = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
  };
  size_t p = 0;
  for (;;) {
    const size_t e = find(end, p);
    if (e == std::string_view::npos) return std::nullopt;
    const size_t s = find(start, p);
    if (s == std::string_view::npos) return std::nullopt;
    const size_t v = s + start.size();
    if (e >= v) return text.substr(v, e - v);
    p = e + end.size();
  }
}

QString decode(std::string_view bytes) {
  return fromCp932(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The number a value gives. Numbers are written in ASCII, whose bytes decode to
// themselves, so such a value is taken as it stands, without a decoded copy.
double valueOf(std::string_view bytes) {
  char16_t text[64];
  if (bytes.size() > std::size(text)) return val(decode(bytes));
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) return val(decode(bytes));
    text[i] = c;
  }
  return val(QStringView(text, static_cast<qsizetype>(bytes.size())));
}

struct TagBytes {
  QByteArray start, end;
  explicit TagBytes(const QString& name)
      : start(toCp932(QLatin1Char('<') + name + QLatin1Char('>'))),
        end(toCp932(QStringLiteral("</") + name + QLatin1Char('>'))) {}
  std::optional<std::string_view> in(std::string_view text) const {
    return firstValue(text, {start.constData(), static_cast<size_t>(start.size())},
                      {end.constData(), static_cast<size_t>(end.size())});
  }
};

// What the first part of an exchange file gave: the listing's values, a datum that is no
// code, or nothing sure (the whole read decides).
enum class HeadListing { Listed, BadDatum, WholeRead };

// The listing's three values from the first part of an exchange file, searched as the
// whole text would be: a value found whole in a leading part of the text is the value the
// whole text gives. The datum is judged first, as the whole read does. WholeRead, with `e`
// unspecified, when the part does not hold the datum and all three values, or the file is
// one the whole read must judge.
HeadListing listingValuesFromHead(int folder, const QString& name, LogCacheEntry& e) {
  // Only a plain name is the file joinPath names in the folder.
  if (folder < 0 || name.isEmpty() || name.startsWith(QLatin1Char('\\')) || name.contains(QLatin1Char('/')))
    return HeadListing::WholeRead;
  // An ASCII name is its own bytes, as QFile::encodeName would give them, taken without a copy.
  char ascii[256];
  QByteArray native;
  const char* nativeName = ascii;
  if (name.size() < qsizetype(sizeof ascii) &&
      std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() - 1u < 0x7Fu; })) {
    for (qsizetype i = 0; i < name.size(); ++i) ascii[i] = static_cast<char>(name.at(i).unicode());
    ascii[name.size()] = '\0';
  } else {
    native = QFile::encodeName(name);
    if (native.contains('\0')) return HeadListing::WholeRead;
    nativeName = native.constData();
  }
  char head[kHeadBytes];
  const qsizetype got = readHead(folder, nativeName, head);
  if (got == 0) return HeadListing::WholeRead;
  char joined[kHeadBytes];
  const std::string_view text(joined, static_cast<size_t>(joinCp932Lines(head, got, joined)));

  static const TagBytes datumTag(QStringLiteral("測地系")), addressTag(QStringLiteral("調査位置住所")),
      elevationTag(QStringLiteral("孔口標高")), lengthTag(QStringLiteral("総掘進長"));
  const auto datum = datumTag.in(text);
  if (!datum) return HeadListing::WholeRead;
  if (!xmlDatumCode(decode(*datum))) return HeadListing::BadDatum;
  const auto address = addressTag.in(text);
  const auto elevation = elevationTag.in(text);
  const auto length = lengthTag.in(text);
  if (!address || !elevation || !length) return HeadListing::WholeRead;
  e.site_address = decode(*address);
  e.collar_elevation = valueOf(*elevation);
  e.total_length = valueOf(*length);
  return HeadListing::Listed;
}

}  // namespace

qsizetype joinCp932Lines(const char* in, qsizetype n, char* out) {
  const auto* b = reinterpret_cast<const unsigned char*>(in);
  char* o = out;
  for (qsizetype i = 0; i < n;) {
    const unsigned char c = b[i];
    if (c == '\r') {
      i += i + 1 < n && b[i + 1] == '\n' ? 2 : 1;
    } else if (!leadByte(c)) {
      *o++ = static_cast<char>(c);
      ++i;
    } else if (i + 1 == n) {
      break;  // cut at the end: its character is not known
    } else if (secondByte(b[i + 1])) {
      *o++ = static_cast<char>(c);
      *o++ = static_cast<char>(b[i + 1]);
      i += 2;
    } else {
      // Decoded alone as one bad character; the byte after it stands on its own.
      *o++ = '?';
      ++i;
    }
  }
  return o - out;
}

LogScan scanLogs(LogFormat format, const QString& folder, const QStringList& names) {
  LogScan scan;
  scan.files_found = static_cast<int>(names.size());
  scan.entries.reserve(static_cast<size_t>(std::min<qsizetype>(names.size(), kMaxCachedLogs)));
  const FolderHandle dir(format == LogFormat::Xml ? folder : QString());
  BoringLogHeader h;
  BorLineStore store;
  for (const QString& name : names) {
    if (static_cast<int>(scan.entries.size()) >= kMaxCachedLogs) break;
    LogCacheEntry e;
    e.file_name = name;
    const HeadListing head =
        format == LogFormat::Xml ? listingValuesFromHead(dir.fd(), name, e) : HeadListing::WholeRead;
    if (head != HeadListing::Listed) {
      LogRead r = LogRead::BadDatum;
      if (head == HeadListing::WholeRead) r = readLogHeader(format, joinPath(folder, name), h, store);
      else h = BoringLogHeader{};
      if (r != LogRead::Read) scan.unread.push_back({name, logReadReason(r)});
      e.collar_elevation = val(h.collar_elevation);
      e.total_length = val(h.total_length);
      e.site_address = h.site_address;
    }
    scan.entries.push_back(std::move(e));
  }
  return scan;
}

QString listLine(const LogCacheEntry& e) {
  QString line = (e.file_name + QString(kListNameWidth, QLatin1Char(' '))).left(kListNameWidth);
  line += QLatin1Char(' ');
  line += rightIn10(formatMask(e.collar_elevation, QStringLiteral("####0.##0")));
  line += QLatin1Char(' ');
  line += rightIn10(formatMask(e.total_length, QStringLiteral("####0.0")));
  line += QStringLiteral("  ");
  line += e.site_address;
  return line;
}

bool passesFilters(const LogCacheEntry& e, const LogFilters& f) {
  if (!f.on) return true;
  if (f.byName && !e.file_name.contains(trimBlanks(f.name))) return false;
  if (f.byElevation && !(val(f.elevationFrom) <= e.collar_elevation && e.collar_elevation <= val(f.elevationTo)))
    return false;
  if (f.byLength && !(val(f.lengthFrom) <= e.total_length && e.total_length <= val(f.lengthTo))) return false;
  if (f.byAddress && !e.site_address.contains(trimBlanks(f.address))) return false;
  return true;
}

}  // namespace vantrel
