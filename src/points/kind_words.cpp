#include "points/kind_words.h"

namespace vantrel {

namespace {
// The Japanese words made once: the map asks for every point it draws.
struct JapaneseWords {
  QString area = QString::fromUtf8(kAreaWord.japanese), line = QString::fromUtf8(kLineWord.japanese),
          text = QString::fromUtf8(kTextWord.japanese), lineation = QString::fromUtf8(kLineationWord.japanese);
};
const JapaneseWords& japaneseWords() {
  static const JapaneseWords w;
  return w;
}
bool either(const QString& word, const QString& japanese, const char* english) {
  return word == japanese || word == QLatin1String(english);
}
}  // namespace

bool isAreaWord(const QString& symbol) { return either(symbol, japaneseWords().area, kAreaWord.english); }
bool isLineWord(const QString& symbol) { return either(symbol, japaneseWords().line, kLineWord.english); }
bool isTextWord(const QString& symbol) { return either(symbol, japaneseWords().text, kTextWord.english); }
bool isLineationWord(const QString& target) {
  return either(target, japaneseWords().lineation, kLineationWord.english);
}
bool isMarkWord(const QString& symbol) {
  for (const KindWord& k : kMarkWords)
    if (symbol == QLatin1String(k.english) || symbol == QString::fromUtf8(k.japanese)) return true;
  return false;
}

QStringList symbolList(bool japanese) {
  QStringList out;
  for (const KindWord& k : kMarkWords) out << k.in(japanese);
  out << kAreaWord.in(japanese) << kLineWord.in(japanese) << kTextWord.in(japanese);
  return out;
}

}  // namespace vantrel
