/*
 * Exports one survey point or area as a shapefile set. writeShapeTmp writes a one-line description
 * of a table entry into the program folder's tmp.tmp. The frm_Shape window then reads that file
 * with shape_file_make, which sends each P, L or S line to the point, line or polygon writer. Each
 * writer ends in writeShape, which builds .shp/.shx through shapelib loaded from a module, copies
 * the def.dbf template, adds a .prj made by GDAL's module and a .cpg, then swaps all five files in
 * over the old set. The window keeps its chosen folder in shape.set for the next time it opens.
 */
#include "points/shape_export.h"

#include "core/csv.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/gdal_module.h"
#include "platform/gdal_prj_api.h"
#include "platform/modules.h"
#include "platform/twips.h"
#include "points/shp/shp_api.h"
#include "state/bilingual.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <shapefil.h>  // the shape types; the library itself is the module's

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace vantrel {
namespace {

bool japanese() { return programState().japanese(); }

// A modal warning with one OK button, in the language the program state selects.
void tell(const QString& ja, const QString& en) {
  prompter().message(tr2(ja, en), QString(), MsgButtons::Ok, MsgIcon::Warning);
}

// The coordinates of items 1.. as (x, y) pairs; false when an item is not a number.
bool pairsOf(const QStringList& items, std::vector<double>& x, std::vector<double>& y) {
  // Item 0 is the kind letter, so pairs start at item 1, and an odd item left at the end is
  // ignored: "L,1,2,3,4,5" has 6 items, giving n = 2 and the pairs (1,2) and (3,4).
  const qsizetype n = (items.size() - 1) / 2;
  for (qsizetype k = 1; k <= n; ++k) {
    bool okx = false, oky = false;
    const double vx = items[2 * k - 1].trimmed().toDouble(&okx);
    const double vy = items[2 * k].trimmed().toDouble(&oky);
    // Text that parses to infinity or NaN is refused like non-numeric text. The vectors may
    // already hold the pairs read before the failure.
    if (!okx || !oky || !std::isfinite(vx) || !std::isfinite(vy)) return false;
    x.push_back(vx);
    y.push_back(vy);
  }
  return true;
}

// The .prj of the survey's datum (Tokyo, EPSG:4301, or JGD2000, EPSG:4612) in the form
// shapefile readers expect, from GDAL's module; "" when the coordinate system cannot be made,
// and `why` says so when the module cannot be loaded.
QByteArray projectionText(qint16 datumFlag, QString* why) {
  const auto prj = reinterpret_cast<PrjTextFunction>(gdalModuleFunction(kPrjTextName, japanese(), why));
  if (!prj) return {};
  QByteArray out;
  // Only a datum flag of 1 selects JGD2000; every other value falls back to Tokyo.
  prj(datumFlag == 1 ? 4612 : 4301, &out);
  return out;
}

// Writes the files into a private folder beside the target, then moves them over the old
// ones as one set, so a failure leaves the old export whole.
bool writeShape(const QString& base, int shapeType, std::vector<double> x, std::vector<double> y,
                const QString& defDbf, QString* error) {
  auto fail = [&](const QString& e) {
    if (error) *error = e;
    return false;
  };
  // A size of 0 also covers a missing file, since QFileInfo reports 0 for a file it cannot find.
  if (QFileInfo(defDbf).size() <= 0)
    return fail(tr2(QStringLiteral("属性表の雛形 def.dbf が見つかりません: "), QStringLiteral("The attribute table template def.dbf is missing: ")) + defDbf);
  const QFileInfo target(base);
  const QString folder = target.absolutePath();
  if (!QFileInfo(folder).isDir())
    return fail(tr2(QStringLiteral("保存先フォルダがありません: "), QStringLiteral("The output folder does not exist: ")) + folder);
  // An earlier export of this set that a crash stopped half-way is put right first.
  const bool english = !japanese();
  const QString olderFolder = olderFolderOf(joinPath(folder, target.fileName() + QStringLiteral(".shp")));
  // Recovery has to run before anything new is written, because replaceFileSet below reuses the
  // same older-files folder.
  if (const FileSetRecovery earlier = recoverFileSet(olderFolder, english); recoveryBlocks(earlier))
    return fail(recoveryText(earlier, english));
  // The work folder sits inside the target folder, so the final moves stay on one file system.
  // QTemporaryDir removes it on every return.
  QTemporaryDir work(joinPath(folder, QStringLiteral(".shape-XXXXXX")));
  if (!work.isValid()) return fail(work.errorString());
  const QString tmpBase = joinPath(work.path(), QStringLiteral("out"));

  // The vertex count was checked before the ring is closed here, so a polygon reaches this point
  // with at least 3 vertices and front() is valid.
  if (shapeType == SHPT_POLYGON) {
    // A ring ends where it starts; its orientation is set by the rewind below.
    if (x.front() != x.back() || y.front() != y.back()) {
      x.push_back(x.front());
      y.push_back(y.front());
    }
  }
  // shapelib is in a module of its own (shp/shp_module.cpp), loaded by the first export.
  QString noShapelib;
  const auto shpWrite =
      reinterpret_cast<ShpWriteFunction>(moduleFunction(kShapeModule, kShpWriteName, japanese(), &noShapelib));
  if (!shpWrite) return fail(noShapelib);
  // A polygon's outer ring is turned clockwise there.
  const int id = shpWrite(QFile::encodeName(tmpBase).constData(), shapeType, static_cast<int>(x.size()), x.data(), y.data());
  // The module returns -1 when the files cannot be created and other negative values when writing
  // fails. Any value of 0 or above is the id of the written shape.
  if (id == -1) return fail(tr2(QStringLiteral("Shapeファイルを作成できません: "), QStringLiteral("The shapefile cannot be created: ")) + base);
  if (id < 0) return fail(tr2(QStringLiteral("Shapeファイルを書き込めません: "), QStringLiteral("The shapefile could not be written: ")) + base);
  if (!QFile::copy(defDbf, tmpBase + QStringLiteral(".dbf")))
    return fail(tr2(QStringLiteral("def.dbf をコピーできません: "), QStringLiteral("def.dbf could not be copied: ")) + defDbf);

  // The coordinate system and the text encoding beside the three files, so that a GIS
  // places the point without being told.
  QString noModule;
  // `noModule` is set only when GDAL's module itself is missing. An empty result with no message
  // means the module loaded but the coordinate system could not be built.
  const QByteArray prj = projectionText(programState().datum_flag, &noModule);
  if (!noModule.isEmpty()) return fail(noModule);
  if (prj.isEmpty()) return fail(tr2(QStringLiteral("座標系を作れません。"), QStringLiteral("The coordinate system cannot be made.")));
  QString sideError;
  if (!writeBytes(tmpBase + QStringLiteral(".prj"), prj, &sideError) ||
      !writeBytes(tmpBase + QStringLiteral(".cpg"), "UTF-8", &sideError))
    return fail(sideError);

  // The five files replace the older set together: on any failure the older set stays whole.
  std::vector<FileReplacement> set;
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
    // An older export spelt in another case ("A.SHP") is the file replaced, not kept beside.
    set.push_back({tmpBase + QLatin1String(ext), findCaseInsensitive(folder, target.fileName() + QLatin1String(ext)), QString()});
  }
  // Each entry moves one work file onto its target. The old target is kept in `olderFolder` until
  // the whole set is in place, which is what recoverFileSet reads after a crash.
  const FileSetOutcome replaced = replaceFileSet(set, olderFolder, english);
  if (!replaced.ok) return fail(fileSetFailureText(replaced, english));
  return true;
}

bool multiPoint(const QString& base, const QStringList& items, const QString& defDbf, QString* error, int type) {
  std::vector<double> x, y;
  if (!pairsOf(items, x, y)) {
    if (error) *error = tr2(QStringLiteral("座標が数値ではありません。"), QStringLiteral("A coordinate is not a number."));
    return false;
  }
  // A line needs 2 vertices and an area needs 3, counted before writeShape closes the ring.
  const size_t least = type == SHPT_POLYGON ? 3 : 2;
  if (x.size() < least) {
    if (error)
      *error = type == SHPT_POLYGON
                   ? tr2(QStringLiteral("範囲の頂点が3点未満なので、Shapeファイルにできません。"),
                         QStringLiteral("An area needs at least 3 vertices to become a shapefile."))
                   : tr2(QStringLiteral("線の頂点が2点未満なので、Shapeファイルにできません。"),
                         QStringLiteral("A line needs at least 2 vertices to become a shapefile."));
    return false;
  }
  return writeShape(base, type, x, y, defDbf, error);
}

}  // namespace

