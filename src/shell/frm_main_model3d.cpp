// The 3D model panel: model creation with the region export and the modeller's start, the
// wait for its result, the range frame, the map image of the range and the existing-model
// chooser.
#include "shell/frm_main.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/folders.h"
#include "core/igrf.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "model3d/region_export.h"
#include "platform/image_io.h"
#include "platform/opener.h"
#include "points/point_file_keeper.h"
#include "points/point_files.h"
#include "points/point_table.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace vantrel {

namespace {
// Shows a plain message in the current language; tr2 picks the Japanese or the English text.
void tell(bool japanese, const char* ja, const char* en) { prompter().message(tr2(japanese, ja, en)); }

// Blinked on and off in Label14 once per wait tick; it is UTF-8 and read with fromUtf8.
const char* kWaitNotice = "3Dモデル作成中";

// rangePictureSize gives no size when the frame is too large; the message then gives the size in
// pixels at 15 frame units each, so a frame 30000 wide reports 2000 pixels. Returns true only when
// a size was given.
bool rangePictureFits(const CanvasShape& f, bool ja) {
  if (rangePictureSize(f.width, f.height)) return true;
  const double w = std::round(f.width / 15), h = std::round(f.height / 15);
  prompter().message(
      ja ? QStringLiteral("範囲の地図画像(%1 x %2画素)が大きすぎます。幅・高さとも%3画素までになるよう、範囲の座標を確かめて下さい。")
               .arg(w, 0, 'f', 0)
               .arg(h, 0, 'f', 0)
               .arg(kMaxRangePictureSide)
         : QStringLiteral("The map picture of the range (%1 x %2 pixels) is too large. Check the corners of the range: "
                          "at most %3 pixels wide and high.")
               .arg(w, 0, 'f', 0)
               .arg(h, 0, 'f', 0)
               .arg(kMaxRangePictureSide),
      QString(), MsgButtons::Ok, MsgIcon::Warning);
  return false;
}

// The model name goes into the point file's model record and the model's own files, all
// code page 932.
bool modelNameFits(const QString& name, bool japanese) {
  // cp932Unfit returns the characters code page 932 cannot hold; an empty result means the name
  // fits, anything else is shown and refused.
  const QString unfit = cp932Unfit(name);
  if (unfit.isEmpty()) return true;
  prompter().message(cp932Refusal(name, unfit, !japanese), QString(), MsgButtons::Ok, MsgIcon::Warning);
  return false;
}
}  // namespace

QString frm_main::modellerPath() { return modellerProgramPath(); }

void frm_main::wireModel3d() {
  connect(Command47, &QPushButton::clicked, this, &frm_main::Command47_Click);
  connect(Command49, &QPushButton::clicked, this, &frm_main::Command49_Click);
  connect(Command21, &QPushButton::clicked, this, &frm_main::Command21_Click);
  connect(Command2, &QPushButton::clicked, this, &frm_main::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &frm_main::Command3_Click);
  connect(Command51, &QPushButton::clicked, this, &frm_main::Command51_Click);
  connect(Command52, &QPushButton::clicked, this, &frm_main::Command52_Click);
  connect(Dir1, &FolderList::changed, this, &frm_main::Dir1_Change);
  connect(Drive1, &DriveList::changed, this, &frm_main::Drive1_Change);
  connect(Drive9, &DriveList::changed, this, &frm_main::Drive9_Change);
  // Each tick flips Label14 between the notice and empty text; ticks/2 as seconds means two ticks
  // a second, so 7 ticks show 3 s by integer division.
  connect(&model_wait, &ModelWait::ticked, this, [this](int ticks) {
    // The notice blinks; the seconds waited show that the wait is alive.
    Label14->setText(Label14->text().isEmpty() ? QString::fromUtf8(kWaitNotice) : QString());
    Label16->setText(tr2(japanese(), "経過 %1 秒", "%1 s elapsed").arg(ticks / 2));
  });
  connect(&model_wait, &ModelWait::ended, this, &frm_main::modelWaitEnded);
}

