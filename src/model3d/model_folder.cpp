/*
 * Builds, as plain text, what goes into a model folder for the outside 3D modeller: the range from
 * the panel's degree, minute and second boxes, the folder and result paths, and the lines of
 * zahyo.dat, the point and stratum files, the boring lists, souzyo.dat, the point record and
 * SolidumPath.dat. Nothing here touches the disk; region_export.cpp joins these texts to paths and
 * writes them, and every field and line is read by position.
 */
#include "model3d/model_folder.h"

#include "core/basic_number.h"
#include "core/paths.h"

#include <cmath>

namespace vantrel {

namespace {
const QString kTwoDecimals = QStringLiteral("######0.#0");
const QString kThreeDecimals = QStringLiteral("#####0.##0");

QString plain(double v) { return numberText(v); }
}  // namespace

DmsValue dmsOf(const QString& deg, const QString& min, const QString& sec) {
  return DmsValue{val(deg), val(min), val(sec)};
}

ModelRange modelRangeOf(const std::array<QString, 4>& deg, const std::array<QString, 4>& min,
                        const std::array<QString, 4>& sec) {
  ModelRange r;
  // Box order is N, W, S, E, so index 1 feeds w; 139° 30' 0" gives (139*3600 + 1800) / 3600 *
  // 100000 = 13950000.
  r.n = dmsOf(deg[0], min[0], sec[0]);
  r.w = dmsOf(deg[1], min[1], sec[1]);
  r.s = dmsOf(deg[2], min[2], sec[2]);
  r.e = dmsOf(deg[3], min[3], sec[3]);
  return r;
}

QString modelFolderPath(const QString& target, const QString& name) { return joinPath(target, name); }
QString modelChisouMen(const QString& modelFolder) { return findCaseInsensitive(modelFolder, QStringLiteral("chisou_men")); }
QString modelResultFile(const QString& modelFolder) {
  // writeZahyo's emptying of chisou_men/polygon deletes this file before each run.
  return joinPath(modelChisouMen(modelFolder), QStringLiteral("polygon"), QStringLiteral("Polygon_top_max.dat"));
}

// A comma is refused because converterArgument and ModelWait::modelFolderOf split the folder from
// the flag at a comma.
bool isModelName(const QString& name) {
  if (name.trimmed().isEmpty()) return false;
  if (name.contains(QLatin1Char(','))) return false;
  return isSafeComponent(name);
}

// "  " gives "30" and "250" gives "200", while "0", "-5" or " 40 " come back untouched.
QString gridCountText(const QString& typed) {
  if (typed.trimmed().isEmpty()) return QStringLiteral("30");
  if (val(typed) > 200) return QStringLiteral("200");
  return typed;
}

// The 40 lines are: W, N, E, S; a blank and three settings; each corner's degree, minute and
// second; "0", the DEM folder and three numbers; seven flags; three blanks; two flags; two blanks;
// and the WGS84 switch as 1 or 0.
QStringList zahyoLines(const ModelRange& r, const QString& demFolder, bool wgs84) {
  QStringList l;
  l << plain(r.W()) << plain(r.N()) << plain(r.E()) << plain(r.S());
  l << QString() << QStringLiteral("0.5") << QStringLiteral("False") << QStringLiteral("True");
  for (const DmsValue* c : {&r.w, &r.n, &r.e, &r.s})
    l << plain(c->deg) << plain(c->min) << formatMask(c->sec, kThreeDecimals);
  l << QStringLiteral("0") << demFolder << QStringLiteral("30") << QStringLiteral("30") << QStringLiteral("1");
  l << QStringLiteral("True") << QStringLiteral("False") << QStringLiteral("True") << QStringLiteral("False");
  l << QStringLiteral("True") << QStringLiteral("False") << QStringLiteral("False");
  l << QString() << QString() << QString();
  l << QStringLiteral("False") << QStringLiteral("False");
  l << QString() << QString();
  l << (wgs84 ? QStringLiteral("1") : QStringLiteral("0"));
  return l;
}

// 21 fields with no trailing comma: 1, x, y, z, two blanks, strike, dip, eleven blanks, stratum,
// target.
QString topographyLine(const QString& x, const QString& y, const QString& z, const QString& strike,
                       const QString& dip, const QString& stratum, const QString& target) {
  QStringList f;
  f << QStringLiteral("1") << x << y << z << QStringLiteral(" ") << QStringLiteral(" ") << strike << dip;
  for (int i = 9; i <= 19; ++i) f << QStringLiteral(" ");
  f << stratum << target;
  return f.join(QLatin1Char(','));
}

QString stratumParLine(const QString& stratum) {
  return QStringLiteral("1, 1 ,") + stratum + QStringLiteral(",255,255,0,堆積,0,0,,,,,");
}

namespace {
// The link cut at its last backslash (or slash, for a link written here).
std::pair<QString, QString> linkParts(const QString& link) {
  // Whichever separator comes last wins: C:\logs\B1.xml gives C:\logs and B1.xml, and a link with
  // no separator leaves the folder empty.
  const qsizetype cut = std::max(link.lastIndexOf(QLatin1Char('\\')), link.lastIndexOf(QLatin1Char('/')));
  if (cut < 0) return {QString(), link};
  return {link.left(cut), link.mid(cut + 1)};
}
}  // namespace

QString boringLine(const QString& link, double x, double y) {
  const auto [folder, file] = linkParts(link);
  return folder + QLatin1Char(',') + file + QLatin1Char(',') + printForm(x) + QLatin1Char(',') + printForm(y) +
         QLatin1Char(',');
}

QString boringsLine(const QString& modelFolder, const QString& link, double x, double y) {
  return modelFolder + QLatin1Char(',') + linkParts(link).second + QLatin1Char(',') + printForm(x) +
         QLatin1Char(',') + printForm(y) + QLatin1Char(',');
}

QStringList bunkatuLines(const QString& grid) { return {grid, grid}; }
QString solidumSetLine(const QString& grid) {
  return QStringLiteral("1,1,") + grid + QLatin1Char(',') + grid + QStringLiteral(",1,1");
}
QStringList hyosyakuLines() { return {QString(), QString(), QString()}; }

namespace {
QString souzyoName(const QString& line) {
  const QStringList f = line.split(QLatin1Char(','));
  // This is the third comma field, untrimmed: "1, 1 ,Base,..." gives "Base", and a line with fewer
  // fields gives "".
  return f.size() >= 3 ? f[2] : QString();
}
}  // namespace

QStringList defaultModelSouzyo() {
  return {QStringLiteral("1, 1 ,Base,255,255,0,基底,0,0,,,,,"),
          QStringLiteral("1, 2 ,Topography,192,192,192,地形面,0,0,,,,,")};
}

// The result always starts with a Base line. It then keeps each line named in `strata`, in
// data-file order and with repeats, and adds the default Topography line only when none was kept.
QStringList modelSouzyoLines(const QStringList& dataSouzyo, const QStringList& strata, bool japanese) {
  QStringList out;
  out << (japanese ? QStringLiteral("1, 1 ,Base,255,255,0,基底,0,0,,,,,")
                   : QStringLiteral("1, 1 ,Base,255,255,0,Base,0,0,,,,,"));
  bool topography = false;
  for (const QString& line : dataSouzyo) {
    const QString name = souzyoName(line);
    if (!strata.contains(name)) continue;
    out << line;
    if (name == QLatin1String("Topography")) topography = true;
  }
  if (!topography)
    out << (japanese ? QStringLiteral("1, 2 ,Topography,192,192,192,地形面,0,0,,,,,")
                     : QStringLiteral("1, 2 ,Topography,192,192,192,Topography,0,0,,,,,"));
  return out;
}

QString modelRecordLine(const ModelRange& r, const QString& name, const QString& modelFolder, bool japanese) {
  QStringList f;
  // 19 fields plus a trailing comma: longitude before latitude of the upper-left corner, and seven
  // " 0" at the end.
  f << QStringLiteral("1") << formatMask(r.W(), kTwoDecimals) << formatMask(r.N(), kTwoDecimals);
  f << QStringLiteral("0.00") << QStringLiteral("0") << QStringLiteral("0") << QString() << QString();
  f << name << modelFolder << (japanese ? QStringLiteral("□") : QStringLiteral("square")) << QStringLiteral(" 2");
  for (int i = 13; i <= 19; ++i) f << QStringLiteral(" 0");
  return f.join(QLatin1Char(',')) + QLatin1Char(',');
}

QStringList solidumPathLines(const QString& drive, const QString& folder, const QString& name, int check4,
                             int check11, const QString& grid) {
  return {drive, folder, name, printForm(double(check4)), printForm(double(check11)), grid};
}

QString converterArgument(const QString& modelFolder, bool altitudePoints) {
  return modelFolder + QLatin1Char(',') + (altitudePoints ? QLatin1Char('1') : QLatin1Char('0'));
}

std::optional<QSize> rangePictureSize(double widthTwips, double heightTwips) {
  // At 15 twips a pixel, rounded, 120007 gives 8000 and passes, while 120008 gives 8001 and fails.
  // The negated test also rejects NaN; negative sides fail and zero passes.
  const double w = std::round(widthTwips / 15), h = std::round(heightTwips / 15);
  if (!(w >= 0 && w <= kMaxRangePictureSide && h >= 0 && h <= kMaxRangePictureSide)) return std::nullopt;
  return QSize(static_cast<int>(w), static_cast<int>(h));
}

}  // namespace vantrel
