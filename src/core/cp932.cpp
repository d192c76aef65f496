#include "core/cp932.h"

#include <QStringList>

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vantrel {
namespace {

// One converter per direction for the whole run, each used under its own lock.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // skipBad tells how many input bytes to drop for one unconvertible character.
  template <typename SkipBad>
  std::string run(const char* in, size_t inLeft, SkipBad skipBad) {
    std::string out;
    out.resize(inLeft * 2 + 16);
    char* src = const_cast<char*>(in);
    char* dst = out.data();
    size_t outLeft = out.size();
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      size_t r = iconv(cd_, &src, &inLeft, &dst, &outLeft);
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        size_t used = static_cast<size_t>(dst - out.data());
        out.resize(out.size() * 2);
        dst = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      // EILSEQ or EINVAL: one '?' for the bad character, then go on after it.
      if (outLeft < 1) {
        size_t used = static_cast<size_t>(dst - out.data());
        out.resize(out.size() * 2);
        dst = out.data() + used;
        outLeft = out.size() - used;
      }
      *dst++ = '?';
      --outLeft;
      size_t skip = skipBad(reinterpret_cast<const unsigned char*>(src), inLeft);
      src += skip;
      inLeft -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
  }

 private:
  iconv_t cd_;
};

size_t utf8CharLength(const unsigned char* p, size_t left) {
  size_t n = 1;
  if (p[0] >= 0xF0) n = 4;
  else if (p[0] >= 0xE0) n = 3;
  else if (p[0] >= 0xC0) n = 2;
  return n < left ? n : left;
}

}  // namespace

namespace {

// The converters are shared by every thread that reads or writes text. Each is opened at
// its first use by any thread, outside the lock its runs take: a thread that needs one
// while another opens it waits for that opening only, and the direction it does not need
// (or a run of the other thread) never holds it up.
Converter& encoder() {
  static Converter enc("CP932", "UTF-8");
  return enc;
}
Converter& decoder() {
  static Converter dec("UTF-8", "CP932");
  return dec;
}
std::mutex& encoderLock() {
  static std::mutex m;
  return m;
}
std::mutex& decoderLock() {
  static std::mutex m;
  return m;
}

// Code page 932 keeps no state between characters, so a character converts to the same
// bytes wherever it stands. The bytes of every character met are kept: one byte b as
// 0x100 | b, two bytes as their value, 0 while not yet converted.
std::atomic<std::uint16_t> g_encoded[0x10000];

void appendThroughIconv(QByteArray& out, QStringView text) {
  const QByteArray utf8 = text.toUtf8();
  Converter& enc = encoder();
  std::lock_guard<std::mutex> hold(encoderLock());
  const std::string run = enc.run(utf8.constData(), static_cast<size_t>(utf8.size()), utf8CharLength);
  out.append(run.data(), static_cast<qsizetype>(run.size()));
}

std::uint16_t encodedChar(char16_t c) {
  std::uint16_t code = g_encoded[c].load(std::memory_order_relaxed);
  if (code != 0) return code;
  QByteArray bytes;
  appendThroughIconv(bytes, QStringView(&c, 1));
  if (bytes.size() == 1) code = static_cast<std::uint16_t>(0x100 | static_cast<unsigned char>(bytes[0]));
  else if (bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) >= 0x80)
    code = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]));
  else return 0;  // not expected of this code page; the caller converts it on its own
  g_encoded[c].store(code, std::memory_order_relaxed);
  return code;
}

// Writes u[i..n) from i on, up to a character without kept bytes (a surrogate, or one the
// code page does not hold as expected), where i is left; the end of what was written.
char* writeKnown(const char16_t* u, qsizetype& i, qsizetype n, char* o) {
  for (; i < n; ++i) {
    const char16_t c = u[i];
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      continue;
    }
    if (QChar::isSurrogate(c)) break;
    const std::uint16_t code = encodedChar(c);
    if (code >= 0x8000) {
      *o++ = static_cast<char>(code >> 8);
      *o++ = static_cast<char>(code & 0xFF);
    } else if (code != 0) {
      *o++ = static_cast<char>(code & 0xFF);
    } else {
      break;
    }
  }
  return o;
}

}  // namespace

