#pragma once
// The model folder of the outside 3D modeller: the range of a model, the text of every
// file written into the folder, the model's record in the point file and the panel's last
// state (SolidumPath.dat). Pure text here; the writers are in region_export.h.
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vantrel {

// One corner coordinate as the panel carries it: the values of its degree, minute and
// second boxes and the value in degrees x 100000.
struct DmsValue {
  double deg = 0, min = 0, sec = 0;
  double value() const { return (deg * 3600 + min * 60 + sec) / 3600 * 100000; }
};

// The model range: upper-left longitude W and latitude N, lower-right longitude E and
// latitude S, from the corner boxes (index 0 N, 1 W, 2 S, 3 E).
struct ModelRange {
  DmsValue w, n, e, s;
  double W() const { return w.value(); }
  double N() const { return n.value(); }
  double E() const { return e.value(); }
  double S() const { return s.value(); }
  // W <= x <= E and S <= y <= N, borders included.
  bool inside(double x, double y) const { return W() <= x && x <= E() && S() <= y && y <= N(); }
};

// A box's number: the leading number of its text, 0 when there is none.
DmsValue dmsOf(const QString& deg, const QString& min, const QString& sec);
// The range from the twelve box texts, each array indexed as the boxes (0 N, 1 W, 2 S, 3 E).
ModelRange modelRangeOf(const std::array<QString, 4>& deg, const std::array<QString, 4>& min,
                        const std::array<QString, 4>& sec);

// Largest side of the map picture of a range: 8000 pixels (at most 256 MB). A corner typed
// wrong by a digit (39 or 129 for 139) would ask for hundreds of thousands.
constexpr int kMaxRangePictureSide = 8000;
// The picture of a range frame of `widthTwips` x `heightTwips` (15 twips a pixel); nullopt
// when a side passes the bound or is no number.
std::optional<QSize> rangePictureSize(double widthTwips, double heightTwips);

// The model folder T/M and its chisou_men.
QString modelFolderPath(const QString& target, const QString& name);
QString modelChisouMen(const QString& modelFolder);
// The converter's completion file, written last.
QString modelResultFile(const QString& modelFolder);

// A model name that can be one folder name: one path component, no comma (the converter's
// argument and SolidumPath.dat cut at commas), not only blanks.
bool isModelName(const QString& name);

// The grid count as model creation takes it: empty -> "30", above 200 -> "200", else as typed.
QString gridCountText(const QString& typed);

// zahyo.dat, 40 lines.
QStringList zahyoLines(const ModelRange& r, const QString& demFolder, bool wgs84);
// A Topography.csv line (also the <stratum>.csv line) from the point line's texts.
QString topographyLine(const QString& x, const QString& y, const QString& z, const QString& strike,
                       const QString& dip, const QString& stratum, const QString& target);
// <stratum>.par.
QString stratumParLine(const QString& stratum);
// BORING.TMP and BORINGS.TMP lines of a point entry.
QString boringLine(const QString& link, double x, double y);
QString boringsLine(const QString& modelFolder, const QString& link, double x, double y);
// bunkatu.dat, Solidum3D.set, hyosyaku.dat.
QStringList bunkatuLines(const QString& grid);
QString solidumSetLine(const QString& grid);
QStringList hyosyakuLines();
// The model's souzyo.dat from `dataSouzyo`, the lines of the data folder's souzyo.dat,
// and `strata`, the exported stratum names. Without a data souzyo.dat the
// model keeps its own file, or gets defaultModelSouzyo() while it has none.
QStringList modelSouzyoLines(const QStringList& dataSouzyo, const QStringList& strata, bool japanese);
QStringList defaultModelSouzyo();
// The point record that links the point file to the model.
QString modelRecordLine(const ModelRange& r, const QString& name, const QString& modelFolder, bool japanese);
// SolidumPath.dat: drive, folder, model name, Check4, Check11, grid count.
QStringList solidumPathLines(const QString& drive, const QString& folder, const QString& name, int check4,
                             int check11, const QString& grid);
// The converter's one argument: the model folder, "," and "1" or "0".
QString converterArgument(const QString& modelFolder, bool altitudePoints);

}  // namespace vantrel
