#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "points/point_files.h"
#include "points/point_record.h"
#include "points/point_table.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace vantrel;

// The reader and the writer of point lines as they were first written (a QString for
// every item, the value of a text through strtod, each line converted on its own): the
// routines of the read and the save must give the same table and the same bytes.
namespace reference {

double val(QStringView text) {
  // Blanks, tabs and line feeds are ignored anywhere, as the reader of the print form does.
  std::string s;
  s.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
      continue;
    s.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\x7f');
  }
  size_t i = 0;
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    // Sixteen hex digits fill 64 bits: the digits are gathered unsigned and taken as a
    // two's-complement value, so no signed product can overflow.
    unsigned long long u = 0;
    size_t n = 0;
    for (i = 2; i < s.size() && n < 16; ++i, ++n) {
      const char c = s[i];
      int dv;
      if (c >= '0' && c <= '9') dv = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') dv = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') dv = c - 'A' + 10;
      else break;
      if (dv >= base) break;
      u = u * static_cast<unsigned>(base) + static_cast<unsigned>(dv);
    }
    long long r = static_cast<long long>(u);
    // Four or fewer hex digits form a 16-bit value, eight or fewer a 32-bit one.
    if (base == 16 && n <= 4 && r > 0x7FFF) r -= 0x10000;
    else if (base == 16 && n <= 8 && r > 0x7FFFFFFF) r -= 0x100000000LL;
    return static_cast<double>(r);
  }
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') { num.push_back(s[i++]); digits = true; }
  if (i < s.size() && s[i] == '.') {
    num.push_back(s[i++]);
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { num.push_back(s[i++]); digits = true; }
  }
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    size_t j = i + 1;
    std::string ex = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ex.push_back(s[j++]);
    bool expDigits = false;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') { ex.push_back(s[j++]); expDigits = true; }
    if (expDigits) num += ex;
  }
  return std::strtod(num.c_str(), nullptr);
}

bool isPlainNumber(const QString& text) {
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

bool blank(const QString& s) {
  for (QChar c : s)
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
  return true;
}

ParsedPoint parsePointLine(const QString& line) {
  ParsedPoint out;
  PointRecord& r = out.rec;
  thread_local FieldArray f(kPointLineItems);
  const int n = csv_split(line, f);
  // csv_split keeps 299 of a longer line; count the commas to know.
  const bool truncated = line.count(QLatin1Char(',')) + 1 > kPointLineItems;

  bool notNumber = false;
  auto num = [&](int i) {
    if (!isPlainNumber(f[i])) notNumber = true;
    const double v = val(QStringView(f[i]));
    if (std::isfinite(v)) return v;
    notNumber = true;  // beyond the range of a double: no number either
    return 0.0;
  };
  r.boundary = num(1);
  r.x = num(2);
  r.y = num(3);
  r.z = f[4];
  r.stratum = f[5];
  r.target = f[6];
  r.strike = f[7];
  r.dip = f[8];
  r.number = f[9];
  r.link = f[10];
  r.symbol = f[11];
  const qsizetype star = r.number.indexOf(QLatin1Char('*'));
  if (star >= 0) r.label = r.number.mid(star + 1);
  r.size = num(12);
  if (r.size == 0) r.size = 2;
  for (int k = 0; k < 3; ++k) r.mark[static_cast<size_t>(k)] = num(13 + k);
  for (int k = 0; k < 3; ++k) r.line[static_cast<size_t>(k)] = num(16 + k);
  r.f19 = f[19];
  r.f20 = f[20];
  r.f21 = f[21];
  r.f22 = f[22];
  r.f23 = f[23];

  double count = num(24);
  bool countCut = false;
  if (count > kVertexCountLimit) {
    count = 0;
    countCut = true;
  }
  // Bounded by the vertex pairs the line actually holds; the empty item after a final
  // comma is no field.
  const int held = (!truncated && line.endsWith(QLatin1Char(','))) ? n - 1 : n;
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
    if (!blank(f[i])) extra = true;

  if (truncated) out.loss = LineLoss::TooManyItems;
  else if (countCut && extra) out.loss = LineLoss::VertexCountCut;
  else if (notNumber) out.loss = LineLoss::NotANumber;
  else if (extra) out.loss = LineLoss::ExtraItems;
  return out;
}

QByteArray pointFileBytes(const PointTable& t) {
  QByteArray out;
  out.reserve(static_cast<qsizetype>(t.count()) * 120);
  const QByteArray kCrLf("\r\n");
  size_t k = 0;
  auto keptUpTo = [&](int after) {
    while (k < t.kept.size() && t.kept[k].afterEntry <= after) {
      out += t.kept[k].raw;
      out += kCrLf;
      ++k;
    }
  };
  for (int i = 1; i <= t.count(); ++i) {
    keptUpTo(i - 1);
    const PointEntry& e = t.at(i);
    if (e.source != 0 || e.reserved || e.x == -9999) continue;
    out += e.keepRaw ? e.raw : toCp932(formatPointLine(e));
    out += kCrLf;
  }
  keptUpTo(t.count() + kPointReadLimit);
  return out;
}


// Lines split byte by byte.
std::vector<QByteArray> splitRawLines(const QByteArray& bytes) {
  std::vector<QByteArray> lines;
  qsizetype from = 0;
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = bytes.at(i);
    if (c == '\r' || c == '\n') {
      lines.push_back(bytes.mid(from, i - from));
      if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n') ++i;
      from = i + 1;
    }
  }
  if (from < n) lines.push_back(bytes.mid(from));
  return lines;
}

}  // namespace reference