// ---- range frame -------------------------------------------------------------------------

CanvasShape frm_main::placeRangeFrame() {
  // Builds the range from the four corners' degree, minute and second fields, the same way
  // checkModelInput does, and turns the west-north and east-south corners into canvas coordinates.
  const ModelRange r = modelRangeOf({G_do[0]->text(), G_do[1]->text(), G_do[2]->text(), G_do[3]->text()},
                                    {G_fun[0]->text(), G_fun[1]->text(), G_fun[2]->text(), G_fun[3]->text()},
                                    {G_byo[0]->text(), G_byo[1]->text(), G_byo[2]->text(), G_byo[3]->text()});
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  map_view.henkan_px(r.W(), r.N(), x1, y1);
  map_view.henkan_px(r.E(), r.S(), x2, y2);
  CanvasShape& s = markers.Shape8;
  // Frame units are henkan_px's output times 7.5, and copyRange divides them by 15: an x of 200
  // gives a left of 1500 and a copy from pixel 100.
  const float left = x1 * 7.5f, top = y1 * 7.5f;
  frame_left = left;
  frame_top = top;
  s.left = left;
  s.top = top;
  // fabs keeps the size positive whichever way round the corners fall; left and top stay at the
  // west-north corner.
  s.width = std::fabs(x2 * 7.5f - left);
  s.height = std::fabs(y2 * 7.5f - top);
  // A corner far off the picture (no sheet open) gives no frame rather than a huge one.
  if (!std::isfinite(s.width) || !std::isfinite(s.height) || s.width > 1e7 || s.height > 1e7) s.width = s.height = 0;
  s.visible = true;
  Picture1->update();
  // A copy of Shape8 is returned, so callers read the frame without touching the marker.
  return s;
}

// Makes Picture7 the frame's size and copies that part of the canvas image into it. Returns false
// only when the frame is too large; a frame whose corner lies far off the canvas still returns
// true, with a white picture.
bool frm_main::copyRange(const CanvasShape& f) {
  if (!rangePictureFits(f, japanese())) return false;
  const QSize size = *rangePictureSize(f.width, f.height);
  const int w = size.width(), h = size.height();
  Picture7 = QImage(size, QImage::Format_RGB32);
  // The white fill means any part of the frame outside the canvas image stays white.
  Picture7.fill(Qt::white);
  // A corner far off the canvas copies nothing of it.
  const double left = std::round(f.left / 15), top = std::round(f.top / 15);
  if (!(std::abs(left) < 1e9 && std::abs(top) < 1e9)) return true;
  QPainter p(&Picture7);
  p.drawImage(QPoint(0, 0), Picture1->image(), QRect(static_cast<int>(left), static_cast<int>(top), w, h));
  return true;
}

// Ignored while the existing-model chooser is shown; otherwise draws the range in red and copies
// it into kakudai, which is then shown.
void frm_main::Command21_Click() {
  if (Frame1->isVisible()) return;
  markers.Shape8.color = QColor(255, 0, 0);
  const CanvasShape f = placeRangeFrame();
  kakudai.left = f.left;
  kakudai.top = f.top;
  kakudai.width = f.width;
  kakudai.height = f.height;
  kakudai.visible = true;
  Picture1->update();
}