// Fixed-point text with trailing zeros cut back to one decimal: with 6 decimals, 1.5 gives
// "1.500000" and then "1.5", and 2 gives "2.0".
QString shapeNumber(double v, int decimals) {
  QString s = QString::number(v, 'f', decimals);
  // The zero count equals the size minus 2 only when every character besides the sign and the
  // point is 0, as in "-0.000000" (9 characters, 7 zeros).
  if (s.startsWith(QLatin1Char('-')) && s.count(QLatin1Char('0')) == s.size() - 2) s.remove(0, 1);  // no "-0.0"
  while (s.endsWith(QLatin1Char('0')) && !s.endsWith(QLatin1String(".0"))) s.chop(1);
  return s;
}

// The table holds degrees x 100000, so each value is divided back to degrees and given the
// hemisphere sign. For example, x = 13950000 with lonSign 1 gives "P,139.5,…". An area entry lists
// every vertex after "S"; any other entry gives its single position after "P". No "L" line comes
// from here.
QString shapeTmpLine(const PointEntry& e, const QString& areaWord, int lonSign, int latSign) {
  if (e.symbol == areaWord) {
    QString line = QStringLiteral("S");
    for (int k = 0; k < e.vertexCount(); ++k)
      line += QLatin1Char(',') + shapeNumber(e.vx[static_cast<size_t>(k)] / 100000 * lonSign) + QLatin1Char(',') +
              shapeNumber(e.vy[static_cast<size_t>(k)] / 100000 * latSign);
    return line;
  }
  return QStringLiteral("P,") + shapeNumber(e.x / 100000 * lonSign) + QLatin1Char(',') +
         shapeNumber(e.y / 100000 * latSign);
}