namespace {

bool sameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Numbers of every kind a file may hold: coordinates, halves at the rounding edge,
// whole numbers, huge and tiny magnitudes, negative zero.
double randomNumber(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 6);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double s = rng() % 2 ? -1.0 : 1.0;
  switch (kind(rng)) {
    case 0: return 13900000 + unit(rng) * 200000;
    case 1: return s * std::floor(unit(rng) * 1000);
    case 2: return s * (std::floor(unit(rng) * 1e6) + 0.005);
    case 3: return s * std::pow(10.0, std::uniform_real_distribution<double>(-310, 308)(rng));
    case 4: return s * 0.0;
    case 5: return s * unit(rng);
    default: {
      const double edge[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             1e15, 1e15 - 1, 9999999.995, 0.005, -9999};
      return s * edge[rng() % std::size(edge)];
    }
  }
}

// Memo texts: empty, ASCII, Japanese, half-width kana, characters the code page lacks
// (they become "?"), blanks, and an asterisk for the label.
QString randomText(std::mt19937_64& rng) {
  static const QString pool[] = {
      QString(), QStringLiteral(""), QStringLiteral("120.5"), QStringLiteral(" N30E "), QStringLiteral("砂岩"),
      QStringLiteral("地層面"), QStringLiteral("261211-004*12"), QStringLiteral("*"), QStringLiteral("ｱｲｳ"),
      QStringLiteral("é€😀"), QStringLiteral("線"), QStringLiteral("囲み"), QStringLiteral("～＼ソ表"),
      QStringLiteral("http://x/y.jpg"), QStringLiteral("1d3"), QStringLiteral("&H1F"), QStringLiteral("\t")};
  QString s;
  const int parts = static_cast<int>(rng() % 3);
  for (int i = 0; i < parts; ++i) s += pool[rng() % std::size(pool)];
  return s;
}