// Saves only the map picture of the range into the chisou_men folder under Dir9's path, without
// making a model; the name checks are those of checkModelInput.
void frm_main::Command2_Click() {
  const bool ja = japanese();
  const CanvasShape f = placeRangeFrame();
  kakudai.width = f.width;
  if (!(f.width >= 15) || !(f.height >= 15)) return;  // less than a pixel: nothing to save
  if (!copyRange(f)) return;
  if (Text11->text().trimmed().isEmpty()) {
    tell(ja, "登録するモデル名を入力して下さい。", "Please Input ModelName");
    return;
  }
  if (!isModelName(Text11->text())) {
    tell(ja, "モデル名はフォルダ名として使える名前にして下さい（\\ / : , は使えません）。",
         "The model name must be usable as one folder name (no \\ / : or comma).");
    return;
  }
  if (!modelNameFits(Text11->text(), ja)) return;
  model_target_folder = Dir9->path();
  const QString path = joinPath(findCaseInsensitive(model_target_folder, QStringLiteral("chisou_men")), Text11->text() + QStringLiteral(".bmp"));
  // In Japanese the user may cancel; in English the path is only announced and the save goes on.
  if (ja) {
    if (prompter().message(path + QStringLiteral("を作成します。よろしいですか。"), QString(), MsgButtons::OkCancel) !=
        MsgAnswer::Ok)
      return;
  } else {
    prompter().message(path + QStringLiteral(" will be made."));
  }
  // Asked in both languages, with Japanese text, whenever the file exists.
  if (fileExists(path) &&
      prompter().message(QStringLiteral("同名の地図画像ファイル[") + Text11->text() +
                             QStringLiteral(".bmp]があります。上書きしてよろしいですか？"),
                         QString(), MsgButtons::OkCancel) != MsgAnswer::Ok)
    return;
  QString error;
  if (!saveImage(Picture7, path, QStringLiteral("BMP"), -1, &error)) {
    prompter().message(tr2(ja, "地図画像を保存できませんでした: ", "The map image could not be saved: ") + path +
                           QStringLiteral("\n") + error,
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  prompter().message(path + QStringLiteral("を作成しました."));
}

// ---- model creation ----------------------------------------------------------------------

void frm_main::Command47_Click() {
  // Disarms the range pick that menu_3D_make_Click armed; the grid text is normalised first so
  // both the checks and SolidumPath.dat see the same text.
  programState().range_select_mode = 0;
  model_target_folder = Dir9->path();
  Text15->setText(gridCountText(Text15->text()));
  // A refused model leaves the panel's last values as they were.
  const std::optional<ModelInput> in = checkModelInput();
  if (!in) return;
  writeSolidumPath(in->name);
  startModel(*in);
}

// Checks the panel in a fixed order and stops at the first problem with a message and no value:
// name, folder encoding and comma, range, picture size, DEM folder, modeller, point file, frame
// size. On success the returned input carries all that startModel needs.
std::optional<frm_main::ModelInput> frm_main::checkModelInput() {
  ProgramState& st = programState();
  const bool ja = japanese();
  ModelInput in;
  in.name = Text11->text();
  const QString& name = in.name;
  if (name.trimmed().isEmpty()) {
    tell(ja, "作成モデル名を入力して下さい。", "Please Input Model Name");
    return std::nullopt;
  }
  if (!isModelName(name)) {
    tell(ja, "モデル名はフォルダ名として使える名前にして下さい（\\ / : , は使えません）。",
         "The model name must be usable as one folder name (no \\ / : or comma).");
    return std::nullopt;
  }
  if (!modelNameFits(name, ja)) return std::nullopt;
  // The folder's path goes into the point file's model record and SolidumPath.dat (code
  // page 932): one that code page 932 cannot hold would link a folder that does not exist.
  if (const QString unfit = cp932Unfit(Dir9->path()); !unfit.isEmpty()) {
    prompter().message(cp932Refusal(Dir9->path(), unfit, !ja), QString(), MsgButtons::Ok, MsgIcon::Warning);
    return std::nullopt;
  }
  // The point file's fields are separated by commas: the record would link a cut path.
  if (Dir9->path().contains(QLatin1Char(','))) {
    prompter().message(ja ? QStringLiteral("モデル作成先フォルダ[%1]に「,」が含まれているため、観測点ファイルに記録できません。"
                                           "別のフォルダを選んで下さい。")
                                .arg(Dir9->path())
                          : QStringLiteral("The model folder [%1] holds a comma, which the point file cannot record. "
                                           "Please choose another folder.")
                                .arg(Dir9->path()),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return std::nullopt;
  }

  // Everything the modeller needs is checked before anything of the model is touched.
  in.range = modelRangeOf({G_do[0]->text(), G_do[1]->text(), G_do[2]->text(), G_do[3]->text()},
                                        {G_fun[0]->text(), G_fun[1]->text(), G_fun[2]->text(), G_fun[3]->text()},
                                        {G_byo[0]->text(), G_byo[1]->text(), G_byo[2]->text(), G_byo[3]->text()});
  // Written as negated less-than so equal corners, and any NaN coordinate, also count as empty; a
  // range with W equal to E is refused.
  if (!(in.range.W() < in.range.E()) || !(in.range.S() < in.range.N())) {
    tell(ja, "モデル作成範囲がありません。マウスで範囲を指定するか、左上と右下の座標を入力して下さい。",
         "The model range is empty. Select the area with the mouse or enter the upper-left and lower-right corners.");
    return std::nullopt;
  }
  if (!rangePictureFits(placeRangeFrame(), ja)) return std::nullopt;
  in.dem = demFolderSetting();
  if (in.dem.isEmpty()) {
    prompter().message(QStringLiteral("[ファイル]-[DEM50フォルダの設定]で50mDEMのフォルダを指定して下さい。"));
    return std::nullopt;
  }
  in.modeller = modellerPath();
  if (!QFileInfo(in.modeller).isFile()) {
    prompter().message(tr2(ja, "3Dモデル作成プログラムがありません: ", "The 3D modeller is missing: ") + in.modeller,
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return std::nullopt;
  }
  // Both are needed: startModel builds the point file's path from the data folder and the file
  // name.
  if (st.data_folder.isEmpty() || st.point_file.isEmpty()) {
    tell(ja, "基本設定で観測点ファイルを選んで下さい。", "Please choose a point file in the Basic Setting.");
    return std::nullopt;
  }
  in.frame = placeRangeFrame();
  // 15 frame units are one canvas pixel, so a frame under a pixel on either side is refused.
  if (!(in.frame.width >= 15) || !(in.frame.height >= 15)) {
    tell(ja, "モデル作成範囲が地図上で小さすぎます。地図を開いて範囲を指定して下さい。",
         "The model range is too small on the map. Open a map and select the area.");
    return std::nullopt;
  }
  return in;
}

// Stores the values in the order menu_3D_make_Click reads them back; the check boxes become 1 or
// 0.
void frm_main::writeSolidumPath(const QString& name) {
  writeLines(programFile(QStringLiteral("SolidumPath.dat")),
             solidumPathLines(Drive9->drive(), Dir9->path(), name, Check4->isChecked() ? 1 : 0,
                              Check11->isChecked() ? 1 : 0, Text15->text()));
}

// Tells the user which earlier modellers are still running and where their results will land;
// duplicates are dropped so each folder is named once, and nothing is shown when the list is
// empty.
void frm_main::tellModellersGoingOn() {
  QStringList folders = model_wait.runningModelFolders();
  folders.removeDuplicates();
  if (folders.isEmpty()) return;
  QStringList shown;
  for (const QString& f : folders) shown << QDir::toNativeSeparators(modelResultFile(f));
  prompter().message(tr2(japanese(),
                          "前の3Dモデルの作成は止めずに続けます。終われば結果は次のファイルに残ります"
                          "（完成のお知らせは今から作るモデルについてだけ出します）:\n",
                          "The earlier 3D model goes on being made; it is not stopped. When it ends, its result is "
                          "in the file below (only the model made now is announced when it is done):\n") +
                     shown.join(QLatin1Char('\n')));
}

// Makes the model: confirm a reused name, prepare the folder, link it in the point file, export
// points, write the image and the range, frame and strata files, then start the modeller and the
// wait. A failing step reports and returns before the modeller starts.
void frm_main::startModel(const ModelInput& in) {
  ProgramState& st = programState();
  const bool ja = japanese();
  const QString& name = in.name;
  const ModelRange& range = in.range;
  const QString& dem = in.dem;
  const QString& modeller = in.modeller;
  const CanvasShape& frame = in.frame;

  // Asked before a model of the same name is made again (exact name, case counting).
  const QString folder = modelFolderPath(model_target_folder, name);
  // Either test is enough: a name listed by Dir9, or a folder at the model path.
  if (Dir9->subfolders().contains(name) || QFileInfo(folder).isDir()) {
    const QString q = ja ? QStringLiteral("同名のモデル[") + name + QStringLiteral("]が既に存在します。再度登録を行いますか？")
                         : QStringLiteral("[") + name + QStringLiteral("] has already maked. Again, do make it?");
    if (prompter().message(q, QString(), MsgButtons::OkCancel, MsgIcon::Question) != MsgAnswer::Ok) return;
  }

  model_wait.stopModellersOf(folder);
  tellModellersGoingOn();
  // The wait panel is hidden only when no earlier wait goes on.
  if (!model_wait.running()) Frame11->hide();
  const QString result = modelResultFile(folder);
  // Only when a result already exists is its time taken; otherwise model_result_time keeps its
  // last value. It is handed to model_wait.start at the end.
  if (fileExists(result)) model_result_time = resultTimeText(result);
  model_range = range;
  QString error;
  // Returns void, so "return failed(x)" both reports and leaves startModel.
  auto failed = [&](const QString& what) {
    prompter().message(tr2(ja, "モデルフォルダを作れませんでした: ", "The model folder could not be written: ") + what,
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
  };
  if (!makeFolders(modelChisouMen(folder))) return failed(folder);
  // Both folder lists are refreshed so the new model folder appears in them.
  Dir9->refresh();
  Dir1->refresh();

  // The model's record in the current point file, once per model folder. The file is taken
  // as it is on disk: other windows append to it without a redraw, so the table may be stale.
  const QString pointPath = joinPath(findCaseInsensitive(st.data_folder, QStringLiteral("chisou_men")), st.point_file);
  PointTable& table = pointTable();
  bool linked = false;
  // Compared with slashes made uniform, so "C:\m\a" matches "C:/m/a"; every matching entry takes
  // the new name.
  for (PointEntry& e : table.entries()) {
    if (toSlashes(e.link) == toSlashes(folder)) {
      e.number = name;
      linked = true;
    }
  }
  // Through the keeper: appended after the file's lines, every one of them left as it is.
  const KeeperResult recorded = changePointFile(pointPath, [&](PointFileLines& f) {
    for (const QByteArray& line : f.lines) {
      const QStringList fields = fromCp932(line).split(QLatin1Char(','));  // field 10 is the link
      // The size test guards the index: a line with fewer than ten fields is skipped.
      if (fields.size() > 9 && toSlashes(fields[9]) == toSlashes(folder)) linked = true;
    }
    if (linked) return false;
    f.appendText(modelRecordLine(range, name, folder, ja));
    return true;
  });
  if (recorded.failed) return failed(recorded.error);

  // The region export.
  model_strata.clear();
  PointExportResult exported;
  // The region export runs only when Check4 is checked; its strata and boring data type are kept
  // for the strata file written below.
  if (Check4->isChecked()) {
    PointExportInput in;
    in.modelFolder = folder;
    in.range = range;
    in.pointFile = pointPath;
    in.table = &table;
    in.declination = [](double lat, double lon, QString* why) { return modFunction::GetDeclination(lat, lon, why); };
    exported = exportPoints(in);
    model_strata = exported.strata;
    boring_data_type() = exported.boringDataType;
    if (!exported.error.isEmpty()) return failed(exported.error);
  }
  // Copied afresh from the frame that checkModelInput measured.
  if (!copyRange(frame)) return;
  const QString image = joinPath(modelChisouMen(folder), name + QStringLiteral(".bmp"));
  bool saveImageNow = true;
  // Only in Japanese is the user asked; in English an existing image is overwritten.
  if (fileExists(image) && ja)
    saveImageNow = prompter().message(QStringLiteral("同名の地図画像ファイル[") + name +
                                          QStringLiteral(".bmp]があります。上書きしてよろしいですか？"),
                                      QString(), MsgButtons::OkCancel) == MsgAnswer::Ok;
  if (saveImageNow && !saveImage(Picture7, image, QStringLiteral("BMP"), -1, &error)) return failed(error);
  if (!writeZahyo(folder, range, dem, st.datum_flag == 1, &error)) return failed(error);
  if (!writeModelFrame(folder, Text15->text(), &error)) return failed(error);
  if (!writeModelSouzyo(folder, st.data_folder, model_strata, ja, &error)) return failed(error);

  // Strata left out of the stratum files are listed, plus a count of rows beyond 100 stratum
  // names.
  if (!exported.refusedStrata.isEmpty() || exported.strataOverCapacity > 0) {
    QString msg = tr2(ja, "次の地層は地層ファイルに書き出していません: ", "These strata were not written to stratum files: ") +
                  exported.refusedStrata.join(QStringLiteral(", "));
    if (exported.strataOverCapacity > 0)
      msg += tr2(ja, "\n地層名が100を超えた分の %1 行", "\n%1 rows beyond 100 stratum names").arg(exported.strataOverCapacity);
    prompter().message(msg, QString(), MsgButtons::Ok, MsgIcon::Warning);
  }
  // At most the first 20 unreadable lines are shown.
  if (!exported.undecodable.isEmpty())
    prompter().message(tr2(ja, "次の行は文字として読めないため書き出していません:\n",
                           "These lines are not text and were not exported:\n") +
                           exported.undecodable.mid(0, 20).join(QLatin1Char('\n')),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);

  // The modeller: one argument, the model folder, a comma and the flag.
  QString why;
  // One argument, built from the folder and Check11, run with the program folder as working
  // folder; a null process means it could not start, and why holds the reason.
  auto process = startProgram(modeller, {converterArgument(folder, Check11->isChecked())}, programFolder(), &why);
  if (!process) {
    prompter().message(tr2(ja, "3Dモデル作成プログラムを起動できません: ", "The 3D modeller cannot be started: ") +
                           modeller + QStringLiteral("\n") + why,
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  Label16->clear();
  showModelWait();
  // The wait looks at this model's folder: a name typed or read by the chooser meanwhile
  // belongs to the next model.
  model_wait.resultPath = [result] { return result; };
  model_wait.start(model_result_time, std::move(process));
}

// ---- the wait ----------------------------------------------------------------------------

void frm_main::Timer4_Timer() { model_wait.Timer4_Timer(); }

// Does nothing without a running wait; otherwise cancels it, hides the wait panel and tells the
// user.
void frm_main::Command49_Click() {
  if (!model_wait.running()) return;
  model_wait.cancel();
  Frame11->hide();
  tell(japanese(), "3Dモデル作成の待ちを中止しました。", "Waiting for the 3D modeller was stopped.");
}

// Hides the wait panel for every outcome. Done redraws the map and hides the 3D panel and the zoom
// frame; Failed and TimedOut only report; Waiting is ignored.
void frm_main::modelWaitEnded(WaitTick how) {
  const bool ja = japanese();
  Frame11->hide();
  switch (how) {
    case WaitTick::Done:
      tell(ja, "３Ｄモデルが作成されました。", "The 3Dmodel was made.");
      Gamen_out();
      Picture1->Refresh();
      Solidum3D->hide();
      kakudai.visible = false;
      Picture1->update();
      break;
    case WaitTick::Failed:
      prompter().message(tr2(ja, "3Dモデル作成プログラムが結果を出さずに終了しました（%1）。",
                              "The 3D modeller ended without a result (%1).")
                             .arg(model_wait.failure()),
                         QString(), MsgButtons::Ok, MsgIcon::Warning);
      break;
    case WaitTick::TimedOut:
      // tickLimit/120 gives minutes at two ticks a second: a limit of 3600 ticks reads as 30
      // minutes.
      prompter().message(tr2(ja,
                              "3Dモデル作成プログラムが %1 分たっても終わらないため、待つのをやめました。"
                              "プログラムは止めていません。終われば結果はモデルフォルダに残ります。",
                              "The 3D modeller has not finished after %1 minutes; the wait was stopped. The modeller "
                              "was not stopped: when it ends, its result is in the model folder.")
                             .arg(model_wait.tickLimit / 120),
                         QString(), MsgButtons::Ok, MsgIcon::Warning);
      break;
    case WaitTick::Waiting:
      break;
  }
}

// ---- the existing-model chooser ----------------------------------------------------------

void frm_main::Command3_Click() {
  // Opens the existing-model chooser at the 3D panel's drive and folder.
  Frame1->show();
  Frame1->raise();
  Drive1->setDrive(Drive9->drive());
  Dir1->setPath(Dir9->path());
}

namespace {
// A model folder's range file; a folder made where letter case does not count may spell
// either name otherwise (the map's model drawing finds them so too).
QString zahyoFileOf(const QString& modelFolder) {
  // Both names are looked up without regard to case, one level at a time.
  return findCaseInsensitive(findCaseInsensitive(modelFolder, QStringLiteral("chisou_men")), QStringLiteral("zahyo.dat"));
}
}  // namespace

// Reads a model's zahyo.dat back into the corner fields, draws its frame and sets the model name
// and folder from the path; without the file, or if it cannot be read, nothing changes.
void frm_main::readModelFolder(const QString& path) {
  const QString zahyo = zahyoFileOf(path);
  if (!fileExists(zahyo)) return;
  const auto lines = readLines(zahyo);
  if (!lines) return;
  // One-based line lookup; a line past the end of the file gives empty text.
  auto line = [&](int n) { return n <= lines->size() ? lines->at(n - 1) : QString(); };
  const int rowOf[4] = {1, 0, 3, 2};  // W, N, E, S
  for (int k = 0; k < 4; ++k) {
    const int row = rowOf[k];
    G_do[row]->setText(line(9 + 3 * k));
    G_fun[row]->setText(line(10 + 3 * k));
    G_byo[row]->setText(line(11 + 3 * k));
  }
  placeRangeFrame();
  kakudai.visible = false;
  Picture1->update();
  const QString p = toSlashes(path);
  const qsizetype cut = p.lastIndexOf(QLatin1Char('/'));
  // The last path part is the model name and the rest its folder: "D:/models/alpha" gives alpha
  // and D:/models. A path with no slash is all name; one whose only slash leads leaves Dir9 as it
  // is.
  Text11->setText(cut < 0 ? p : p.mid(cut + 1));
  if (cut > 0) Dir9->setPath(p.left(cut));
}

void frm_main::Command51_Click() { readModelFolder(Dir1->path()); }

// Only a folder holding a range file is loaded, in red, so moving through other folders leaves the
// fields as they are.
void frm_main::Dir1_Change() {
  if (!fileExists(zahyoFileOf(Dir1->path()))) return;
  markers.Shape8.color = QColor(255, 0, 0);
  readModelFolder(Dir1->path());
}

void frm_main::Command52_Click() { Frame1->hide(); }

// A drive is a folder chosen by the user; a stored text that is no folder moves nothing.
void frm_main::Drive1_Change() {
  if (QFileInfo(Drive1->drive()).isDir()) Dir1->setPath(Drive1->drive());
}
void frm_main::Drive9_Change() {
  if (QFileInfo(Drive9->drive()).isDir()) Dir9->setPath(Drive9->drive());
}

}  // namespace vantrel
