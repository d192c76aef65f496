#include "core/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace vantrel {
namespace {

// One converter per direction for the whole run; the program has one UI thread.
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

// Only the runs of other characters go through iconv; code page 932 is stateless and keeps
// ASCII as it is, so converting run by run gives the bytes of one whole conversion.
QByteArray toCp932(const QString& text) {
  if (text.isEmpty()) return {};
  const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  QByteArray out;
  out.reserve(n + 8);
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = i;
    while (j < n && u[j] < 0x80) ++j;
    for (qsizetype k = i; k < j; ++k) out.append(static_cast<char>(u[k]));
    if (j == n) break;
    i = j;
    while (j < n && u[j] >= 0x80) ++j;
    const QByteArray utf8 = QStringView(u + i, j - i).toUtf8();
    static Converter enc("CP932", "UTF-8");
    const std::string run = enc.run(utf8.constData(), static_cast<size_t>(utf8.size()), utf8CharLength);
    out.append(run.data(), static_cast<qsizetype>(run.size()));
    i = j;
  }
  return out;
}

QString fromCp932(const QByteArray& bytes) { return fromCp932(bytes, nullptr); }

namespace {

bool leadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Bytes of code page 932 into `out`, one '?' for each bad character; false when any was bad.
bool decodeRun(const char* p, size_t n, QString& out) {
  static Converter dec("UTF-8", "CP932");
  // An unassigned two-byte code is one character: one '?' for both bytes.
  bool bad = false;
  const std::string s = dec.run(p, n, [&bad](const unsigned char* q, size_t left) -> size_t {
    bad = true;
    const bool trail = left >= 2 && q[1] >= 0x40 && q[1] <= 0xFC && q[1] != 0x7F;
    return leadByte(q[0]) && trail ? 2 : 1;
  });
  out.append(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
  return !bad;
}

}  // namespace

// ASCII bytes are taken directly. A run of other characters ends only where a character
// ends (the second byte of a two-byte character may look like ASCII) and goes through iconv.
QString fromCp932(const QByteArray& bytes, bool* ok) {
  if (ok) *ok = true;
  if (bytes.isEmpty()) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  QString out;
  out.reserve(n);
  bool good = true;
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = i;
    while (j < n && b[j] < 0x80) ++j;
    if (j > i) out.append(QLatin1String(bytes.constData() + i, j - i));
    if (j == n) break;
    i = j;
    while (j < n && b[j] >= 0x80) j += (leadByte(b[j]) && j + 1 < n) ? 2 : 1;
    good = decodeRun(bytes.constData() + i, static_cast<size_t>(j - i), out) && good;
    i = j;
  }
  if (ok) *ok = good;
  return out;
}

}  // namespace vantrel