PointRecord randomRecord(std::mt19937_64& rng) {
  PointRecord r;
  r.boundary = rng() % 4 ? static_cast<double>(rng() % 2) : randomNumber(rng);
  r.x = randomNumber(rng);
  r.y = randomNumber(rng);
  for (QString* t : {&r.z, &r.stratum, &r.target, &r.strike, &r.dip, &r.number, &r.link, &r.symbol, &r.f19,
                     &r.f20, &r.f21, &r.f22, &r.f23})
    *t = randomText(rng);
  r.size = randomNumber(rng);
  for (double& v : r.mark) v = rng() % 3 ? static_cast<double>(rng() % 256) : randomNumber(rng);
  for (double& v : r.line) v = randomNumber(rng);
  const int vertices = rng() % 4 ? 0 : static_cast<int>(rng() % 160);
  for (int k = 0; k < vertices; ++k) {
    r.vx.push_back(randomNumber(rng));
    r.vy.push_back(randomNumber(rng));
  }
  return r;
}

// A line as a save writes it, or damaged as hand edits leave it: items dropped, added or
// replaced by text, blanks, hexadecimal and "d" exponents, vertex counts out of bounds,
// more than 300 items, no final comma, an empty line.
QString randomLine(std::mt19937_64& rng) {
  QStringList items = formatPointLine(randomRecord(rng)).split(QLatin1Char(','));
  switch (rng() % 8) {
    case 0: return formatPointLine(randomRecord(rng));
    case 1: items.insert(static_cast<int>(rng() % items.size()), randomText(rng)); break;
    case 2: items.removeAt(static_cast<int>(rng() % items.size())); break;
    case 3: {
      const QString forms[] = {QStringLiteral(" 1 2 "), QStringLiteral("&HFFFF"), QStringLiteral("&o17"),
                               QStringLiteral("1.5d2"), QStringLiteral("-.5E"), QStringLiteral("+7"),
                               QStringLiteral("1e999"), QStringLiteral("1e-999"), QStringLiteral("..5"),
                               QStringLiteral("2000"), QStringLiteral("3"), QStringLiteral("4.9"),
                               QStringLiteral("1\t0"), QStringLiteral("00000000000000000000000000000000001.5")};
      for (int k = 0; k < 4; ++k) items[static_cast<int>(rng() % items.size())] = forms[rng() % std::size(forms)];
      break;
    }
    case 4:
      while (items.size() < 310) items << QString::number(rng() % 100);
      break;
    case 5: items.removeLast(); break;
    case 6: return QString();
    default:
      if (items.size() > 24) items[23] = QString::number(static_cast<int>(rng() % 1200));
      break;
  }
  return items.join(QLatin1Char(','));
}

// The line the reader last took, read into a record of its own.
ParsedPoint readTaken(PointLineReader& reader, const PointRecord* previous) {
  ParsedPoint out;
  const LineRead r = reader.read(out.rec, previous);
  out.loss = r.loss;
  out.countBounded = r.countBounded;
  return out;
}

::testing::AssertionResult sameParse(const ParsedPoint& a, const ParsedPoint& b) {
  const PointRecord& x = a.rec;
  const PointRecord& y = b.rec;
  auto text = [](const QString& p, const QString& q) { return p == q && p.isNull() == q.isNull(); };
  bool same = a.loss == b.loss && a.countBounded == b.countBounded && sameNumber(x.boundary, y.boundary) &&
              sameNumber(x.x, y.x) && sameNumber(x.y, y.y) && sameNumber(x.size, y.size) &&
              x.vx.size() == y.vx.size() && x.vy.size() == y.vy.size();
  for (size_t k = 0; same && k < 3; ++k) same = sameNumber(x.mark[k], y.mark[k]) && sameNumber(x.line[k], y.line[k]);
  for (size_t k = 0; same && k < x.vx.size(); ++k) same = sameNumber(x.vx[k], y.vx[k]) && sameNumber(x.vy[k], y.vy[k]);
  const std::pair<const QString*, const QString*> texts[] = {
      {&x.z, &y.z},           {&x.stratum, &y.stratum}, {&x.target, &y.target}, {&x.strike, &y.strike},
      {&x.dip, &y.dip},       {&x.number, &y.number},   {&x.link, &y.link},     {&x.symbol, &y.symbol},
      {&x.label, &y.label},   {&x.f19, &y.f19},         {&x.f20, &y.f20},       {&x.f21, &y.f21},
      {&x.f22, &y.f22},       {&x.f23, &y.f23}};
  for (const auto& [p, q] : texts) same = same && text(*p, *q);
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the parsed records differ";
}

}  // namespace

