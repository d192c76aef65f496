/*
 * Creates the four corner rows of boxes and converts between them and SheetGeoreference entries.
 * cornerProblem checks those entries before anything is written. Rows are built once with build;
 * addLetterItems, georeference and show then work on the same box pointers, so build must come
 * first.
 */
#include "maps/corner_rows.h"

#include "maps/messages.h"
#include "platform/twips.h"

#include <QLocale>

#include <cmath>

namespace vantrel {

void CornerRows::build(QWidget* parent, double left, const std::array<double, 4>& tops) {
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<size_t>(i);
    const double y = tops[k];
    // Each box is given `parent`, so Qt's parent ownership deletes it with the window.
    KIGO[k] = new QComboBox(parent);
    KIGO[k]->setEditable(true);
    KIGO[k]->setObjectName(QStringLiteral("KIGO(%1)").arg(i));
    // Positions are twips. The letter box is 615 wide, and each following box starts 720 further
    // right; the seconds box is wider (855) to fit fractions.
    placeTwips(KIGO[k], left, y, 615, 315);
    DO_IN[k] = new QLineEdit(parent);
    DO_IN[k]->setObjectName(QStringLiteral("DO_IN(%1)").arg(i));
    // The degrees box takes at most 4 characters.
    DO_IN[k]->setMaxLength(4);
    placeTwips(DO_IN[k], left + 720, y, 615, 315);
    FUN_IN[k] = new QLineEdit(parent);
    FUN_IN[k]->setObjectName(QStringLiteral("FUN_IN(%1)").arg(i));
    placeTwips(FUN_IN[k], left + 1440, y, 615, 315);
    BYO_IN[k] = new QLineEdit(parent);
    BYO_IN[k]->setObjectName(QStringLiteral("BYO_IN(%1)").arg(i));
    placeTwips(BYO_IN[k], left + 2160, y, 855, 315);
  }
}

// Each row takes three consecutive slots, so row 1's minutes box is at 3*1+1 = 4.
std::array<QLineEdit*, 12> CornerRows::numberBoxes() const {
  std::array<QLineEdit*, 12> out{};
  for (size_t i = 0; i < 4; ++i) {
    out[3 * i] = DO_IN[i];
    out[3 * i + 1] = FUN_IN[i];
    out[3 * i + 2] = BYO_IN[i];
  }
  return out;
}

void CornerRows::addLetterItems() {
  for (int i = 0; i < 4; ++i) {
    QComboBox* box = KIGO[static_cast<size_t>(i)];
    const QString keep = box->currentText();
    // Even rows are longitudes and odd rows latitudes.
    if (i % 2 == 0) {
      box->addItem(QStringLiteral("E"));
      box->addItem(QStringLiteral("W"));
    } else {
      box->addItem(QStringLiteral("N"));
      box->addItem(QStringLiteral("S"));
    }
    // Adding items must not choose one: the box stays as it was.
    box->setCurrentIndex(-1);
    // The text saved before adding items is restored, so a typed letter is not replaced by the
    // first item.
    box->setEditText(keep);
  }
}

SheetGeoreference CornerRows::georeference() const {
  SheetGeoreference g;
  for (size_t i = 0; i < 4; ++i)
    g.entries[i] = {KIGO[i]->currentText(), DO_IN[i]->text(), FUN_IN[i]->text(), BYO_IN[i]->text()};
  return g;
}

void CornerRows::show(const SheetGeoreference& geo) {
  for (size_t i = 0; i < 4; ++i) {
    const CornerCoordinate& e = geo.entries[i];
    // With no item chosen, the edit text shows the entry exactly, even a letter that is not in the
    // list.
    KIGO[i]->setCurrentIndex(-1);
    KIGO[i]->setEditText(e.letter);
    DO_IN[i]->setText(e.degrees);
    FUN_IN[i]->setText(e.minutes);
    BYO_IN[i]->setText(e.seconds);
  }
}

