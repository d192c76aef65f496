#include "core/cp932.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>

// The conversion as it was first written, one iconv call over the whole text: the run by
// run conversion must give the same bytes and the same characters for every input.
namespace reference {

std::string run(iconv_t cd, const char* in, size_t inLeft, size_t (*skipBad)(const unsigned char*, size_t, bool&),
                bool& bad) {
  std::string out;
  out.resize(inLeft * 2 + 16);
  char* src = const_cast<char*>(in);
  char* dst = out.data();
  size_t outLeft = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0) {
    size_t r = iconv(cd, &src, &inLeft, &dst, &outLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    if (outLeft < 1) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
    }
    *dst++ = '?';
    --outLeft;
    size_t skip = skipBad(reinterpret_cast<const unsigned char*>(src), inLeft, bad);
    src += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

size_t utf8CharLength(const unsigned char* p, size_t left, bool&) {
  size_t n = 1;
  if (p[0] >= 0xF0) n = 4;
  else if (p[0] >= 0xE0) n = 3;
  else if (p[0] >= 0xC0) n = 2;
  return n < left ? n : left;
}

size_t cp932Skip(const unsigned char* p, size_t left, bool& bad) {
  bad = true;
  const bool lead = (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC);
  const bool trail = left >= 2 && p[1] >= 0x40 && p[1] <= 0xFC && p[1] != 0x7F;
  return lead && trail ? 2 : 1;
}

bool isAscii(const QByteArray& b) {
  for (char c : b)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

QByteArray toCp932(const QString& text) {
  if (text.isEmpty()) return {};
  QByteArray utf8 = text.toUtf8();
  if (isAscii(utf8)) return utf8;
  static iconv_t enc = iconv_open("CP932", "UTF-8");
  bool bad = false;
  std::string out = run(enc, utf8.constData(), static_cast<size_t>(utf8.size()), utf8CharLength, bad);
  return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

QString fromCp932(const QByteArray& bytes, bool* ok) {
  *ok = true;
  if (bytes.isEmpty()) return {};
  if (isAscii(bytes)) return QString::fromLatin1(bytes);
  static iconv_t dec = iconv_open("UTF-8", "CP932");
  bool bad = false;
  std::string out = run(dec, bytes.constData(), static_cast<size_t>(bytes.size()), cp932Skip, bad);
  *ok = !bad;
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace reference

namespace {

// Bytes mostly of the kinds a point file holds: ASCII with two-byte characters (whose
// second byte is often in the ASCII range), half-width katakana, user-defined and
// unassigned codes, stray lead bytes at the end, and plain random bytes.
QByteArray randomBytes(std::mt19937& rng) {
  std::uniform_int_distribution<int> len(0, 40), kind(0, 9), byte(0, 255);
  QByteArray b;
  const int n = len(rng);
  for (int i = 0; i < n; ++i) {
    switch (kind(rng)) {
      case 0: case 1: case 2: b.append(static_cast<char>(0x20 + byte(rng) % 0x5F)); break;
      case 3: b.append(',').append("120.5"); break;
      case 4:  // a lead byte with any second byte (0x5C, 0x7E, 0x7F, CR ...)
        b.append(static_cast<char>(0x81 + byte(rng) % 0x1F)).append(static_cast<char>(byte(rng)));
        break;
      case 5: b.append(static_cast<char>(0xE0 + byte(rng) % 0x1D)).append(static_cast<char>(0x40 + byte(rng) % 0xBD)); break;
      case 6: b.append(static_cast<char>(0xA1 + byte(rng) % 0x3F)); break;  // half-width katakana
      case 7: b.append("\x83\x5C\x95\x5C"); break;                          // ソ表: second byte '\'
      case 8: b.append(static_cast<char>(byte(rng))); break;
      default: b.append(static_cast<char>(0x80 | byte(rng))); break;  // 0x80, 0xA0, 0xFD..0xFF, leads
    }
  }
  return b;
}

// Text with ASCII, kana and kanji, characters the code page lacks (accents, emoji as
// surrogate pairs), lone surrogates and characters that only look like ASCII.
QString randomText(std::mt19937& rng) {
  static const char16_t pool[] = {u'○', u'●', u'線', u'囲', u'砂', u'岩', u'ー', u'～', u'＼', u'¥', u'é',
                                  u'Ω', u'ｱ', u'\u00A0', u'\u007F', u'\u0080', u'\uFFFD', u'\uE000', u'−', u'‖'};
  std::uniform_int_distribution<int> len(0, 30), kind(0, 7), pick(0, std::size(pool) - 1), ascii(0, 127);
  QString s;
  const int n = len(rng);
  for (int i = 0; i < n; ++i) {
    switch (kind(rng)) {
      case 0: case 1: case 2: s.append(QChar(static_cast<char16_t>(ascii(rng)))); break;
      case 3: case 4: s.append(QChar(pool[pick(rng)])); break;
      case 5: s.append(QStringLiteral("😀")); break;
      case 6: s.append(QChar(static_cast<char16_t>(0xD800 + ascii(rng)))); break;  // lone high
      default: s.append(QChar(static_cast<char16_t>(0xDC00 + ascii(rng)))); break;  // lone low
    }
  }
  return s;
}

}  // namespace

TEST(Cp932Fast, DecodingMatchesOneWholeConversion) {
  std::mt19937 rng(932);
  for (int i = 0; i < 100000; ++i) {
    const QByteArray b = randomBytes(rng);
    bool okRef = true, okNew = true;
    const QString want = reference::fromCp932(b, &okRef);
    const QString got = vantrel::fromCp932(b, &okNew);
    ASSERT_EQ(got, want) << "bytes " << b.toHex().toStdString();
    ASSERT_EQ(okNew, okRef) << "bytes " << b.toHex().toStdString();
    ASSERT_EQ(vantrel::cp932Readable(b), okRef) << "bytes " << b.toHex().toStdString();
  }
}

TEST(Cp932Fast, EncodingMatchesOneWholeConversion) {
  std::mt19937 rng(3932);
  for (int i = 0; i < 100000; ++i) {
    const QString s = randomText(rng);
    ASSERT_EQ(vantrel::toCp932(s), reference::toCp932(s)) << "text " << s.toStdString();
  }
}

// Cases where a run boundary in the wrong place would change the result.
TEST(Cp932Fast, SecondBytesThatLookLikeAscii) {
  struct Case {
    QByteArray bytes;
    QString text;
    bool ok;
  };
  const Case cases[] = {
      {QByteArray("\x83\x5C", 2), QStringLiteral("ソ"), true},
      {QByteArray("a\x95\x5C\x81\x60z", 6), QStringLiteral("a表～z"), true},
      {QByteArray("\x81", 1), QStringLiteral("?"), false},
      {QByteArray("x\x81\x20y", 4), QStringLiteral("x? y"), false},
      {QByteArray("\xB1\xB2,1", 4), QStringLiteral("ｱｲ,1"), true},
  };
  for (const Case& c : cases) {
    bool ok = true;
    EXPECT_EQ(vantrel::fromCp932(c.bytes, &ok), c.text) << c.bytes.toHex().toStdString();
    EXPECT_EQ(ok, c.ok) << c.bytes.toHex().toStdString();
    EXPECT_EQ(vantrel::cp932Readable(c.bytes), c.ok) << c.bytes.toHex().toStdString();
    if (c.ok) {
      EXPECT_EQ(vantrel::toCp932(c.text), c.bytes);
    }
  }
}

// Characters are converted one at a time and kept: every character of the plane and every
// code of the page must give what a whole conversion gives, wherever it stands.
TEST(Cp932Fast, EveryCharacterAndEveryCodeMatchOneWholeConversion) {
  QString all;
  for (int c = 1; c <= 0xFFFF; ++c) {
    all.append(QChar(static_cast<char16_t>(c)));
    if (c % 7 == 0) all.append(QLatin1Char('a'));
  }
  ASSERT_EQ(vantrel::toCp932(all), reference::toCp932(all));
  for (int i = 0; i < 2; ++i) {  // the second pass takes the kept codes
    QByteArray codes;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      codes.append(static_cast<char>(lead));
      for (int second = 0; second <= 0xFF; ++second)
        codes.append(static_cast<char>(lead)).append(static_cast<char>(second)).append(',');
    }
    bool okRef = true, okNew = true;
    ASSERT_EQ(vantrel::fromCp932(codes, &okNew), reference::fromCp932(codes, &okRef));
    EXPECT_EQ(okNew, okRef);
  }
}

// A field written after others and ended by a comma: the bytes before stay, the text's
// bytes follow as a whole conversion gives them, then the comma.
TEST(Cp932Fast, AFieldAppendedWithItsEndMatchesOneWholeConversion) {
  std::mt19937 rng(1932);
  QByteArray out("head,");
  QByteArray want = out;
  for (int i = 0; i < 20000; ++i) {
    const QString s = randomText(rng);
    vantrel::appendCp932(out, s, ',');
    want += reference::toCp932(s) + ',';
    if (i % 3 == 0) {
      vantrel::appendCp932(out, s);
      want += reference::toCp932(s);
    }
    ASSERT_EQ(out, want) << "text " << s.toStdString();
  }
}