TEST(PointLineFast, ReadingALineGivesWhatThePresentReaderGives) {
  std::mt19937_64 rng(24150);
  ParsedPoint previous;
  for (int i = 0; i < 20000; ++i) {
    const QString line = randomLine(rng);
    // Half of the lines are read after another, whose equal texts they share.
    ParsedPoint got = i % 2 ? parsePointLine(line, &previous.rec) : parsePointLine(line);
    ASSERT_TRUE(sameParse(got, reference::parsePointLine(line))) << line.toStdString();
    previous = std::move(got);
  }
}

TEST(PointLineFast, TheValueOfATextIsTheStrtodValue) {
  std::mt19937_64 rng(932024);
  const std::string alphabet = "0123456789000..++--eEdD  \t&HhOoAFx";
  for (int i = 0; i < 200000; ++i) {
    QString s;
    const int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) {
      if (rng() % 40 == 0) s += QChar(u'５');
      else s += QLatin1Char(alphabet[rng() % alphabet.size()]);
    }
    if (rng() % 10 == 0) s = QString::number(randomNumber(rng), 'g', 17);
    if (rng() % 20 == 0) s = QStringLiteral("1") + QString(static_cast<int>(rng() % 400), QLatin1Char('0')) +
                             QStringLiteral("e-") + QString::number(rng() % 700);
    const double got = val(s);
    const double want = reference::val(s);
    ASSERT_TRUE(sameNumber(got, want)) << s.toStdString() << ": " << got << " against " << want;
  }
}

TEST(PointLineFast, SavedBytesAreThoseOfTheFormattedLines) {
  std::mt19937_64 rng(15000);
  for (int i = 0; i < 20000; ++i) {
    const PointRecord r = randomRecord(rng);
    QByteArray got("x");
    appendPointLine(got, r);
    ASSERT_EQ(got, "x" + toCp932(formatPointLine(r))) << formatPointLine(r).toStdString();
  }
  // A whole table with lines kept back, lines kept whole, entries of other files,
  // reserved entries and entries at X = -9999.
  PointTable t;
  for (int i = 0; i < 3000; ++i) {
    const int at = t.append();
    if (at == 0) break;
    PointEntry& e = t.at(at);
    static_cast<PointRecord&>(e) = randomRecord(rng);
    e.raw = toCp932(randomText(rng));
    e.keepRaw = rng() % 7 == 0;
    e.source = rng() % 9 == 0 ? 1 : 0;
    e.reserved = rng() % 11 == 0;
    if (rng() % 13 == 0) e.x = -9999;
    if (rng() % 5 == 0) t.kept.push_back({at - 1, i, toCp932(randomText(rng))});
  }
  t.kept.push_back({t.count(), 4000, QByteArray("\x81")});
  EXPECT_EQ(pointFileBytes(t), reference::pointFileBytes(t));
}

namespace {

// Lines whose bytes a reader from bytes could take apart wrongly: second bytes that look
// like ASCII ('\\', '|', '@'), half-width kana, Japanese in number fields, the skip
// mark beside Japanese and as look-alikes, empty items, no items, blanks and tabs.
const QByteArray kOddLines[] = {
    QByteArray(),
    QByteArray(","),
    QByteArray(",,,,,,,,,,,,,,,,,,,,,,,,"),
    toCp932(QStringLiteral(" 1 ,13975041.67,3574958.34,,,,N30E,45W,26121300001*1,,○, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 0 ,")),
    toCp932(QStringLiteral("1,2,3,ソ表,能,\\x,N30E,45W,ｱｲｳ*ｴｵ,,線, 2 ,1,2,3,4,5,6,,,,,, 2 ,1,2,3,4,")),
    toCp932(QStringLiteral("1,２,3,4,5,6,7,8,9*,,囲み,-,1e3,&H1F,,, 0 ,,,,,,, 1 ,7,8,")),
    toCp932(QStringLiteral("1,2,3,砂岩-9999,,,,,,,,,")),
    toCp932(QStringLiteral("1,2,3,－9999,ｰ9999,−9999,,,,,,,")),
    toCp932(QStringLiteral("1,2,3,4,5,6,7,8,*,,○,\t2\t, 0 ,,,,,,,,,,, 3 ,1,2,3,4,5,6,7,8,９,")),
    toCp932(QStringLiteral("0 ,1,2,,,,,,ー～＼,,,,,,,,,,,,,,,1001,1,2,")),
    toCp932(QStringLiteral("1,2,3,@,|,`,~,\\,,,,,,,,,,,,,,,,0,,,junk,")),
    QByteArray("1,2,3,\xB1\xDF,\xA1,,,,,,,,,,,,,,,,,,,,"),
};

}  // namespace