bool shape_point_w(const QString& base, const QStringList& items, const QString& defDbf, QString* error) {
  std::vector<double> x, y;
  // Only items 0 to 2 are read, so a point uses one pair and ignores any further items.
  if (items.size() < 3 || !pairsOf(items.mid(0, 3), x, y) || x.empty()) {
    if (error) *error = tr2(QStringLiteral("座標が数値ではありません。"), QStringLiteral("A coordinate is not a number."));
    return false;
  }
  return writeShape(base, SHPT_POINT, x, y, defDbf, error);
}

bool shape_line_w(const QString& base, const QStringList& items, const QString& defDbf, QString* error) {
  return multiPoint(base, items, defDbf, error, SHPT_ARC);
}

bool shape_polygon_w(const QString& base, const QStringList& items, const QString& defDbf, QString* error) {
  return multiPoint(base, items, defDbf, error, SHPT_POLYGON);
}

// Every P, L or S line writes the whole set at `base` again, so the files end up holding the shape
// of the last such line. Lines of other kinds are skipped.
bool shape_file_make(const QString& source, const QString& base, const QString& defDbf, QString* error) {
  const auto lines = readLines(source);
  if (!lines) {
    // When the source cannot be read, the error text is just its path.
    if (error) *error = source;
    return false;
  }
  bool any = false;
  for (const QString& line : *lines) {
    const QStringList items = line.split(QLatin1Char(','));
    const QString kind = items.value(0);
    bool written = true;
    if (kind == QLatin1String("P")) written = shape_point_w(base, items, defDbf, error);
    else if (kind == QLatin1String("L")) written = shape_line_w(base, items, defDbf, error);
    else if (kind == QLatin1String("S")) written = shape_polygon_w(base, items, defDbf, error);
    else continue;
    // The first failed line stops the run, and `error` keeps that writer's message. A set written
    // by an earlier line stays in place.
    if (!written) return false;
    any = true;
  }
  // Returns false when no line had a known kind, even though nothing failed.
  if (!any && error) *error = tr2(QStringLiteral("書き出す図形がありません。"), QStringLiteral("There is no shape to write."));
  return any;
}

// Overwrites tmp.tmp with the single line of entry `k`, which frm_Shape::Command2_Click later
// reads. Both failures are shown to the user and return false.
bool writeShapeTmp(const PointTable& table, int k, const QString& areaWord, int lonSign, int latSign) {
  const QString tmp = programFile(QStringLiteral("tmp.tmp"));
  if (!table.valid(k)) {
    tell(QStringLiteral("Shapeファイルにする観測点が選ばれていません。"), QStringLiteral("No point is chosen for the shapefile."));
    return false;
  }
  QString error;
  if (!writeLines(tmp, {shapeTmpLine(table.at(k), areaWord, lonSign, latSign)}, &error)) {
    tell(QStringLiteral("tmp.tmp を書き込めません: ") + error, QStringLiteral("tmp.tmp could not be written: ") + error);
    return false;
  }
  return true;
}

