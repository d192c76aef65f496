#include "borings/boring_listing.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"

#include <QFile>
#include <QVarLengthArray>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// A short ASCII value as the text it decodes to (ASCII bytes decode to themselves), in
// `room`; false for a longer value or one with other bytes.
template <size_t N>
bool asciiText(std::string_view bytes, char16_t (&room)[N], QStringView& text) {
  if (bytes.size() > N) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) return false;
    room[i] = c;
  }
  text = QStringView(room, static_cast<qsizetype>(bytes.size()));
  return true;
}

// The number a value gives. Numbers are written in ASCII, so such a value is taken as it
// stands, without a decoded copy.
double valueOf(std::string_view bytes) {
  char16_t room[64];
  QStringView text;
  return asciiText(bytes, room, text) ? val(text) : val(decode(bytes));
}

bool isDatumCode(std::string_view bytes) {
  char16_t room[64];
  QStringView text;
  return asciiText(bytes, room, text) ? xmlDatumCode(text).has_value() : xmlDatumCode(decode(bytes)).has_value();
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

// The elements the listing takes.
enum ListingTag { Datum, Address, Elevation, Length, kListingTags };

const TagBytes* listingTags() {
  static const TagBytes tags[kListingTags] = {TagBytes(QStringLiteral("測地系")), TagBytes(QStringLiteral("調査位置住所")),
                                              TagBytes(QStringLiteral("孔口標高")), TagBytes(QStringLiteral("総掘進長"))};
  return tags;
}

// Where the start and end tags of the listing's elements stand in the bytes of a first
// part, found at its '<'s in one pass.
struct TagPlaces {
  static constexpr int kRoom = 16;  // places of one tag; a part with more is joined and searched
  struct Places {
    int count = 0;
    int at[kRoom];
  };
  Places start[kListingTags], end[kListingTags];

  // The first value of an element as firstValue takes it from the joined part: where it
  // starts and its length, in the part's bytes.
  std::optional<std::pair<size_t, size_t>> value(ListingTag t) const {
    const Places& s = start[t];
    const Places& e = end[t];
    const size_t startSize = static_cast<size_t>(listingTags()[t].start.size());
    const size_t endSize = static_cast<size_t>(listingTags()[t].end.size());
    int si = 0, ei = 0;
    size_t p = 0;
    for (;;) {
      while (ei < e.count && static_cast<size_t>(e.at[ei]) < p) ++ei;
      if (ei == e.count) return std::nullopt;
      while (si < s.count && static_cast<size_t>(s.at[si]) < p) ++si;
      if (si == s.count) return std::nullopt;
      const size_t endAt = static_cast<size_t>(e.at[ei]);
      const size_t v = static_cast<size_t>(s.at[si]) + startSize;
      if (endAt >= v) return std::pair{v, endAt - v};
      p = endAt + endSize;
    }
  }
};

// The places of the listing's tags in the bytes of a first part, when searching the bytes
// as they stand finds what searching them joined finds; false when they must be joined.
// Joining leaves out line ends and turns a lead byte that its next byte cannot complete
// into '?'. A tag is never split by it when every CR follows a '>': no tag holds a '>' but
// at its end. No tag holds a '?', and a '<' (never a second byte) always starts a
// character, so a tag found in the bytes is a tag of the joined text, in the same order.
bool findTags(std::string_view raw, TagPlaces& places) {
  const TagBytes* tags = listingTags();
  const char* b = raw.data();
  const size_t n = raw.size();
  // A '<' at i: a tag of the listing is kept in its places; false when they are full.
  auto tagAt = [&](size_t i) {
    const bool isEnd = i + 1 < n && b[i + 1] == '/';
    const size_t name = i + (isEnd ? 2 : 1);
    if (name + 2 > n) return true;
    for (int t = 0; t < kListingTags; ++t) {
      const QByteArray& tag = isEnd ? tags[t].end : tags[t].start;
      // The first character of the name tells the tags apart.
      if (b[name] != tag.at(name - i) || b[name + 1] != tag.at(name - i + 1)) continue;
      if (i + static_cast<size_t>(tag.size()) > n || std::memcmp(b + i, tag.constData(), static_cast<size_t>(tag.size())) != 0)
        return true;
      TagPlaces::Places& at = isEnd ? places.end[t] : places.start[t];
      if (at.count == TagPlaces::kRoom) return false;
      at.at[at.count++] = static_cast<int>(i);
      return true;
    }
    return true;
  };
  // One byte at i: false when the bytes must be joined or the places are full.
  auto byteAt = [&](size_t i) {
    if (b[i] == '\r') return i > 0 && b[i - 1] == '>';
    return b[i] != '<' || tagAt(i);
  };
  size_t i = 0;
#if defined(__SSE2__)
  for (; i < n && i < 16; ++i)
    if (!byteAt(i)) return false;
  // Sixteen bytes at a time: every CR after a '>', then each '<'.
  const __m128i lt = _mm_set1_epi8('<'), cr = _mm_set1_epi8('\r'), gt = _mm_set1_epi8('>');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 1));
    const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    const auto afterGt = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(before, gt)));
    if ((crs & ~afterGt) != 0) return false;
    for (auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lt))); m != 0; m &= m - 1)
      if (!tagAt(i + static_cast<size_t>(__builtin_ctz(m)))) return false;
  }