TEST(PointLineFast, ReadingTheBytesGivesWhatReadingTheTextGives) {
  PointLineReader reader;
  ParsedPoint previous;
  QByteArray held[2];  // the reader looks back at the line before: both stay alive
  int turn = 0;
  auto check = [&](const QByteArray& line, bool afterPrevious) {
    turn = 1 - turn;
    held[turn] = line;
    const QByteArray& bytes = held[turn];
    ASSERT_TRUE(reader.take(bytes)) << bytes.toHex().toStdString();
    const QString text = fromCp932(bytes);
    const PointRecord* before = afterPrevious ? &previous.rec : nullptr;
    ParsedPoint got = readTaken(reader, before);
    ASSERT_TRUE(sameParse(got, parsePointLine(text, before))) << text.toStdString();
    previous = std::move(got);
  };
  for (int round = 0; round < 2; ++round)
    for (const QByteArray& line : kOddLines) check(line, round == 1);
  std::mt19937_64 rng(932150);
  for (int i = 0; i < 20000; ++i) check(toCp932(randomLine(rng)), i % 2 == 1);
}

// The table a read makes from a file's bytes, against the read of each line's text: lines
// of bad bytes kept back, lines holding the skip mark left out, the rest read in order.
TEST(PointLineFast, AFileReadFromItsBytesGivesTheTableOfTheTextRead) {
  test::TempHome home;
  std::mt19937_64 rng(47);
  QByteArray file;
  std::vector<QByteArray> lines;
  for (const QByteArray& l : kOddLines) lines.push_back(l);
  lines.push_back(QByteArray("1,2,3,\x81,4,"));  // a lead byte before a comma
  lines.push_back(QByteArray("1,2,3,\x82\xff,-9999,"));  // bad bytes with the skip mark: kept
  lines.push_back(QByteArray("\xA0\xFD,1,2,"));
  // The skip mark at either end, after another '-', and cut short.
  for (const char* l : {"-9999,1,2,", "1,2,3,-9999", "1,2,--9999,", "1,2,3,-999", "1,2,3,-", "-999"})
    lines.push_back(QByteArray(l));
  for (int i = 0; i < 300; ++i) {
    QByteArray l = toCp932(randomLine(rng));
    if (i % 17 == 0) l.insert(static_cast<qsizetype>(rng() % (l.size() + 1)), "-9999");
    if (i % 23 == 0) l.insert(static_cast<qsizetype>(rng() % (l.size() + 1)), "\x81");
    lines.push_back(l);
  }
  const char* const ends[] = {"\r\n", "\n", "\r"};
  for (size_t i = 0; i < lines.size(); ++i) file += lines[i] + ends[i % 3];
  const QString path = home.file("chisou_men/odd.csv");
  test::writeFileBytes(path, file);

  PointTable t;
  chisoumen_read(t, 1, {path});

  // The text read, line by line.
  std::vector<ParsedPoint> want;
  std::vector<qsizetype> wantLines, keptLines;
  for (size_t li = 0; li < lines.size(); ++li) {
    bool ok = true;
    const QString text = fromCp932(lines[li], &ok);
    if (!ok) {
      keptLines.push_back(static_cast<qsizetype>(li));
      continue;
    }
    if (text.contains(QStringLiteral("-9999"))) continue;
    want.push_back(parsePointLine(text, want.empty() ? nullptr : &want.back().rec));
    wantLines.push_back(static_cast<qsizetype>(li));
  }
  ASSERT_GE(keptLines.size(), 3u) << "the fixture holds lines of bad bytes";
  ASSERT_LT(want.size() + keptLines.size(), lines.size()) << "and lines holding the skip mark";
  ASSERT_EQ(t.count(), static_cast<int>(want.size()));
  int keptWhole = 0;
  for (int i = 1; i <= t.count(); ++i) {
    const PointEntry& e = t.at(i);
    const size_t k = static_cast<size_t>(i - 1);
    EXPECT_TRUE(sameParse(ParsedPoint{static_cast<const PointRecord&>(e), want[k].loss, want[k].countBounded}, want[k]))
        << "entry " << i;
    EXPECT_EQ(e.fileLine, wantLines[k]);
    EXPECT_EQ(e.raw, lines[static_cast<size_t>(wantLines[k])]);
    EXPECT_EQ(e.keepRaw, want[k].loss != LineLoss::None);
    keptWhole += want[k].loss != LineLoss::None;
  }
  ASSERT_EQ(t.kept.size(), keptLines.size());
  for (size_t k = 0; k < keptLines.size(); ++k) {
    EXPECT_EQ(t.kept[k].fileLine, keptLines[k]);
    EXPECT_EQ(t.kept[k].raw, lines[static_cast<size_t>(keptLines[k])]);
  }
  EXPECT_EQ(t.report.unreadable, static_cast<int>(keptLines.size()));
  EXPECT_EQ(t.report.keptWhole, keptWhole);
  EXPECT_EQ(pointFileBytes(t), reference::pointFileBytes(t)) << "a save writes the same bytes";
}

