/*
 * Builds the export window's form and turns its choices into an ExportRequest: point files, how
 * their layers are cut, clinometer records, GPS routes, format, project, output datum and output
 * path. refresh() sets every caption in the current language and enables only the choices the
 * other choices allow. It runs on construction, on each show and on each toggle that changes what
 * is allowed. exportClick() checks the data folder and the point file, fixes the output name,
 * collects the survey and shifts it to the output datum. It then asks before writing over an
 * earlier export, writes an ordinary export or the field package, and shows the report in the
 * result box and in a message.
 */
#include "gis/gis_export_window.h"

#include "core/paths.h"
#include "core/prompter.h"
#include "gis/datum_shift.h"
#include "gis/export_refresh.h"
#include "gis/field_package.h"
#include "platform/new_folder_dialog.h"
#include "state/bilingual.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::gis {

namespace {

// Shows a one-button message under the window's title; the icon is a warning unless the caller
// passes another.
void tell(const QString& text, MsgIcon icon = MsgIcon::Warning) {
  prompter().message(text, tr2("GISデータ書き出し", "Export to GIS"), MsgButtons::Ok, icon);
}

// The point file in use: the one the settings chose (the first of several).
QString currentPointFile(const QString& dataFolder) {
  const ProgramState& st = programState();
  // A full path in the settings wins when it names an existing file. Otherwise the first name of
  // the comma-separated list is looked up under the data folder's chisou_men folder, both matched
  // without regard to case: "a.csv, b.csv" gives "a.csv".
  if (!st.point_file_path.isEmpty() && QFileInfo(st.point_file_path).isFile()) return st.point_file_path;
  const QString name = st.point_file.section(QLatin1Char(','), 0, 0).trimmed();
  // A name that isSafeComponent rejects is refused before it is joined to any path; an empty
  // result means no usable point file.
  if (name.isEmpty() || !isSafeComponent(name)) return {};
  const QString chisou = findCaseInsensitive(dataFolder, QStringLiteral("chisou_men"));
  const QString path = findCaseInsensitive(chisou, name);
  // Either lookup may give an empty or absent path; only an existing file is returned.
  return QFileInfo(path).isFile() ? path : QString();
}

// Whether to export over what an earlier export left there, asked with what the export keeps
// of it (the user's layers, tables and settings), what it makes anew and what it cannot carry
// over (kept in a copy it names). True where nothing is there; false, said, over a folder for
// the field holding work not yet imported.
bool askOverEarlierExport(const ExportRequest& req, const Survey& survey) {
  // Nothing there to write over, so nothing is asked.
  const QStringList existing = existingOutputs(req, survey);
  if (existing.isEmpty()) return true;
  // Field work not yet imported is never replaced: the plan names it, and nothing is asked.
  const RefreshPlan plan = planRefresh(req, survey);
  if (!plan.error.isEmpty()) {
    // The plan's error is shown in its own words, and the export stops without a question.
    tell(plan.error, MsgIcon::Critical);
    return false;
  }
  const QString what = plan.text(false);
  // The question lists the existing outputs, then what the plan says it keeps, makes and copies
  // when it says anything; only Yes lets the export go on.
  const MsgAnswer a = prompter().message(
      tr2("前の書き出しがあります:\n", "An earlier export is there:\n") + messageList(existing, !programState().japanese()) +
          (what.isEmpty() ? QString() : QLatin1Char('\n') + what) +
          tr2("\n\nこの上に書き出しますか?", "\n\nExport over it?"),
      tr2("GISデータ書き出し", "Export to GIS"), MsgButtons::YesNo, MsgIcon::Question);
  return a == MsgAnswer::Yes;
}

}  // namespace