// ASCII is copied as it is; other characters take their kept bytes, written straight into
// room made for two bytes a character and cut to what was written. Surrogates (whose
// pairs make one character) go through iconv as a run.
void appendCp932(QByteArray& out, QStringView text, char end) {
  const char16_t* u = text.utf16();
  const qsizetype n = text.size();
  if (n == 0 && !end) return;
  qsizetype i = 0;
  for (;;) {
    const qsizetype at = out.size();
    out.resize(at + 2 * (n - i) + 1);
    char* const base = out.data();
    char* o = writeKnown(u, i, n, base + at);
    if (i == n) {
      if (end) *o++ = end;
      out.resize(o - base);
      return;
    }
    out.resize(o - base);
    qsizetype j = i + 1;
    if (QChar::isSurrogate(u[i]))
      while (j < n && QChar::isSurrogate(u[j])) ++j;
    appendThroughIconv(out, QStringView(u + i, j - i));
    i = j;
  }
}

void appendCp932(QByteArray& out, QStringView text) { appendCp932(out, text, '\0'); }

char* writeCp932(char* out, QStringView text) {
  qsizetype i = 0;
  char* const end = writeKnown(text.utf16(), i, text.size(), out);
  return i == text.size() ? end : nullptr;
}

QByteArray toCp932(const QString& text) {
  if (text.isEmpty()) return {};
  QByteArray out;  // appendCp932 makes its room
  appendCp932(out, text);
  return out;
}

QString fromCp932(const QByteArray& bytes) { return fromCp932(bytes, nullptr); }

namespace {

bool leadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The number of bytes one bad character takes: a lead byte and a byte that may follow it
// are one unassigned two-byte code.
size_t badLength(const unsigned char* q, size_t left) {
  const bool trail = left >= 2 && q[1] >= 0x40 && q[1] <= 0xFC && q[1] != 0x7F;
  return leadByte(q[0]) && trail ? 2 : 1;
}

// Bytes of code page 932 into `out`, one '?' for each bad character; false when any was bad.
bool decodeRun(const char* p, size_t n, QString& out) {
  bool bad = false;
  std::string s;
  {
    Converter& dec = decoder();
    std::lock_guard<std::mutex> hold(decoderLock());
    s = dec.run(p, n, [&bad](const unsigned char* q, size_t left) -> size_t {
      bad = true;
      return badLength(q, left);
    });
  }
  out.append(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
  return !bad;
}

}  // namespace

void openCp932Converters() {
  QByteArray bytes;
  appendThroughIconv(bytes, u"\u25cb");  // "○"
  QString text;
  decodeRun(bytes.constData(), static_cast<size_t>(bytes.size()), text);
}

namespace {

// What each code met so far decodes to, kept as for encoding: a two-byte code (a lead byte
// and the byte after it) at lead << 8 | second, a one-byte code at its value. The kind is
// in the high bits, the character in the low 16; 0 while not yet decoded.
enum : std::uint32_t { kUnknown = 0, kChar = 1, kBadOne = 2, kBadTwo = 3, kOwnRun = 4 };
std::atomic<std::uint32_t> g_decoded[0x10000];

std::uint32_t decodedCode(const unsigned char* p, size_t len) {
  const size_t key = len == 2 ? (size_t{p[0]} << 8 | p[1]) : p[0];
  std::uint32_t code = g_decoded[key].load(std::memory_order_relaxed);
  if (code != kUnknown) return code;
  QString one;
  const bool good = decodeRun(reinterpret_cast<const char*>(p), len, one);
  // One character, or one bad character taking all the bytes; anything else (a bad lead
  // byte followed by a byte of its own) is decoded with its run each time.
  if (good && one.size() == 1) code = kChar << 16 | one.at(0).unicode();
  else if (!good && one == QLatin1String("?") && badLength(p, len) == len) code = (len == 2 ? kBadTwo : kBadOne) << 16;
  else code = kOwnRun << 16;
  g_decoded[key].store(code, std::memory_order_relaxed);
  return code;
}

}  // namespace

// ASCII bytes are taken directly, other characters from what their code decoded to. Where
// that is not one character, the run of non-ASCII bytes from there goes through iconv; such
// a run ends only where a character ends (the second byte of a two-byte character may look
// like ASCII).
QString fromCp932(const QByteArray& bytes, bool* ok) { return fromCp932(QByteArrayView(bytes), ok); }

QString fromCp932(QByteArrayView bytes, bool* ok) {
  if (ok) *ok = true;
  if (bytes.isEmpty()) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  QString out;
  out.reserve(n);
  bool good = true;
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = i;
    while (j < n && b[j] < 0x80) ++j;
    if (j > i) out.append(QLatin1StringView(bytes.data() + i, j - i));
    if (j == n) break;
    i = j;
    const bool lead = leadByte(b[i]);
    const std::uint32_t code = !lead ? decodedCode(b + i, 1) : i + 1 < n ? decodedCode(b + i, 2) : kOwnRun << 16;
    switch (code >> 16) {
      case kChar:
        out.append(QChar(static_cast<char16_t>(code & 0xFFFF)));
        i += lead ? 2 : 1;
        break;
      case kBadOne:
      case kBadTwo:
        out.append(QLatin1Char('?'));
        good = false;
        i += (code >> 16) == kBadTwo ? 2 : 1;
        break;
      default:
        while (j < n && b[j] >= 0x80) j += (leadByte(b[j]) && j + 1 < n) ? 2 : 1;
        good = decodeRun(bytes.data() + i, static_cast<size_t>(j - i), out) && good;
        i = j;
        break;
    }
  }
  if (ok) *ok = good;
  return out;
}

