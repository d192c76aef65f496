#include "points/point_record.h"

#include "core/basic_number.h"
#include "core/cp932.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {
namespace {

// A number field as the writers produce it: blanks, a sign, digits with at most one
// point, an optional exponent. Anything else reads as its leading number and loses text.
bool isPlainNumber(QStringView text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  auto skipBlanks = [&] {
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t'))) ++i;
  };
  skipBlanks();
  if (i == n) return true;  // an empty field is a plain 0
  if (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')) ++i;
  skipBlanks();
  int digits = 0;
  while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) ++i, ++digits;
  if (i < n && text.at(i) == QLatin1Char('.')) {
    ++i;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('e'))) {
    ++i;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) ++i;
    int ed = 0;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) ++i, ++ed;
    if (ed == 0) return false;
  }
  skipBlanks();
  return i == n;
}

}  // namespace

QString PointRecord::registrationNumber() const {
  const qsizetype star = number.indexOf(QLatin1Char('*'));
  return star < 0 ? number : number.left(star);
}

namespace {

// The items csv_split gives (at 1..n), as views into the line: a longer line keeps 299.
// Only the items the line holds are filled in; any other reads as a missing (null) item.
// Bytes are scanned sixteen (or eight) at a time, which also finds where bytes other than
// ASCII lie.
template <class View, class Char>
class LineItems {
 public:
  int n = 0;
  bool truncated = false;
  bool endsWithComma = false;
  // The first and last byte at or above 0x80 (-1: none); only for bytes.
  qsizetype firstHigh = -1, lastHigh = -1;

  LineItems() = default;
  LineItems(const Char* u, qsizetype size) { split(u, size); }

  void split(const Char* u, qsizetype size) {
    line_ = u;
    end_[0] = -1;
    qsizetype commas = 0;
    firstHigh = lastHigh = -1;
    // Where each item ends is all that is kept of it (its comma; the last one, the line's
    // end): it starts after the end of the one before.
    auto comma = [&](qsizetype k) {
      if (++commas <= kPointLineItems - 1) end_[commas] = k;
    };
    qsizetype k = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, the last sixteen of the line taken again for its end (the
    // bytes seen already masked off): a line of 16 bytes or more needs no byte loop.
    if constexpr (sizeof(Char) == 1) {
      if (size >= 16) {
        const __m128i commaBytes = _mm_set1_epi8(',');
        auto chunk = [&](qsizetype at, unsigned keep) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + at));
          if (const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) & keep) {
            if (firstHigh < 0) firstHigh = at + std::countr_zero(high);
            lastHigh = at + (31 - std::countl_zero(high));
          }
          unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, commaBytes))) & keep;
          if (commas + 16 <= kPointLineItems - 1) {
            for (; hits; hits &= hits - 1) end_[++commas] = at + std::countr_zero(hits);
          } else {
            for (; hits; hits &= hits - 1) comma(at + std::countr_zero(hits));
          }
        };
        for (; k + 16 <= size; k += 16) chunk(k, 0xFFFFu);
        if (k < size) chunk(size - 16, (0xFFFFu << (16 - (size - k))) & 0xFFFFu);
        k = size;
      }
    }
#endif
    if constexpr (sizeof(Char) == 1 && std::endian::native == std::endian::little) {
      constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
      constexpr std::uint64_t kCommas = 0x2C2C2C2C2C2C2C2Cull;
      for (; k + 8 <= size; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, u + k, 8);
        if (const std::uint64_t high = w & kHigh) {
          if (firstHigh < 0) firstHigh = k + std::countr_zero(high) / 8;
          lastHigh = k + (63 - std::countl_zero(high)) / 8;
        }
        // 0x80 in every byte that is a comma, and only there.
        const std::uint64_t x = w ^ kCommas;
        std::uint64_t hits = ~(((x & kLow7) + kLow7) | x | kLow7);
        if (commas + 8 <= kPointLineItems - 1) {
          // Room for every comma of the word: no count to check on the way.
          for (; hits; hits &= hits - 1) end_[++commas] = k + std::countr_zero(hits) / 8;
        } else {
          for (; hits; hits &= hits - 1) comma(k + std::countr_zero(hits) / 8);
        }
      }
    }
    for (; k < size; ++k) {
      if constexpr (sizeof(Char) == 1) {
        if (static_cast<unsigned char>(u[k]) >= 0x80) {
          if (firstHigh < 0) firstHigh = k;
          lastHigh = k;
        }
      }
      if (u[k] == Char(',')) comma(k);
    }
    truncated = commas + 1 > kPointLineItems;
    n = 0;
    endsWithComma = false;
    if (size > 0) {
      n = truncated ? kPointLineItems - 1 : static_cast<int>(commas) + 1;
      if (!truncated) end_[n] = size;
      endsWithComma = u[size - 1] == Char(',');
    }
  }
  View operator[](int i) const {
    return i >= 1 && i <= n ? View(line_ + end_[i - 1] + 1, end_[i] - end_[i - 1] - 1) : View();
  }
  // The bytes of items first..last with the commas between them; null when the line holds
  // fewer items.
  View run(int first, int last) const {
    if (last > n) return View();
    return View(line_ + end_[first - 1] + 1, end_[last] - end_[first - 1] - 1);
  }
  // Where item i (from 1 to n) starts and ends in the line.
  qsizetype begin(int i) const { return end_[i - 1] + 1; }
  qsizetype end(int i) const { return end_[i]; }
  // The first item (from 1) whose end lies after `at`; n + 1 when none does.
  int firstItemEndingAfter(qsizetype at) const {
    return static_cast<int>(std::upper_bound(end_ + 1, end_ + n + 1, at) - end_);
  }
  bool blank(int i) const {
    for (const auto c : (*this)[i])
      if (c != Char(' ') && c != Char('\t')) return false;
    return true;
  }

 private:
  const Char* line_ = nullptr;
  // Left uninitialised: a line fills only its own items.
  qsizetype end_[kPointLineItems + 1];
};