// Widgets are made here with no text, and refresh() at the end fills every caption, so captions
// are changed there. Each pair of radio buttons sits in its own QButtonGroup, which makes the two
// exclusive, and one of each pair starts checked.
GisExportWindow::GisExportWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("GisExport"));
  auto* grid = new QGridLayout(this);
  auto radio = [this](const char* name) {
    auto* r = new QRadioButton(this);
    r->setObjectName(QLatin1String(name));
    return r;
  };
  // Captions are bold labels whose text comes from refresh().
  auto caption = [this] {
    auto* l = new QLabel(this);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
  };
  pointsCaption_ = caption();
  currentFile = radio("currentFile");
  allFiles = radio("allFiles");
  auto* pointsGroup = new QButtonGroup(this);
  pointsGroup->addButton(currentFile);
  pointsGroup->addButton(allFiles);
  currentFile->setChecked(true);

  layersCaption_ = caption();
  oneLayer = radio("oneLayer");
  layerPerFile = radio("layerPerFile");
  auto* layersGroup = new QButtonGroup(this);
  layersGroup->addButton(oneLayer);
  layersGroup->addButton(layerPerFile);
  oneLayer->setChecked(true);

  clinometer = new QCheckBox(this);
  clinometer->setObjectName(QStringLiteral("clinometer"));
  clinometer->setChecked(true);
  routes = new QCheckBox(this);
  routes->setObjectName(QStringLiteral("routes"));
  routes->setChecked(true);

  formatCaption_ = caption();
  geoPackage = radio("geoPackage");
  shapefiles = radio("shapefiles");
  auto* formatGroup = new QButtonGroup(this);
  formatGroup->addButton(geoPackage);
  formatGroup->addButton(shapefiles);
  geoPackage->setChecked(true);
  project = new QCheckBox(this);
  project->setObjectName(QStringLiteral("project"));
  project->setChecked(false);
  forField = new QCheckBox(this);
  forField->setObjectName(QStringLiteral("forField"));
  forField->setChecked(false);

  datumLabel = new QLabel(this);
  datumLabel->setObjectName(QStringLiteral("datumLabel"));
  outputDatumCaption_ = new QLabel(this);
  outputDatum = new QComboBox(this);
  outputDatum->setObjectName(QStringLiteral("outputDatum"));
  // Each entry keeps its Datum as int item data, which exportClick reads back; the entry texts are
  // set in refresh().
  outputDatum->addItem(QString(), static_cast<int>(Datum::Jgd2000));
  outputDatum->addItem(QString(), static_cast<int>(Datum::Tokyo));
  // The combo starts on the settings' datum: JGD2000 picks index 0, any other datum index 1, the
  // Tokyo entry.
  outputDatum->setCurrentIndex(datumOfFlag(programState().datum_flag) == Datum::Jgd2000 ? 0 : 1);
  datumNote = new QLabel(this);
  datumNote->setObjectName(QStringLiteral("datumNote"));
  datumNote->setWordWrap(true);
  outputLabel = caption();
  output = new QLineEdit(this);
  output->setObjectName(QStringLiteral("output"));
  browse = new QPushButton(this);
  browse->setObjectName(QStringLiteral("browse"));
  exportButton = new QPushButton(this);
  exportButton->setObjectName(QStringLiteral("exportButton"));
  closeButton = new QPushButton(this);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  result = new QLabel(this);
  result->setObjectName(QStringLiteral("result"));
  result->setWordWrap(true);
  result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long result (many layers, records left out) scrolls in its own box below the buttons
  // instead of pushing over the rows above it.
  resultArea = new QScrollArea(this);
  resultArea->setObjectName(QStringLiteral("resultArea"));
  resultArea->setWidgetResizable(true);
  resultArea->setFrameShape(QFrame::NoFrame);
  resultArea->setWidget(result);
  // The result box keeps room for at least six lines in the result's font, so a short report still
  // has a visible box.
  resultArea->setMinimumHeight(6 * result->fontMetrics().lineSpacing());

  // Rows are counted as they are placed, so a row is added or moved by inserting its line here;
  // most widgets span all three columns.
  int row = 0;
  grid->addWidget(pointsCaption_, row++, 0, 1, 3);
  grid->addWidget(currentFile, row++, 0, 1, 3);
  grid->addWidget(allFiles, row++, 0, 1, 3);
  grid->addWidget(layersCaption_, row++, 0, 1, 3);
  grid->addWidget(oneLayer, row++, 0, 1, 3);
  grid->addWidget(layerPerFile, row++, 0, 1, 3);
  grid->addWidget(clinometer, row++, 0, 1, 3);
  grid->addWidget(routes, row++, 0, 1, 3);
  grid->addWidget(formatCaption_, row++, 0, 1, 3);
  grid->addWidget(geoPackage, row++, 0, 1, 3);
  grid->addWidget(shapefiles, row++, 0, 1, 3);
  grid->addWidget(project, row++, 0, 1, 3);
  grid->addWidget(forField, row++, 0, 1, 3, Qt::AlignLeft);
  grid->addWidget(datumLabel, row++, 0, 1, 3);
  // The datum caption and its combo share one row, the combo spanning columns 1 and 2; further
  // down, the output box spans columns 0 and 1 with the browse button in column 2.
  grid->addWidget(outputDatumCaption_, row, 0);
  grid->addWidget(outputDatum, row++, 1, 1, 2);
  grid->addWidget(datumNote, row++, 0, 1, 3);
  grid->addWidget(outputLabel, row++, 0, 1, 3);
  grid->addWidget(output, row, 0, 1, 2);
  grid->addWidget(browse, row++, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(exportButton);
  buttons->addWidget(closeButton);
  grid->addLayout(buttons, row++, 0, 1, 3);
  // The stretch goes to the result's row, so a taller window gives its extra height to the result
  // box and not to the rows above.
  grid->setRowStretch(row, 1);
  grid->addWidget(resultArea, row++, 0, 1, 3);
  // Column 0 takes any extra width, which widens the output box.
  grid->setColumnStretch(0, 1);

  // Only the choice of files decides whether their layers can be cut per file.
  connect(currentFile, &QRadioButton::toggled, this, [this] { refresh(); });
  // The project goes with a GeoPackage only.
  connect(geoPackage, &QRadioButton::toggled, this, [this] { refresh(); });
  // The field package is a folder: the output box follows at once.
  connect(forField, &QCheckBox::toggled, this, [this](bool on) {
    // Only turning the field package on rewrites the output box; turning it off leaves the folder
    // name, and outputWithExtension adds the extension at the export.
    if (on) outputAsFolder();
    refresh();
  });
  connect(browse, &QPushButton::clicked, this, [this] { browseClick(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { exportClick(); });
  connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
  refresh();
  // The width is set to 520 and the height is taken from the layout's hint once every row is in
  // place.
  resize(520, sizeHint().height());
}

void GisExportWindow::showEvent(QShowEvent* e) {
  // Refreshed before each show, so a language, datum or point file changed in the settings while
  // the window was hidden is shown at once.
  refresh();
  QWidget::showEvent(e);
}

QString GisExportWindow::dataFolder() const {
  // The callback, when set, gives the main window's folder at this moment; without it the program
  // state's folder is used.
  return dataFolderNow ? dataFolderNow() : programState().data_folder;
}

void GisExportWindow::refresh() {
  setWindowTitle(tr2("GISデータ書き出し", "Export to GIS"));
  pointsCaption_->setText(tr2("観測点", "Survey points"));
  const QString current = currentPointFile(dataFolder());
  const QString name = current.isEmpty() ? tr2("(なし)", "(none)") : QFileInfo(current).fileName();
  currentFile->setText(tr2("現在の観測点ファイル: ", "The current point file: ") + name);
  allFiles->setText(tr2("データフォルダのすべての観測点ファイル", "Every point file of the data folder"));
  layersCaption_->setText(tr2("レイヤー", "Layers"));
  oneLayer->setText(tr2("1つのレイヤーにまとめる(ファイル名の列付き)", "One layer, with a column for the file"));
  layerPerFile->setText(tr2("ファイルごとにレイヤーを分ける", "A layer for each file"));
  // layerPerFile is enabled again further down, where the field package also disables it; that
  // later call is the one that holds.
  oneLayer->setEnabled(allFiles->isChecked());
  layerPerFile->setEnabled(allFiles->isChecked());
  clinometer->setText(tr2("クリノメータの記録ファイル (Tiltrak)", "Clinometer record files (Tiltrak)"));
  routes->setText(tr2("地図に表示するGPS経路", "The GPS routes chosen for the map"));
  formatCaption_->setText(tr2("形式", "Format"));
  geoPackage->setText(QStringLiteral("GeoPackage (.gpkg)"));
  shapefiles->setText(tr2("シェープファイル (.shp)", "Shapefiles (.shp)"));
  project->setText(tr2("QGISのプロジェクト (.qgz) も書き出す (地形図をGeoTIFFにして含める)",
                       "Also a QGIS project (.qgz), with the sheets as GeoTIFFs"));
  // A project is offered with GeoPackage only, and is disabled for the field package, for which
  // exportClick always writes one.
  project->setEnabled(geoPackage->isChecked() && !forField->isChecked());
  forField->setText(tr2("野外用 (QField): 携帯で開く1つのフォルダ", "For the field (QField): one folder for the phone"));
  forField->setToolTip(tr2("プロジェクト、編集できるGeoPackage、地形図 (GeoTIFF) を1つのフォルダに書き出します",
                           "The project, an editable GeoPackage and the sheets (GeoTIFF) in one folder"));
  // The field package is a GeoPackage in the survey's own datum: what comes back needs no shift.
  layerPerFile->setEnabled(allFiles->isChecked() && !forField->isChecked());
  shapefiles->setEnabled(!forField->isChecked());
  // The combo keeps its entry while disabled; for the field package exportClick uses the survey's
  // datum in its place.
  outputDatum->setEnabled(!forField->isChecked());
  // Entries whose datum differs from the settings' are marked as converted: with JGD2000 in the
  // settings, the Tokyo entry reads its name, its EPSG code and " (positions converted)".
  const Datum d = datumOfFlag(programState().datum_flag);
  datumLabel->setText(tr2("測地系 (基本設定): ", "Datum (basic settings): ") + datumName(d) +
                      QStringLiteral(" (EPSG:%1)").arg(epsgOf(d)));
  outputDatumCaption_->setText(tr2("書き出す測地系", "Written in"));
  for (int i = 0; i < outputDatum->count(); ++i) {
    const auto od = static_cast<Datum>(outputDatum->itemData(i).toInt());
    QString text = datumName(od) + QStringLiteral(" (EPSG:%1)").arg(epsgOf(od));
    if (od != d) text += tr2(" (座標を変換)", " (positions converted)");
    outputDatum->setItemText(i, text);
  }
  datumNote->setText(tr2("基本設定の「旧日本測地系」は選べません(基本設定の画面は元の設計のままです)。観測点は世界測地系で"
                         "記録されます。日本測地系の図面に重ねるには、ここで日本測地系を選んで下さい。座標はTKY2JGD.parの"
                         "格子(無い所は3パラメータ変換)で変換されます。",
                         "The basic settings cannot choose the Tokyo datum (their window is kept as designed, with "
                         "that choice disabled): the survey is recorded in JGD2000. To lay it over Tokyo-datum maps, "
                         "choose the Tokyo datum here: the positions are converted with the TKY2JGD.par grid (the "
                         "three-parameter shift where the grid has no square)."));
  // The caption says folder for the field package, since the output box then holds a folder.
  outputLabel->setText(forField->isChecked() ? tr2("書き出し先フォルダ", "Output folder") : tr2("書き出し先", "Output"));
  browse->setText(tr2("参照...", "Browse..."));
  exportButton->setText(tr2("書き出し", "Export"));
  closeButton->setText(tr2("閉じる", "Close"));
}

void GisExportWindow::outputAsFolder() {
  // The last export's "survey.gpkg" (or .shp) becomes the folder "survey" beside it.
  QString out = output->text().trimmed();
  for (const char* ext : {".gpkg", ".shp"})
    if (out.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) out.chop(static_cast<int>(qstrlen(ext)));
  if (out != output->text()) output->setText(out);
}

QString GisExportWindow::outputWithExtension() const {
  // An empty box stays empty and a field-package folder gets no extension. Otherwise the format's
  // extension is added unless already there in any case: "out" becomes "out.shp" with shapefiles,
  // "out.GPKG" stays, and "out.shp" with GeoPackage becomes "out.shp.gpkg".
  QString out = output->text().trimmed();
  if (out.isEmpty() || forField->isChecked()) return out;
  const QString ext = shapefiles->isChecked() ? QStringLiteral(".shp") : QStringLiteral(".gpkg");
  if (!out.endsWith(ext, Qt::CaseInsensitive)) out += ext;
  return out;
}

void GisExportWindow::browseClick() {
  const bool shp = shapefiles->isChecked();
  // The dialog starts in the user folder when the box is empty, else in the folder of what the box
  // names.
  const QString start = output->text().trimmed().isEmpty() ? userFolder() : QFileInfo(output->text()).absolutePath();
  if (forField->isChecked()) {
    // A new folder may be typed by name; the export makes it.
    const QString folder = chooseNewFolder(tr2("野外用の書き出し先フォルダ", "The folder for the field"), start);
    if (!folder.isEmpty()) output->setText(folder);
    return;
  }
  QString chosen = prompter().saveFile(tr2("GISデータの書き出し先", "Output of the GIS export"), start,
                                       shp ? tr2("シェープファイル (*.shp)", "Shapefiles (*.shp)")
                                           : QStringLiteral("GeoPackage (*.gpkg)"));
  // An empty answer is a cancel and leaves the box as it was.
  if (chosen.isEmpty()) return;
  // The chosen name goes into the box first because outputWithExtension reads the box; it is then
  // replaced by the same name with the format's extension.
  output->setText(chosen);
  output->setText(outputWithExtension());
}

namespace {

// What the export window says of a written export; `incomplete` when records were left out.
QString exportReport(const ExportRequest& req, const Survey& survey, const WriteResult& w, bool* incomplete) {
  // One line per layer with its feature count, then the write's notes, any .qgz written, attitudes
  // written empty, attitudes not turned to true north, and records left out. *incomplete is only
  // ever set to true, so the caller starts it false; it is raised when records were skipped, files
  // could not be read or attitudes could not be read.
  QStringList lines;
  for (const Layer& l : survey.layers)
    lines << QStringLiteral("%1: %2").arg(l.name).arg(l.features.size());
  QString text = tr2("書き出しました: ", "Exported: ") + req.output + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
  if (!w.note.isEmpty()) text += QLatin1Char('\n') + w.note;
  if (!w.refreshed.isEmpty()) text += QLatin1Char('\n') + w.refreshed;
  // Each written .qgz is named with how to open it.
  for (const QString& f : w.written)
    if (f.endsWith(QLatin1String(".qgz")))
      text += QLatin1Char('\n') + tr2("QGISのプロジェクト (ダブルクリックで開きます): ", "QGIS project (double-click to open): ") + f;
  if (!survey.unread.empty()) {
    QStringList names;
    for (const Unread& u : survey.unread) names << unreadText(u);
    text += QLatin1Char('\n') +
            tr2("読めない姿勢のある記録 %1 件 (姿勢を空にして書き出しました):\n",
                "%1 attitudes could not be read and were written empty:\n").arg(names.size()) +
            messageList(names, !programState().japanese());
  }
  if (!survey.unturned.empty()) {
    QStringList names;
    for (const Unread& u : survey.unturned) names << unreadText(u);
    text += QLatin1Char('\n') +
            tr2("真北に直せない姿勢 %1 件 (読んだ向きのまま書き出しました):\n",
                "%1 attitudes could not be turned to true north and were written as read:\n").arg(names.size()) +
            messageList(names, !programState().japanese());
  }
  if (!survey.skipped.empty() || !survey.unreadableFiles.isEmpty() || !survey.unread.empty()) {
    QStringList names;
    for (const Skipped& s : survey.skipped) names << skippedText(s);
    for (const QString& f : survey.unreadableFiles) names << f + tr2(": 読めません", ": cannot be read");
    text += QLatin1Char('\n') +
            tr2("書き出せなかった記録 %1 件:\n", "%1 records could not be exported:\n").arg(names.size()) +
            messageList(names, !programState().japanese());
    *incomplete = true;
  }
  return text;
}

}  // namespace

void GisExportWindow::exportClick() {
  const QString data = dataFolder();
  // Each failed check tells the user and returns before anything is written.
  if (data.isEmpty() || !QFileInfo(data).isDir()) {
    tell(tr2("データフォルダがありません。基本設定でデータフォルダを選んで下さい。",
             "There is no data folder. Choose one in the basic settings."));
    return;
  }
  ExportRequest req;
  req.dataFolder = data;
  req.mapFolder = programState().map_folder;
  if (allFiles->isChecked()) {
    req.pointFiles = pointFilesOf(data);
    // The layout is set only when every point file is exported; a single file keeps the request's
    // default layout.
    req.layout = layerPerFile->isChecked() ? PointLayers::LayerPerFile : PointLayers::OneLayer;
  } else {
    const QString current = currentPointFile(data);
    if (current.isEmpty()) {
      tell(tr2("観測点ファイルが選ばれていません。基本設定で選ぶか、[すべての観測点ファイル]を選んで下さい。",
               "No point file is chosen. Choose one in the basic settings, or choose every point file."));
      return;
    }
    req.pointFiles = {current};
  }
  req.clinometer = clinometer->isChecked();
  req.routes = routes->isChecked();
  req.surveyDatum = datumOfFlag(programState().datum_flag);
  req.datum = static_cast<Datum>(outputDatum->currentData().toInt());
  const bool field = forField->isChecked();
  // The field package overrides the form: the survey's own datum whatever the combo says, one
  // layer, GeoPackage, and the identity fields carried by every exported point.
  if (field) {
    // surveyDatum was set just above, so the dereference always has a value.
    req.datum = *req.surveyDatum;
    req.layout = PointLayers::OneLayer;
    req.format = Format::GeoPackage;
    req.fieldIdentity = true;
  }
  // The format is worked out again for both cases; for the field package it still comes out
  // GeoPackage.
  req.format = shapefiles->isChecked() && !field ? Format::Shapefile : Format::GeoPackage;
  // The field package always gets its project; otherwise the box decides, and only with
  // GeoPackage.
  req.project = req.format == Format::GeoPackage && (project->isChecked() || field);
  if (field) outputAsFolder();
  // With no output yet the browse dialog opens; a cancelled dialog leaves the box empty, and the
  // export stops below.
  if (output->text().trimmed().isEmpty()) browseClick();
  req.output = outputWithExtension();
  const QString fieldFolder = field ? req.output : QString();
  // For the field package the box holds the folder, and the GeoPackage goes inside it: "D:/trip"
  // gives "D:/trip/survey.gpkg".
  if (field && !fieldFolder.isEmpty())
    req.output = joinPath(fieldFolder, QLatin1String(kFieldBaseName) + QStringLiteral(".gpkg"));
  if (req.output.isEmpty()) {
    tell(tr2("書き出し先を選んで下さい。", "Choose the output first."));
    return;
  }
  // The box is set back to what is written: the folder for the field package, the file name with
  // its extension otherwise.
  output->setText(field ? fieldFolder : req.output);

  Survey survey = collectSurvey(req);
  // The shift runs before the question, so a shift that fails stops the export without asking
  // anything.
  if (const DatumShift shift = shiftSurvey(survey, req.datum); !shift.ok) {
    result->setText(tr2("書き出せませんでした。", "The export failed."));
    tell(shift.error, MsgIcon::Critical);
    return;
  }
  if (!askOverEarlierExport(req, survey)) {
    result->setText(tr2("書き出しませんでした。", "Nothing was written."));
    return;
  }
  WriteResult w;
  if (field) {
    // The package is written with replace set, since the user agreed above or nothing was there;
    // its result is copied member by member into a WriteResult so that both paths share the report
    // below.
    const FieldPackageResult f = writeFieldPackage(req, survey, fieldFolder, true);
    w.ok = f.ok;
    w.error = f.error;
    w.written = f.written;
    w.note = f.note;
    w.refreshed = f.refreshed;
  } else {
    w = writeSurvey(req, survey, true);
  }
  if (!w.ok) {
    result->setText(tr2("書き出せませんでした。", "The export failed."));
    tell(w.error, MsgIcon::Critical);
    return;
  }
  bool incomplete = false;
  const QString text = exportReport(req, survey, w, &incomplete);
  result->setText(text);
  // With records left out the report is repeated as a warning; otherwise it is shown as
  // information.
  if (incomplete) {
    tell(text);
    return;
  }
  tell(text, MsgIcon::Information);
}

}  // namespace vantrel::gis