TEST(PointLineFast, LinesSplitAsByteByByte) {
  const QByteArray cases[] = {QByteArray(), "\r", "\n", "\r\n", "\n\r", "\r\r\n\n", "a", "a\r\nb", "a\rb\nc\r\nd",
                              "a\r\n\r\n", "\x83\x5C\r\n\x95\x5C\r", "tail\r\nno end"};
  for (const QByteArray& c : cases) EXPECT_EQ(splitRawLines(c), reference::splitRawLines(c)) << c.toHex().toStdString();
  std::mt19937_64 rng(1313);
  const char pool[] = {'\r', '\n', 'x', ',', '\x81'};
  for (int i = 0; i < 5000; ++i) {
    QByteArray b;
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) b += pool[rng() % std::size(pool)];
    ASSERT_EQ(splitRawLines(b), reference::splitRawLines(b)) << b.toHex().toStdString();
  }
}

namespace {

// A line for the reader: a saved or damaged line, the line before with one item changed
// (so that most items repeat, as in a survey), or either with bad bytes put in anywhere,
// a first byte before a comma among them.
QByteArray readerLine(std::mt19937_64& rng, const QByteArray& before) {
  QByteArray line;
  if (!before.isEmpty() && rng() % 2) {
    QList<QByteArray> items = before.split(',');
    const QString pool[] = {QStringLiteral("砂岩"), QStringLiteral("泥岩"), QStringLiteral("○"), QString(),
                            QStringLiteral("12.5"), QStringLiteral("ｱｲｳ"), QStringLiteral("261211-004*12")};
    items[static_cast<qsizetype>(rng() % static_cast<size_t>(items.size()))] = toCp932(pool[rng() % std::size(pool)]);
    line = items.join(',');
  } else {
    line = toCp932(randomLine(rng));
  }
  if (rng() % 9 == 0) {
    const QByteArray bad[] = {"\x81", "\xA0", "\x82\xff", "\x81,", "\xFD"};
    line.insert(static_cast<qsizetype>(rng() % static_cast<size_t>(line.size() + 1)), bad[rng() % std::size(bad)]);
  }
  return line;
}

}  // namespace