// The end of `text` from `from` on, sharing its storage: a suffix ends where the text
// ends, so it keeps the closing zero that a text's data has.
QString suffixOf(const QString& text, qsizetype from) {
  QString tail = text;
  QString::DataPointer& d = tail.data_ptr();
  if (!d.d_ptr() || from > d.size) return text.mid(from);  // static text: copied
  d.ptr += from;
  d.size -= from;
  return tail;
}

// `to` shares the text of `from` (copied in place rather than by an assignment call: a
// read shares a dozen texts a line).
inline void share(QString& to, const QString& from) {
  QString copy(from);
  to.swap(copy);
}

// The record from the items: text(i, field) gives item i as the text of `field`, num(i)
// its number, setting notNumber for a text that is no plain number. sameRun(first, last)
// gives the record of the line before when items first..last hold its bytes and were read
// there without a number lost (they are then taken from it whole), else null.
template <class Items, class Text, class Num, class SameRun>
LineRead parseItemsInto(PointRecord& r, const Items& items, Text text, Num num, SameRun sameRun, bool& notNumber) {
  LineRead out;
  const int n = items.n;
  const bool truncated = items.truncated;
  r.boundary = num(1);
  r.x = num(2);
  r.y = num(3);
  if (const PointRecord* before = sameRun(4, 8)) {
    share(r.z, before->z);
    share(r.stratum, before->stratum);
    share(r.target, before->target);
    share(r.strike, before->strike);
    share(r.dip, before->dip);
  } else {
    r.z = text(4, &PointRecord::z);
    r.stratum = text(5, &PointRecord::stratum);
    r.target = text(6, &PointRecord::target);
    r.strike = text(7, &PointRecord::strike);
    r.dip = text(8, &PointRecord::dip);
  }
  r.number = text(9, &PointRecord::number);
  const qsizetype star = r.number.indexOf(QLatin1Char('*'));
  if (star >= 0) r.label = suffixOf(r.number, star + 1);
  if (const PointRecord* before = sameRun(10, 23)) {
    share(r.link, before->link);
    share(r.symbol, before->symbol);
    r.size = before->size;
    r.mark = before->mark;
    r.line = before->line;
    share(r.f19, before->f19);
    share(r.f20, before->f20);
    share(r.f21, before->f21);
    share(r.f22, before->f22);
    share(r.f23, before->f23);
  } else {
    r.link = text(10, &PointRecord::link);
    r.symbol = text(11, &PointRecord::symbol);
    r.size = num(12);
    if (r.size == 0) r.size = 2;
    for (int k = 0; k < 3; ++k) r.mark[static_cast<size_t>(k)] = num(13 + k);
    for (int k = 0; k < 3; ++k) r.line[static_cast<size_t>(k)] = num(16 + k);
    r.f19 = text(19, &PointRecord::f19);
    r.f20 = text(20, &PointRecord::f20);
    r.f21 = text(21, &PointRecord::f21);
    r.f22 = text(22, &PointRecord::f22);
    r.f23 = text(23, &PointRecord::f23);
  }

  double count = num(24);
  bool countCut = false;
  if (count > kVertexCountLimit) {
    count = 0;
    countCut = true;
  }
  // Bounded by the vertex pairs the line actually holds; the empty item after a final
  // comma is no field.
  const int held = (!truncated && items.endsWithComma) ? n - 1 : n;
  const int pairs = held > 24 ? (held - 24) / 2 : 0;
  int want = count >= 1 ? static_cast<int>(std::floor(count)) : 0;
  if (want > pairs) {
    want = pairs;
    out.countBounded = true;
  }
  if (want > kVertexCapacity) want = kVertexCapacity;
  r.vx.resize(static_cast<size_t>(want));
  r.vy.resize(static_cast<size_t>(want));
  for (int k = 1; k <= want; ++k) {
    r.vx[static_cast<size_t>(k - 1)] = num(23 + 2 * k);
    r.vy[static_cast<size_t>(k - 1)] = num(24 + 2 * k);
  }
  if (want >= 1 && (r.symbol == QStringLiteral("囲み") || r.symbol == QStringLiteral("線"))) {
    r.x = r.vx[0];
    r.y = r.vy[0];
  }

  bool extra = false;
  for (int i = 25 + 2 * want; i <= n; ++i)
    if (!items.blank(i)) extra = true;

  if (truncated) out.loss = LineLoss::TooManyItems;
  else if (countCut && extra) out.loss = LineLoss::VertexCountCut;
  else if (notNumber) out.loss = LineLoss::NotANumber;
  else if (extra) out.loss = LineLoss::ExtraItems;
  return out;
}

