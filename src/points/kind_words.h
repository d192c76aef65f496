#pragma once
// The words that say what a point is, in the two interface languages: the symbols of an
// area, a line and a text, the point marks (field 11), and the lineation target (field 6).
// A file keeps the word it was written with, so every reader takes both languages; the
// map, the point panel, the exports and the import all ask here.
//
// "囲み" (an enclosure of old files) is no line word: the map draws no line for it, and
// the file reader only places such a point at its first vertex (point_record.cpp). Like
// any symbol it becomes a line in the exports when it carries two vertices or more.
#include <QString>
#include <QStringList>

#include <span>

namespace vantrel {

struct KindWord {
  const char* japanese;  // UTF-8
  const char* english;
  QString in(bool japaneseWord) const { return QString::fromUtf8(japaneseWord ? japanese : english); }
};

inline constexpr KindWord kAreaWord{"範囲", "Area"};
inline constexpr KindWord kLineWord{"線", "Line"};
inline constexpr KindWord kTextWord{"文字", "Word"};
inline constexpr KindWord kLineationWord{"線構造", "Lineation"};
// The point marks the panel offers, in the order of its list.
inline constexpr KindWord kMarkWords[] = {
    {"○", "circle"},   {"●", "filled circle"},     {"□", "square"},           {"■", "filled square"},
    {"△", "triangle"}, {"▲", "filled triangle"},   {"▽", "inverted triangle"}, {"▼", "filled inverted triangle"},
    {"◇", "rhombic"},  {"◆", "filled rhombic"}};

// Whether a word is that of either language, exactly as written (the drawing and the
// readers never trimmed it).
bool isAreaWord(const QString& symbol);
bool isLineWord(const QString& symbol);
bool isTextWord(const QString& symbol);
bool isMarkWord(const QString& symbol);
// The target of a lineation point.
bool isLineationWord(const QString& target);

// The symbol list of the point panel in one language: the marks, then area, line and text.
QStringList symbolList(bool japanese);

}  // namespace vantrel