// The reader of a file's lines takes what the line before held without looking at it
// again: its verdict on the bytes is cp932Readable's and its records those of
// parsePointLine, line after line, with bad lines between.
TEST(PointLineFast, TheLineReaderGivesWhatReadingEachLineAloneGives) {
  std::mt19937_64 rng(3932);
  std::vector<QByteArray> lines;
  for (const QByteArray& l : kOddLines) lines.push_back(l);
  for (int i = 0; i < 30000; ++i) lines.push_back(readerLine(rng, lines.back()));
  PointLineReader reader;
  ParsedPoint previous;
  bool hasPrevious = false;
  int shared = 0, bad = 0;
  for (const QByteArray& line : lines) {
    const bool readable = cp932Readable(line);
    ASSERT_EQ(reader.take(line), readable) << line.toHex().toStdString();
    if (!readable) {
      ++bad;
      continue;
    }
    ParsedPoint got = readTaken(reader, hasPrevious ? &previous.rec : nullptr);
    ASSERT_TRUE(sameParse(got, parsePointLine(fromCp932(line)))) << line.toHex().toStdString();
    // A label is the end of the number's text and ends where it ends.
    if (!got.rec.label.isNull()) {
      ASSERT_EQ(got.rec.label.utf16()[got.rec.label.size()], 0);
    }
    if (hasPrevious && !got.rec.stratum.isEmpty() && got.rec.stratum.constData() == previous.rec.stratum.constData())
      ++shared;
    previous = std::move(got);
    hasPrevious = true;
  }
  EXPECT_GT(bad, 1000) << "the lines hold bad bytes";
  EXPECT_GT(shared, 1000) << "texts the line before held are shared";
}

// A line that repeats stretches of the line before takes them from its record: with every
// loss the bytes carry (a text in a number field among them) and none they do not.
TEST(PointLineFast, ALineRepeatingTheLineBeforeReadsAsItWouldAlone) {
  const QByteArray tail = " 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 0 ,";
  const struct {
    const char* what;
    QByteArray before, line;
  } cases[] = {
      {"a survey's lines", " 1 ,100.5,200.25,,,,N30E,45W,1*1,,\x81\x9b, 2 ," + tail,
       " 1 ,101.5,200.25,,,,N30E,45W,1*2,,\x81\x9b, 2 ," + tail},
      {"a text in a number field of the stretch", " 1 ,1,2,,,,N30E,45W,1*1,,a, 2 , x , 0 , 0 , 0 , 0 , 0 ,,,,,, 0 ,",
       " 1 ,3,4,,,,N30E,45W,1*2,,a, 2 , x , 0 , 0 , 0 , 0 , 0 ,,,,,, 0 ,"},
      {"a text in a number field before it", " 1 ,x,2,,,,N30E,45W,1*1,,a, 2 ," + tail,
       " 1 ,3,4,,,,N30E,45W,1*2,,a, 2 ," + tail},
      {"a size of 0", " 1 ,1,2,,,,,,1*1,,a, 0 ," + tail, " 1 ,3,4,,,,,,1*2,,a, 0 ," + tail},
      {"a line ending within the stretch", " 1 ,1,2,,,,N30E,45W,1*1,,a, 2 , 0 , 0 ,",
       " 1 ,3,4,,,,N30E,45W,1*2,,a, 2 , 0 , 0 ,"},
      {"commas moved within the stretch", " 1 ,1,2,a,bc,,N30E,45W,1*1,,a, 2 ," + tail,
       " 1 ,3,4,ab,c,,N30E,45W,1*2,,a, 2 ," + tail},
      {"one item changed", " 1 ,1,2,,,,N30E,45W,1*1,,a, 2 ," + tail,
       " 1 ,1,2,,,,N30E,45W,1*1,,a, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,1,, 0 ,"},
      {"vertices after it", " 1 ,1,2,,,,,,1*1,,\x90\xfc, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 2 ,5,6,7,8,",
       " 1 ,3,4,,,,,,1*2,,\x90\xfc, 2 , 0 , 0 , 0 , 0 , 0 , 0 ,,,,,, 2 ,9,10,11,12,"},
  };
  for (const auto& c : cases) {
    PointLineReader reader;
    ASSERT_TRUE(reader.take(c.before)) << c.what;
    const ParsedPoint before = readTaken(reader, nullptr);
    ASSERT_TRUE(sameParse(before, parsePointLine(fromCp932(c.before)))) << c.what;
    ASSERT_TRUE(reader.take(c.line)) << c.what;
    const ParsedPoint got = readTaken(reader, &before.rec);
    EXPECT_TRUE(sameParse(got, parsePointLine(fromCp932(c.line)))) << c.what;
  }
}