// The walk of fromCp932 without its text: a character whose code decodes alone is looked
// up, any other run is decoded as fromCp932 decodes it.
bool cp932Readable(QByteArrayView bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    // ASCII eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, b + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i == n) break;
    if (b[i] < 0x80) {
      ++i;
      continue;
    }
    const bool lead = leadByte(b[i]);
    const std::uint32_t code = !lead ? decodedCode(b + i, 1) : i + 1 < n ? decodedCode(b + i, 2) : kOwnRun << 16;
    switch (code >> 16) {
      case kChar: i += lead ? 2 : 1; break;
      case kBadOne:
      case kBadTwo: return false;
      default: {
        qsizetype j = i;
        while (j < n && b[j] >= 0x80) j += (leadByte(b[j]) && j + 1 < n) ? 2 : 1;
        QString run;
        if (!decodeRun(bytes.data() + i, static_cast<size_t>(j - i), run)) return false;
        i = j;
        break;
      }
    }
  }
  return true;
}

QString cp932Unfit(const QString& text) {
  QStringList unfit;
  const QChar* u = text.constData();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    if (u[i].unicode() < 0x80) {
      ++i;
      continue;
    }
    // One character: a surrogate pair stays whole.
    const qsizetype len = u[i].isHighSurrogate() && i + 1 < n && u[i + 1].isLowSurrogate() ? 2 : 1;
    const QString c = text.mid(i, len);
    i += len;
    if (fromCp932(toCp932(c)) != c && !unfit.contains(c)) unfit << c;
  }
  return unfit.join(QStringLiteral(", "));
}

QString cp932Refusal(const QString& name, const QString& unfit, bool english) {
  return english ? QStringLiteral("[%1] holds characters that the files cannot store: %2\nNothing was written. Please use "
                                  "another name.")
                       .arg(name, unfit)
                 : QStringLiteral("[%1] にはファイルに保存できない文字が含まれています: %2\n何も書き込んでいません。別の名前にして下さい。")
                       .arg(name, unfit);
}

}  // namespace vantrel