// Sizes are given in twips and converted to pixels. The window stays above the others.
frm_Shape::frm_Shape(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frm_Shape"));
  setWindowTitle(QStringLiteral("Shapeファイル作成"));
  resize(twipsToPx(5400), twipsToPx(6000));
  auto label = [this](const char* name, const QString& text, double l, double t, double w) {
    auto* x = new QLabel(text, this);
    x->setObjectName(QLatin1String(name));
    placeTwips(x, l, t, w, 300);
    return x;
  };
  Label1 = label("Label1", QStringLiteral("Shapeファイル名"), 120, 120, 3000);
  Text1 = new QLineEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  placeTwips(Text1, 120, 450, 5100, 300);
  Label2 = label("Label2", QStringLiteral("Shapeファイル名保存先フォルダ"), 120, 900, 4000);
  Drive1 = new DriveList(this);
  Drive1->setObjectName(QStringLiteral("Drive1"));
  Drive1->setText(QStringLiteral("..."));
  placeTwips(Drive1, 120, 1230, 5100, 300);
  Dir1 = new FolderList(this);
  Dir1->setObjectName(QStringLiteral("Dir1"));
  placeTwips(Dir1, 120, 1600, 5100, 2600);
  Text2 = new QLineEdit(this);
  Text2->setObjectName(QStringLiteral("Text2"));
  placeTwips(Text2, 120, 4300, 3300, 300);
  auto button = [this](const char* name, const QString& text, double l, double t, double w) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    placeTwips(b, l, t, w, 400);
    return b;
  };
  Command1 = button("Command1", QStringLiteral("フォルダ作成"), 3520, 4250, 1700);
  Command2 = button("Command2", QStringLiteral("Shapeファイル作成"), 120, 5000, 2500);
  Command3 = button("Command3", QStringLiteral("閉じる"), 3520, 5000, 1700);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Drive1, &DriveList::changed, this, [this] { Drive1_Change(); });
  // Runs after every widget exists, because Form_Load sets Dir1 and Drive1.
  Form_Load();
}

void frm_Shape::Form_Load() {
  const QString set = programFile(QStringLiteral("shape.set"));
  if (fileExists(set)) {
    // Only the first comma-separated field of shape.set's first line is used as the folder.
    const QString folder = readLines(set).value_or(QStringList()).value(0).section(QLatin1Char(','), 0, 0);
    // The drive list follows only when the folder list accepts the saved path.
    if (Dir1->setPath(folder)) Drive1->setDriveText(folder);
  }
  // When there was no saved folder, or Dir1 refused it, the user's folder is shown instead.
  if (Dir1->path().isEmpty()) Dir1->setPath(userFolder());
}

void frm_Shape::Drive1_Change() { Dir1->setPath(Drive1->drive()); }

void frm_Shape::Command1_Click() {
  const QString name = Text2->text().trimmed();
  if (name.isEmpty()) return;
  // A name that isSafeComponent rejects is refused, so the new folder is always made directly
  // inside the shown one.
  if (!isSafeComponent(name)) {
    tell(QStringLiteral("[%1]はフォルダ名に使えません。").arg(name), QStringLiteral("[%1] cannot be used as a folder name.").arg(name));
    return;
  }
  const QString folder = joinPath(Dir1->path(), name);
  if (!makeFolders(folder)) {
    tell(QStringLiteral("フォルダを作成できません: ") + folder, QStringLiteral("The folder cannot be created: ") + folder);
    return;
  }
  // Moves to the new folder, so an export that follows goes into it.
  Dir1->setPath(folder);
}

void frm_Shape::Command2_Click() {
  // Exactly the file Command7 wrote: the clinometer's TMP.TMP is another file here.
  const QString source = programFile(QStringLiteral("tmp.tmp"));
  const QString name = Text1->text();
  const QString base = joinPath(Dir1->path(), name);
  if (name.trimmed().isEmpty()) {
    tell(QStringLiteral("Shapeファイル名を入力して下さい。"), QStringLiteral("Please enter the shapefile name."));
    return;
  }
  if (!isSafeComponent(name)) {
    tell(QStringLiteral("[%1]はファイル名に使えません。").arg(name), QStringLiteral("[%1] cannot be used as a file name.").arg(name));
    return;
  }
  if (source.isEmpty() || !fileExists(source)) {
    tell(QStringLiteral("書き出す観測点がありません。地点パネルの[Shapeファイル作成]から始めて下さい。"),
         QStringLiteral("There is no point to export. Start from the point panel's shapefile button."));
    return;
  }
  QString error;
  // The attribute table always comes from the def.dbf shipped with the program.
  if (!shape_file_make(source, base, shippedFile(QStringLiteral("def.dbf")), &error)) {
    tell(QStringLiteral("Shapeファイルを作成できませんでした。\n") + error, QStringLiteral("The shapefile was not made.\n") + error);
    return;
  }
  QString setError;
  // shape.set is written only after the export succeeds. A failure here is only reported, because
  // the shapefiles are already in place.
  if (!writeLines(programFile(QStringLiteral("shape.set")), {Dir1->path()}, &setError))
    tell(QStringLiteral("shape.set を書き込めません: ") + setError, QStringLiteral("shape.set could not be written: ") + setError);
  prompter().message(base + QStringLiteral("を作成しました。"));
}

void frm_Shape::Command3_Click() { close(); }

}  // namespace vantrel