// The read's lines share one copy of the file: the lines splitRawLines gives, each ending
// in a zero byte, and still there when the bytes they came from are gone.
TEST(PointLineFast, SharedLinesAreTheSplitLinesEachEndingInAZero) {
  const QByteArray cases[] = {QByteArray(), "\r", "\n", "\r\n", "\n\r", "\r\r\n\n", "a", "a\r\nb", "a\rb\nc\r\nd",
                              "a\r\n\r\n", "\x83\x5C\r\n\x95\x5C\r", "tail\r\nno end", ",,\r\n\r\n1,2,"};
  std::mt19937_64 rng(515);
  std::vector<QByteArray> inputs(std::begin(cases), std::end(cases));
  const char pool[] = {'\r', '\n', 'x', ',', '\x81'};
  for (int i = 0; i < 3000; ++i) {
    QByteArray b;
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) b += pool[rng() % std::size(pool)];
    inputs.push_back(b);
  }
  for (const QByteArray& input : inputs) {
    std::vector<QByteArray> shared;
    {
      QByteArray source(input.constData(), input.size());  // gone before the lines are looked at
      shared = splitRawLinesShared(source);
      source.fill('y');
    }
    const std::vector<QByteArray> want = splitRawLines(input);
    ASSERT_EQ(shared.size(), want.size()) << input.toHex().toStdString();
    for (size_t k = 0; k < want.size(); ++k) {
      ASSERT_EQ(shared[k], want[k]) << input.toHex().toStdString();
      ASSERT_EQ(shared[k].isNull(), want[k].isNull());
      ASSERT_EQ(shared[k].constData()[shared[k].size()], '\0');
    }
  }
}

// Lines of every length up to 50 bytes, with commas and two-byte characters at either end
// and across the steps of the scan (a character cut in two by the line's end among them):
// the verdict on the bytes is cp932Readable's and the record that of the line's text.
TEST(PointLineFast, LinesOfEveryLengthReadAsTheirText) {
  const QByteArray fills[] = {"1,", ",", "\x81\x9b", "a\x82\xa0,", ",,\x88\x9f", "-9.5 ,"};
  std::vector<QByteArray> lines;  // all alive: the reader looks back at the line it read before
  for (int n = 0; n <= 50; ++n)
    for (const QByteArray& fill : fills)
      for (int lead = 0; lead < 3; ++lead) {
        QByteArray line(lead, ' ');
        while (line.size() < n) line += fill;
        line.truncate(n);
        lines.push_back(line);
      }
  PointLineReader reader;
  int taken = 0, refused = 0;
  for (const QByteArray& line : lines) {
    const bool readable = cp932Readable(line);
    ASSERT_EQ(reader.take(line), readable) << line.toHex().toStdString();
    if (!readable) {
      ++refused;
      continue;
    }
    ++taken;
    ASSERT_TRUE(sameParse(readTaken(reader, nullptr), parsePointLine(fromCp932(line)))) << line.toHex().toStdString();
  }
  EXPECT_GT(refused, 20) << "some lines end inside a character";
  EXPECT_GT(taken, 500);
}