template <class Items, class Text, class Num>
ParsedPoint parseItems(const Items& items, Text text, Num num, bool& notNumber) {
  ParsedPoint out;
  auto noRun = [](int, int) -> const PointRecord* { return nullptr; };
  const LineRead r = parseItemsInto(out.rec, items, text, num, noRun, notNumber);
  out.loss = r.loss;
  out.countBounded = r.countBounded;
  return out;
}

// A number that is not in the usual form: its leading number, and whether the text is a
// plain number at all. A number beyond the range of a double ("1e309") is no number
// either: held as 0 and told, never kept as infinity that a save would write as "Inf".
double longNumber(QStringView item, bool& notNumber) {
  if (!isPlainNumber(item)) notNumber = true;
  const double v = val(item);
  if (std::isfinite(v)) return v;
  notNumber = true;
  return 0.0;
}

bool isAscii(QByteArrayView bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

ParsedPoint parsePointLine(QStringView line, const PointRecord* previous) {
  const LineItems<QStringView, char16_t> items(line.utf16(), line.size());
  // A text equal to the previous record's shares its storage (most lines repeat the
  // stratum, the target, the symbol ...).
  auto text = [&](int i, const QString PointRecord::*field) {
    const QStringView item = items[i];
    if (previous) {
      const QString& before = previous->*field;
      if (before.size() == item.size() && before.isNull() == item.isNull() && QStringView(before) == item)
        return before;
    }
    return item.toString();
  };
  bool notNumber = false;
  auto num = [&](int i) {
    const QStringView item = items[i];
    double plain = 0;
    if (plainDecimal(item, plain)) return plain;  // the usual field, read in one pass
    return longNumber(item, notNumber);
  };
  return parseItems(items, text, num, notNumber);
}

namespace {

using ByteItems = LineItems<QByteArrayView, char>;

// A number field from its bytes that is no plain decimal.
[[gnu::noinline]] double longByteNumber(QByteArrayView item, bool& notNumber) {
  const QString decoded = item.isNull() ? QString() : isAscii(item) ? QString::fromLatin1(item) : fromCp932(item, nullptr);
  return longNumber(decoded, notNumber);
}

// A number field from its bytes. Most are the print form of a small whole number (" 0 ",
// " 255 "), read here in place: the value plainDecimal gives it.
inline double byteNumber(QByteArrayView item, bool& notNumber) {
  const qsizetype n = item.size();
  if (n >= 3 && n <= 11 && item[0] == ' ' && item[n - 1] == ' ') {
    unsigned whole = 0;
    qsizetype k = 1;
    for (; k < n - 1; ++k) {
      const unsigned digit = static_cast<unsigned char>(item[k]) - unsigned('0');
      if (digit > 9) break;
      whole = whole * 10 + digit;
    }
    if (k == n - 1) return whole;
  }
  double plain = 0;
  if (plainDecimal(item, plain)) return plain;
  return longByteNumber(item, notNumber);
}

}  // namespace

struct PointLineReader::Impl {
  // The items of the line taken and of the line read before, which take turns.
  ByteItems items[2];
  int current = 0;
  bool hasBefore = false;
  // The line read before lost no number to text.
  bool beforeAllNumbers = false;

  // Items first..last hold the bytes they held in the line read before (the commas between
  // them too, so each item does): the record read from it has them as this line would.
  bool sameRunAsBefore(int first, int last) const {
    if (!hasBefore) return false;
    const QByteArrayView now = items[current].run(first, last);
    const QByteArrayView b = items[1 - current].run(first, last);
    return !now.isNull() && !b.isNull() && now.size() == b.size() &&
           std::memcmp(now.data(), b.data(), static_cast<size_t>(now.size())) == 0;
  }

  // Texts made afresh are ASCII items copied one after another into a block they share (a
  // line's number is one): one allocation for many texts rather than one each. Each text
  // is followed by a zero, as a text's data is.
  static constexpr qsizetype kBlockChars = 8192, kLongestInBlock = 256;
  QString block;
  char16_t* blockData = nullptr;
  qsizetype blockUsed = kBlockChars;
  QString asciiText(QByteArrayView item) {
    const qsizetype n = item.size();
    if (n == 0 || n > kLongestInBlock) return QString::fromLatin1(item);
    if (blockUsed + n + 1 > kBlockChars) {
      block = QString(kBlockChars, Qt::Uninitialized);
      blockData = reinterpret_cast<char16_t*>(block.data());
      blockUsed = 0;
    }
    char16_t* const o = blockData + blockUsed;
    for (qsizetype k = 0; k < n; ++k) o[k] = static_cast<unsigned char>(item.data()[k]);
    o[n] = 0;
    QString text = block;
    QString::DataPointer& d = text.data_ptr();
    d.ptr = o;
    d.size = n;
    blockUsed += n + 1;
    return text;
  }

  ByteItems& taken() { return items[current]; }
  // Item i holds the bytes it held in the line read before.
  bool sameAsBefore(int i, QByteArrayView item) const {
    if (!hasBefore) return false;
    const QByteArrayView b = items[1 - current][i];
    if (b.isNull() != item.isNull() || b.size() != item.size()) return false;
    const qsizetype n = item.size();
    // Items that differ (a place, a number counting up) mostly differ in their last byte.
    if (n > 0 && b.data()[n - 1] != item.data()[n - 1]) return false;
    if (n > 16) return std::memcmp(b.data(), item.data(), static_cast<size_t>(n)) == 0;
    for (qsizetype k = 0; k < n; ++k)  // most items are short
      if (b.data()[k] != item.data()[k]) return false;
    return true;
  }
};

PointLineReader::PointLineReader() : d_(std::make_unique<Impl>()) {}
PointLineReader::~PointLineReader() = default;

bool PointLineReader::take(QByteArrayView line) {
  Impl& d = *d_;
  ByteItems& items = d.taken();
  items.split(line.data(), line.size());
  if (items.firstHigh < 0) return true;  // ASCII
  if (items.truncated) return cp932Readable(line);
  // A character never spans a comma in valid code page 932 (a comma is no second byte and
  // a first byte before it is invalid), so the line is valid when each of its items is;
  // an item the line before held (which was valid) is not looked at again.
  // From the item holding the first such byte on (the items' ends rise: found by halves).
  for (int i = items.firstItemEndingAfter(items.firstHigh); i <= items.n; ++i) {
    if (items.begin(i) > items.lastHigh) break;  // ASCII from here on
    const QByteArrayView item = items[i];
    if (d.sameAsBefore(i, item)) continue;
    if (!cp932Readable(item)) return false;
  }
  return true;
}

LineRead PointLineReader::read(PointRecord& into, const PointRecord* previous) {
  Impl& d = *d_;
  const ByteItems& items = d.taken();
  // A text whose bytes are those of the line before is that line's text: most lines repeat
  // the stratum, the target, the symbol ...
  auto text = [&](int i, const QString PointRecord::*field) {
    const QByteArrayView item = items[i];
    if (previous && d.sameAsBefore(i, item)) return previous->*field;
    if (item.isNull()) return QString();
    // An item outside the stretch of bytes above ASCII is ASCII without a look.
    const bool ascii = items.end(i) <= items.firstHigh || items.begin(i) > items.lastHigh || isAscii(item);
    return ascii ? d.asciiText(item) : fromCp932(item, nullptr);
  };
  bool notNumber = false;
  auto num = [&](int i) { return byteNumber(items[i], notNumber); };
  // Runs of items that repeat the line before (most of a survey's line but its place and
  // number) are taken from its record at once.
  auto sameRun = [&](int first, int last) -> const PointRecord* {
    return previous && d.beforeAllNumbers && d.sameRunAsBefore(first, last) ? previous : nullptr;
  };
  const LineRead out = parseItemsInto(into, items, text, num, sameRun, notNumber);
  // This line is the one before the next.
  d.current = 1 - d.current;
  d.hasBefore = true;
  d.beforeAllNumbers = !notNumber;
  return out;
}

QString formatPointLine(const PointRecord& r) {
  static const QString mask = QStringLiteral("######0.#0");
  const QChar c = QLatin1Char(',');
  QString s;
  s.reserve(160 + r.vertexCount() * 40);
  s += printForm(r.boundary) + c;
  s += formatMask(r.x, mask) + c;
  s += formatMask(r.y, mask) + c;
  for (const QString* t : {&r.z, &r.stratum, &r.target, &r.strike, &r.dip, &r.number, &r.link, &r.symbol})
    s += *t + c;
  s += printForm(r.size) + c;
  for (double v : r.mark) s += printForm(v) + c;
  for (double v : r.line) s += printForm(v) + c;
  for (const QString* t : {&r.f19, &r.f20, &r.f21, &r.f22, &r.f23}) s += *t + c;
  s += printForm(static_cast<double>(r.vertexCount())) + c;
  for (int k = 0; k < r.vertexCount(); ++k) {
    s += printForm(r.vx[static_cast<size_t>(k)]) + c;
    s += printForm(r.vy[static_cast<size_t>(k)]) + c;
  }
  return s;
}

void appendPointLine(QByteArray& out, const PointRecord& r) {
  static const NumberMask mask = numberMask(u"######0.#0");
  // Each run of number fields is written straight into room made for it at the end of
  // `out`, which is then cut to what was written.
  auto numbers = [&](qsizetype room, auto write) {
    const qsizetype at = out.size();
    out.resize(at + room);
    char* const base = out.data();
    out.resize(write(base + at) - base);
  };
  auto field = [](char* o, double v) {
    o = writePrintForm(o, v);
    *o++ = ',';
    return o;
  };
  // A run of text fields is written into room made once for all of them.
  auto texts = [&](std::initializer_list<const QString*> list) {
    qsizetype room = 0;
    for (const QString* t : list) room += 2 * t->size() + 1;
    const qsizetype at = out.size();
    out.resize(at + room);
    char* const base = out.data();
    char* o = base + at;
    for (auto t = list.begin(); t != list.end(); ++t) {
      char* const end = writeCp932(o, **t);
      if (!end) {  // a character for the converter: this text and the rest the long way
        out.resize(o - base);
        for (; t != list.end(); ++t) appendCp932(out, **t, ',');
        return;
      }
      o = end;
      *o++ = ',';
    }
    out.resize(o - base);
  };
  numbers(kPrintFormRoom + 2 * maskRoom(mask) + 3, [&](char* o) {
    o = field(o, r.boundary);
    o = writeFormatMask(o, r.x, mask);
    *o++ = ',';
    o = writeFormatMask(o, r.y, mask);
    *o++ = ',';
    return o;
  });
  texts({&r.z, &r.stratum, &r.target, &r.strike, &r.dip, &r.number, &r.link, &r.symbol});
  numbers(7 * (kPrintFormRoom + 1), [&](char* o) {
    o = field(o, r.size);
    for (double v : r.mark) o = field(o, v);
    for (double v : r.line) o = field(o, v);
    return o;
  });
  texts({&r.f19, &r.f20, &r.f21, &r.f22, &r.f23});
  numbers((1 + 2 * static_cast<qsizetype>(r.vertexCount())) * (kPrintFormRoom + 1), [&](char* o) {
    o = field(o, static_cast<double>(r.vertexCount()));
    for (int k = 0; k < r.vertexCount(); ++k) {
      o = field(o, r.vx[static_cast<size_t>(k)]);
      o = field(o, r.vy[static_cast<size_t>(k)]);
    }
    return o;
  });
}

bool breaksFields(const QString& text) {
  for (QChar ch : text)
    if (ch == QLatin1Char(',') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) return true;
  return false;
}

int fieldBreakingText(const PointRecord& r) {
  const std::pair<int, const QString*> texts[] = {
      {4, &r.z},     {5, &r.stratum}, {6, &r.target}, {7, &r.strike}, {8, &r.dip},  {9, &r.number},
      {10, &r.link}, {11, &r.symbol}, {19, &r.f19},   {20, &r.f20},    {21, &r.f21}, {22, &r.f22},
      {23, &r.f23}};
  for (const auto& [field, text] : texts)
    if (breaksFields(*text)) return field;
  return 0;
}

}  // namespace vantrel