#endif
  for (; i < n; ++i)
    if (!byteAt(i)) return false;
  return true;
}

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
  const std::string_view raw(head, static_cast<size_t>(got));

  // Most heads are searched as they stand; the others are joined first.
  TagPlaces places;
  if (findTags(raw, places)) {
    const auto datum = places.value(Datum);
    if (!datum) return HeadListing::WholeRead;
    // Each value is joined alone: it starts after a '>' and ends before a '<', where the
    // whole part's joining is at a character's start as well.
    char joined[kHeadBytes + 1];
    auto join = [&joined, &raw](std::pair<size_t, size_t> at) {
      const qsizetype n = joinCp932Lines(raw.data() + at.first, static_cast<qsizetype>(at.second + 1), joined);
      return std::string_view(joined, static_cast<size_t>(n - 1));  // without the '<' after it
    };
    if (!isDatumCode(join(*datum))) return HeadListing::BadDatum;
    const auto address = places.value(Address);
    const auto elevation = places.value(Elevation);
    const auto length = places.value(Length);
    if (!address || !elevation || !length) return HeadListing::WholeRead;
    e.collar_elevation = valueOf(join(*elevation));
    e.total_length = valueOf(join(*length));
    e.site_address = decode(join(*address));
    return HeadListing::Listed;
  }

  char joined[kHeadBytes];
  const std::string_view text(joined, static_cast<size_t>(joinCp932Lines(head, got, joined)));
  const TagBytes* tags = listingTags();
  const auto datum = tags[Datum].in(text);
  if (!datum) return HeadListing::WholeRead;
  if (!isDatumCode(*datum)) return HeadListing::BadDatum;
  const auto address = tags[Address].in(text);
  const auto elevation = tags[Elevation].in(text);
  const auto length = tags[Length].in(text);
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
  static const NumberMask elevationMask = numberMask(u"####0.##0"), lengthMask = numberMask(u"####0.0");
  constexpr qsizetype kNumberWidth = 10;
  // The whole line is built in one string: name, blank, number, blank, number, two blanks.
  QString line(kListNameWidth + 1 + kNumberWidth + 1 + kNumberWidth + 2 + e.site_address.size(), Qt::Uninitialized);
  char16_t* o = reinterpret_cast<char16_t*>(line.data());
  const qsizetype nameChars = std::min<qsizetype>(e.file_name.size(), kListNameWidth);
  o = std::copy_n(reinterpret_cast<const char16_t*>(e.file_name.constData()), nameChars, o);
  o = std::fill_n(o, kListNameWidth - nameChars, u' ');
  // A number right-aligned in its column; a longer one keeps its last characters.
  auto number = [&o](double v, NumberMask mask) {
    QVarLengthArray<char, 400> room(maskRoom(mask));
    const char* digits = room.data();
    const char* end = writeFormatMask(room.data(), v, mask);
    const qsizetype n = end - digits;
    *o++ = u' ';
    if (n < kNumberWidth) o = std::fill_n(o, kNumberWidth - n, u' ');
    for (const char* c = n < kNumberWidth ? digits : end - kNumberWidth; c < end; ++c)
      *o++ = static_cast<unsigned char>(*c);
  };
  number(e.collar_elevation, elevationMask);
  number(e.total_length, lengthMask);
  *o++ = u' ';
  *o++ = u' ';
  std::copy_n(reinterpret_cast<const char16_t*>(e.site_address.constData()), e.site_address.size(), o);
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
