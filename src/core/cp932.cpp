#include "core/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace vantrel {
namespace {

bool isAscii(const char* p, qsizetype n) {
  for (qsizetype i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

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

QByteArray toCp932(const QString& text) {
  if (text.isEmpty()) return {};
  QByteArray utf8 = text.toUtf8();
  if (isAscii(utf8.constData(), utf8.size())) return utf8;
  static Converter enc("CP932", "UTF-8");
  std::string out = enc.run(utf8.constData(), static_cast<size_t>(utf8.size()), utf8CharLength);
  return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

QString fromCp932(const QByteArray& bytes) { return fromCp932(bytes, nullptr); }

QString fromCp932(const QByteArray& bytes, bool* ok) {
  if (ok) *ok = true;
  if (bytes.isEmpty()) return {};
  if (isAscii(bytes.constData(), bytes.size())) return QString::fromLatin1(bytes);
  static Converter dec("UTF-8", "CP932");
  // An unassigned two-byte code is one character: one '?' for both bytes.
  bool bad = false;
  std::string out = dec.run(bytes.constData(), static_cast<size_t>(bytes.size()),
                            [&bad](const unsigned char* p, size_t left) -> size_t {
                              bad = true;
                              const bool lead = (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC);
                              const bool trail = left >= 2 && p[1] >= 0x40 && p[1] <= 0xFC && p[1] != 0x7F;
                              return lead && trail ? 2 : 1;
                            });
  if (ok) *ok = !bad;
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace vantrel