namespace {

QString rowName(int i) {
  static const char* const ja[4] = {"左上の経度", "左上の緯度", "右下の経度", "右下の緯度"};
  static const char* const en[4] = {"upper-left longitude", "upper-left latitude", "lower-right longitude",
                                    "lower-right latitude"};
  return inLanguage(QString::fromUtf8(ja[i]), QString::fromLatin1(en[i]));
}

// A box's number: the whole text (blanks around it allowed) must be one finite number.
bool number(const QString& text, double& v) {
  bool ok = false;
  // The C locale makes the decimal point a dot whatever the user's locale. A partly numeric text
  // such as "12a" fails, and infinities are refused below.
  v = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(v);
}

}  // namespace

QString cornerProblem(const SheetGeoreference& geo) {
  // Appended to every message, since nothing is saved when a problem is returned.
  const QString tail = inLanguage(QStringLiteral("\n何も書き込んでいません。"), QStringLiteral("\nNothing was written."));
  std::array<double, 4> signedDegrees{};
  for (int i = 0; i < 4; ++i) {
    const CornerCoordinate& e = geo.entries[static_cast<size_t>(i)];
    const bool lon = i % 2 == 0;
    // The letter is compared trimmed and in upper case, so " w" counts as W, but messages quote it
    // as typed.
    const QString letter = e.letter.trimmed().toUpper();
    const QString plus = lon ? QStringLiteral("E") : QStringLiteral("N");
    const QString minus = lon ? QStringLiteral("W") : QStringLiteral("S");
    if (letter != plus && letter != minus)
      return inLanguage(QStringLiteral("%1の記号は %2 か %3 にして下さい（「%4」）。").arg(rowName(i), plus, minus, e.letter),
                        QStringLiteral("The letter of the %1 must be %2 or %3 (\"%4\").").arg(rowName(i), plus, minus, e.letter)) +
             tail;
    // Longitudes are bounded by 180 degrees and latitudes by 90.
    const double limit = lon ? 180 : 90;
    const QString texts[3] = {e.degrees, e.minutes, e.seconds};
    static const char* const partJa[3] = {"度", "分", "秒"};
    static const char* const partEn[3] = {"degrees", "minutes", "seconds"};
    double v[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p) {
      const double top = p == 0 ? limit : 60;
      // Degrees may equal the limit, while minutes and seconds must stay below 60; so "180"
      // degrees passes but "60" minutes fails.
      const bool ok = number(texts[p], v[p]) && v[p] >= 0 && (p == 0 ? v[p] <= top : v[p] < top);
      if (ok) continue;
      const QString range = p == 0 ? inLanguage(QStringLiteral("0 から %1 までの数").arg(top),
                                                QStringLiteral("a number from 0 to %1").arg(top))
                                   : inLanguage(QStringLiteral("0 以上 60 未満の数"),
                                                QStringLiteral("a number from 0 up to, not including, 60"));
      return inLanguage(QStringLiteral("%1の%2「%3」は%4で入力して下さい。")
                            .arg(rowName(i), QString::fromUtf8(partJa[p]), texts[p], range),
                        QStringLiteral("The %1 of the %2 (\"%3\") must be %4.")
                            .arg(QString::fromLatin1(partEn[p]), rowName(i), texts[p], range)) +
             tail;
    }
    // Each part may pass on its own while the sum is too large, e.g. 180 degrees 0 minutes 30
    // seconds gives about 180.0083 and is refused.
    const double degrees = v[0] + v[1] / 60 + v[2] / 3600;
    if (degrees > limit)
      return inLanguage(QStringLiteral("%1が %2 度を超えています。").arg(rowName(i)).arg(limit),
                        QStringLiteral("The %1 lies beyond %2 degrees.").arg(rowName(i)).arg(limit)) +
             tail;
    // West and south are given negative signs so the corners can be compared as plain numbers.
    signedDegrees[static_cast<size_t>(i)] = letter == minus ? -degrees : degrees;
  }
  // West and south count negative: the upper-left corner is west of and north of the other.
  if (!(signedDegrees[0] < signedDegrees[2]) || !(signedDegrees[1] > signedDegrees[3]))
    return inLanguage(QStringLiteral("左上の座標は右下の座標より北西にして下さい（幅や高さが 0 の地形図は登録できません）。"),
                      QStringLiteral("The upper-left corner must lie north-west of the lower-right corner (a sheet "
                                     "cannot be registered with no width or height).")) +
           tail;
  // An empty string means the corners are acceptable.
  return {};
}

}  // namespace vantrel
