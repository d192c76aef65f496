// The basic-settings panel Frame2, the basic-frame panel kihon_waku and settei.ini: Save
// writes the 27 lines, Cancel and the activation read them back.
#include "shell/frm_main.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "platform/caption_fit.h"
#include "platform/prompter.h"
#include "platform/twips.h"
#include "state/basic_settings.h"
#include "state/program_state.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace vantrel {

namespace {

QGroupBox* group(QWidget* parent, const QString& name, const QString& caption, double l, double t, double w, double h) {
  auto* g = new QGroupBox(caption, parent);
  g->setObjectName(name);
  placeTwips(g, l, t, w, h);
  return g;
}

template <typename W>
W* control(QWidget* parent, const QString& name, double l, double t, double w, double h) {
  auto* c = new W(parent);
  c->setObjectName(name);
  placeTwips(c, l, t, w, h);
  return c;
}

QLabel* label(QWidget* parent, const QString& text, double l, double t, double w, double h) {
  auto* c = new QLabel(text, parent);
  placeTwips(c, l, t, w, h);
  return c;
}

QRadioButton* option(QWidget* parent, const QString& name, const QString& caption, double l, double t, double w) {
  auto* c = new QRadioButton(caption, parent);
  c->setObjectName(name);
  placeTwips(c, l, t, w, 300);
  return c;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, double l, double t, double w,
                    double h) {
  auto* c = new QPushButton(caption, parent);
  c->setObjectName(name);
  placeTwips(c, l, t, w, h);
  return c;
}

// An option button takes a value as set by code: True selects it (and clears the others of
// its group), False clears it alone.
void setOption(QRadioButton* b, bool on) {
  if (on) {
    b->setChecked(true);
  } else if (b->isChecked()) {
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
  }
}

QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

void frm_main::buildSettingsPanel() {
  Frame2 = group(central, QStringLiteral("Frame2"), QStringLiteral("基本設定"), 240, 9120, 10215, 7815);
  Command24 = button(Frame2, QStringLiteral("Command24"), QStringLiteral("基本枠の設定"), 240, 300, 2400, 375);

  Frame17 = group(Frame2, QStringLiteral("Frame17"), QStringLiteral("地点登録ファイル設定"), 240, 780, 4080, 5100);
  File11 = control<FileList>(Frame17, QStringLiteral("File11"), 120, 300, 3840, 2880);
  File11->setSelectionMode(QAbstractItemView::SingleSelection);
  File11->setPattern(QStringLiteral("*.csv"));
  Text4 = control<QLineEdit>(Frame17, QStringLiteral("Text4"), 120, 3300, 2280, 330);
  Command44 = button(Frame17, QStringLiteral("Command44"), QStringLiteral("新規ファイル作成"), 2460, 3285, 1500, 375);
  Command45 = button(Frame17, QStringLiteral("Command45"), QStringLiteral("ファイル削除"), 2460, 3780, 1500, 375);
  Label30 = label(Frame17, QStringLiteral("地点登録ファイルは地形図フォルダ内のchisou_menフォルダの中に作成されます。"), 120,
                  4260, 3840, 720);
  Label30->setObjectName(QStringLiteral("Label30"));
  Label30->setWordWrap(true);

  Frame15 = group(Frame2, QStringLiteral("Frame15"), QStringLiteral("測地系設定"), 4440, 300, 5295, 840);
  Option7 = option(Frame15, QStringLiteral("Option7"), QStringLiteral("世界測地系"), 120, 360, 2400);
  Option6 = option(Frame15, QStringLiteral("Option6"), QStringLiteral("旧日本測地系"), 2640, 360, 2400);
  Option6->setEnabled(false);
  Option7->setChecked(true);
  // Our own note: the GIS export and QGIS name this datum JGD2000.
  addLanguageHook([this](const QString& language) {
    Option7->setToolTip(language == QLatin1String("Japanese")
                            ? QStringLiteral("世界測地系 JGD2000 (EPSG:4612)。GISへの書き出しではこの名前です。地図上の位置では "
                                             "WGS-84 と同じです (違いは1m未満)。")
                            : QStringLiteral("JGD2000 (EPSG:4612), as the GIS export names it. For positions on a map it is "
                                             "the same as WGS-84 (they differ by less than a metre)."));
  });

  Frame8 = group(Frame2, QStringLiteral("Frame8"), QStringLiteral("地形図フォルダの選択"), 4440, 1200, 5295, 2760);
  Drive6 = control<DriveList>(Frame8, QStringLiteral("Drive6"), 120, 300, 5055, 330);
  Dir10 = control<FolderList>(Frame8, QStringLiteral("Dir10"), 120, 690, 5055, 1620);
  Option5[0] = option(Frame8, QStringLiteral("Option5(0)"), QStringLiteral("map"), 120, 2370, 1800);
  Option5[1] = option(Frame8, QStringLiteral("Option5(1)"), QStringLiteral("map50000"), 2040, 2370, 1800);
  Option5[0]->setChecked(true);

  Frame7 = group(Frame2, QStringLiteral("Frame7"), QStringLiteral("記録地点番号の設定"), 4440, 4020, 5295, 1440);
  Option4[0] = option(Frame7, QStringLiteral("Option4(0)"), QStringLiteral("入力年月日毎"), 120, 300, 4800);
  Option4[1] = option(Frame7, QStringLiteral("Option4(1)"), QStringLiteral("標準メッシュ（３次メッシュ）"), 120, 660, 4800);
  Option4[2] = option(Frame7, QStringLiteral("Option4(2)"), QStringLiteral("手入力"), 120, 1020, 4800);
  Option4[0]->setChecked(true);

  Frame3 = group(Frame2, QStringLiteral("Frame3"), QStringLiteral("GPS Setting"), 4440, 5520, 5295, 1335);
  label(Frame3, QStringLiteral("COM NO"), 120, 420, 1020, 255);
  Combo4 = control<QComboBox>(Frame3, QStringLiteral("Combo4"), 1140, 360, 1200, 330);
  Combo4->setEditable(true);
  Combo4->setEditText(QStringLiteral("04"));
  label(Frame3, QStringLiteral("Port Speed"), 2460, 420, 1140, 255);
  Combo5 = control<QComboBox>(Frame3, QStringLiteral("Combo5"), 3600, 360, 1560, 330);
  Combo5->setEditable(true);
  Combo5->addItems({QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")});
  Combo5->setEditText(QStringLiteral("9600"));

  Command10 = button(Frame2, QStringLiteral("Command10"), QStringLiteral("保存"), 6960, 7080, 1440, 450);
  Command11 = button(Frame2, QStringLiteral("Command11"), QStringLiteral("中止"), 8520, 7080, 1440, 450);

  // Kept and stored like the others, never shown: the data folder follows the map folder.
  Frame13 = group(Frame2, QStringLiteral("Frame13"), QStringLiteral("地点登録ファイル保存先親フォルダの設定"), 240, 6000,
                  3000, 1500);
  Drive4 = control<DriveList>(Frame13, QStringLiteral("Drive4"), 120, 300, 2760, 330);
  Dir4 = control<FolderList>(Frame13, QStringLiteral("Dir4"), 120, 660, 2760, 720);
  Frame13->hide();
  Frame9 = group(Frame2, QStringLiteral("Frame9"), QStringLiteral("表示番号の選択"), 3360, 6000, 3000, 960);
  Option8 = option(Frame9, QStringLiteral("Option8"), QStringLiteral("登録番号"), 120, 300, 2700);
  Option9 = option(Frame9, QStringLiteral("Option9"), QStringLiteral("走向傾斜計測番号"), 120, 600, 2700);
  Option8->setChecked(true);
  Frame9->hide();
  Frame2->hide();

  // The data-folder list starts at the program folder (as the settings do while none are
  // saved), never at the folder the program was started from.
  Dir4->setPath(programFolder());

  connect(Command10, &QPushButton::clicked, this, &frm_main::Command10_Click);
  connect(Command11, &QPushButton::clicked, this, &frm_main::Command11_Click);
  connect(Command24, &QPushButton::clicked, this, &frm_main::Command24_Click);
  connect(Command44, &QPushButton::clicked, this, &frm_main::Command44_Click);
  connect(Command45, &QPushButton::clicked, this, &frm_main::Command45_Click);
  connect(Drive6, &DriveList::changed, this, &frm_main::Drive6_Change);
  connect(Dir10, &FolderList::changed, this, &frm_main::Dir10_Change);
  connect(Drive4, &DriveList::changed, this, &frm_main::Drive4_Change);
  connect(Dir4, &FolderList::changed, this, &frm_main::Dir4_Change);
  makeDraggable(Frame2);
  makeDraggable(Frame3);
}

void frm_main::buildKihonWaku() {
  kihon_waku = group(central, QStringLiteral("kihon_waku"), QStringLiteral("基本枠の設定"), 6600, 960, 8655, 5775);
  Frame18 = group(kihon_waku, QStringLiteral("Frame18"), QStringLiteral("切り取り図設定"), 120, 240, 4200, 2640);
  label(Frame18, QStringLiteral("中心より切り取り範囲"), 120, 300, 3960, 255);
  label(Frame18, QStringLiteral("X(m)"), 120, 600, 480, 255);
  Text5 = control<QLineEdit>(Frame18, QStringLiteral("Text5"), 600, 570, 1200, 315);
  label(Frame18, QStringLiteral("Y(m)"), 2040, 600, 480, 255);
  Text6 = control<QLineEdit>(Frame18, QStringLiteral("Text6"), 2520, 570, 1200, 315);
  label(Frame18, QStringLiteral("距離標尺長さ,区切り(m)"), 120, 1020, 3960, 255);
  Text7 = control<QLineEdit>(Frame18, QStringLiteral("Text7"), 600, 1290, 1200, 315);
  Text8 = control<QLineEdit>(Frame18, QStringLiteral("Text8"), 2520, 1290, 1200, 315);
  label(Frame18, QStringLiteral("画像大きさ"), 120, 1740, 3960, 255);
  Text9 = control<QLineEdit>(Frame18, QStringLiteral("Text9"), 600, 2010, 1200, 315);
  label(Frame18, QStringLiteral("×"), 2040, 2040, 480, 255);
  Text10 = control<QLineEdit>(Frame18, QStringLiteral("Text10"), 2520, 2010, 1200, 315);
  Text5->setText(QStringLiteral("1000"));
  Text6->setText(QStringLiteral("1000"));
  Text7->setText(QStringLiteral("500"));
  Text8->setText(QStringLiteral("100"));
  Text9->setText(QStringLiteral("6000"));
  Text10->setText(QStringLiteral("6000"));

  Frame14 = group(kihon_waku, QStringLiteral("Frame14"), QStringLiteral("エクセル自動書き込みセル設定"), 4440, 240, 4080,
                  2640);
  const char* cellLabels[] = {"sheet名", "地図名", "緯度", "経度", "観測点番号"};
  for (int i = 0; i < 5; ++i) {
    label(Frame14, QString::fromUtf8(cellLabels[i]), 120, 300 + 390 * i, 1500, 255);
    Text3[static_cast<size_t>(i)] =
        control<QLineEdit>(Frame14, QStringLiteral("Text3(%1)").arg(i), 1680, 270 + 390 * i, 1200, 315);
  }
  Text3[0]->setText(QStringLiteral("sheet1"));
  fitPanelCaption(label(Frame14, QStringLiteral("記入例例：Ｂ４"), 2940, 690, 1080, 255));  // beside the boxes
  label(Frame14, QStringLiteral("基本ファイルがエクセルの場合のみ有効"), 120, 2280, 3840, 255);

  Frame12 = group(kihon_waku, QStringLiteral("Frame12"), QStringLiteral("入力基本枠ファイルの設定"), 120, 2940, 8400, 2220);
  Drive3 = control<DriveList>(Frame12, QStringLiteral("Drive3"), 120, 300, 4000, 330);
  Dir3 = control<FolderList>(Frame12, QStringLiteral("Dir3"), 120, 690, 4000, 1410);
  File4 = control<FileList>(Frame12, QStringLiteral("File4"), 4260, 300, 4020, 1800);
  Command20 = button(kihon_waku, QStringLiteral("Command20"), QStringLiteral("閉じる"), 7080, 5220, 1440, 435);
  kihon_waku->hide();

  connect(Command20, &QPushButton::clicked, this, &frm_main::Command20_Click);
  connect(Drive3, &DriveList::changed, this, &frm_main::Drive3_Change);
  connect(Dir3, &FolderList::changed, this, &frm_main::Dir3_Change);
  makeDraggable(kihon_waku);
  offerFieldSheetTemplate();
}

void frm_main::Command10_Click() {
  ProgramState& st = programState();
  const bool jp = st.japanese();
  // A file that is there but cannot be read may hold settings of the user's: never replaced.
  if (const QString fault = basicSettingsReadFault(programFile(QStringLiteral("settei.ini")), !jp); !fault.isEmpty()) {
    prompter().message(jp ? QStringLiteral("基本設定のファイルを読めないため、保存しません (ファイルの設定を失わないためです):\n%1\n"
                                           "読めるようにしてから Vantrel を起動し直して下さい。")
                                .arg(fault)
                          : QStringLiteral("The basic settings are not saved, as their file cannot be read and would be "
                                           "replaced with every setting it holds:\n%1\nMake it readable and start Vantrel "
                                           "again.")
                                .arg(fault),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // 1.
  if (File11->fileName().isEmpty()) {
    if (jp) prompter().message(QStringLiteral("地点登録ファイルは必ず選択して下さい。"));
    if (st.english()) prompter().message(QStringLiteral("Please Select Basic Frame File"));
    return;
  }
  // 7 first: the image width follows the proportions of the cut-out range. The division
  // must be defined before anything is written, so a bad value leaves the old file whole.
  const double x = val(Text5->text()), y = val(Text6->text());
  const double w = val(Text9->text()), h = val(Text10->text());
  QString newWidth = Text9->text();
  if (y == 0 || h == 0) {
    prompter().message(jp ? QStringLiteral("切り取り範囲 Y(m) と画像の高さには 0 以外の数値を入力して下さい。")
                          : QStringLiteral("The cut-out range Y(m) and the image height must be numbers other than 0."),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  if (x / y != w / h) {
    const double width = std::round(h * x / y);
    if (!std::isfinite(width) || std::fabs(width) > 2147483647.0) {
      prompter().message(jp ? QStringLiteral("画像の大きさが大きすぎます。切り取り範囲と画像の大きさを確かめて下さい。")
                            : QStringLiteral("The image size is too large. Please check the cut-out range and image size."),
                         QString(), MsgButtons::Ok, MsgIcon::Warning);
      return;
    }
    newWidth = formatMask(width, QStringLiteral("#######0"));
  }

  const QStringList selected = File11->selectedNames();
  // settei.ini is code page 932: a folder or file name it cannot hold would come back as
  // another name (a "?" in place of each such character) and be lost at the next start.
  for (const QString& name : QStringList{Dir3->path(), File4->fileName(), Dir4->path(), Dir10->path()} + selected) {
    if (fromCp932(toCp932(name)) == name) continue;
    prompter().message(jp ? QStringLiteral("次の名前は設定ファイルに保存できない文字を含んでいます。別のフォルダかファイルを選んで下さい:\n%1")
                                .arg(QDir::toNativeSeparators(name))
                          : QStringLiteral("This name holds characters the settings file cannot store. Please choose "
                                           "another folder or file:\n%1")
                                .arg(QDir::toNativeSeparators(name)),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // Line 18 parts the point-file names at commas and reads them trimmed.
  const QStringList onLine18 = selected.isEmpty() ? QStringList{File11->fileName()} : selected;
  for (const QString& name : onLine18) {
    if (pointFileNameFits(name, onLine18.size() == 1)) continue;
    prompter().message(jp ? QStringLiteral("次の地点登録ファイルの名前は設定ファイルに保存できません(コンマ・改行・前後の空白を含む)。"
                                           "名前を変えて下さい:\n%1")
                                .arg(name)
                          : QStringLiteral("This point file's name cannot be stored in the settings file (it holds a comma, "
                                           "a line end or blanks at an end). Please rename it:\n%1")
                                .arg(name),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  QStringList lines;
  lines << Dir3->path() << File4->fileName() << Dir4->path() << Combo4->currentText() << Combo5->currentText();
  lines << boolText(Option4[0]->isChecked()) << boolText(Option4[1]->isChecked()) << boolText(Option4[2]->isChecked());
  lines << boolText(Option5[0]->isChecked()) << boolText(Option5[1]->isChecked());
  for (QLineEdit* t : Text3) lines << t->text();
  lines << boolText(Option6->isChecked()) << boolText(Option7->isChecked());
  lines << (selected.isEmpty() ? File11->fileName() : selected.join(QLatin1Char(',')));
  lines << Text5->text() << Text6->text() << Text7->text() << Text8->text();
  lines << newWidth << Text10->text();
  lines << Dir10->path() << boolText(Option8->isChecked()) << boolText(Option9->isChecked());
  // A text the file cannot hold is said before anything is written: the old file stays.
  if (const int n = basicSettingsUnfitLine(lines)) {
    const QString v = lines[n - 1];
    prompter().message(jp ? QStringLiteral("改行を含む値は設定ファイルに保存できません(%1 行目):\n%2").arg(n).arg(v)
                          : QStringLiteral("A value holding a line end cannot be stored in the settings file (line %1):\n%2").arg(n).arg(v),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  for (const QString& v : lines) {
    if (const QString unfit = cp932Unfit(v); !unfit.isEmpty()) {
      prompter().message(cp932Refusal(v, unfit, !jp), QString(), MsgButtons::Ok, MsgIcon::Warning);
      return;
    }
  }

  const QString mapFolderBefore = mapFolder();
  QString error;
  if (!writeLines(programFile(QStringLiteral("settei.ini")), basicSettingsLines(lines), &error)) {
    prompter().message((jp ? QStringLiteral("settei.ini を保存できませんでした。") : QStringLiteral("settei.ini could not be saved. ")) +
                           error,
                       QString(), MsgButtons::Ok, MsgIcon::Critical);
    return;
  }
  // The folders just saved are the ones chosen in the panel, which exist.
  missingDataFolder_.clear();
  missingMapFolder_.clear();
  toldMissing_.clear();
  // A sheet remembered from another map folder is not looked for in this one.
  if (Dir10->path() != mapFolderBefore) unopenedSheet_.clear();
  // 3 to 7: what the written lines mean for the program.
  st.datum_flag = Option7->isChecked() ? 1 : 0;
  selected_point_file_count = static_cast<int>(selected.isEmpty() ? 1 : selected.size());
  st.point_file = File11->fileName();
  Text9->setText(newWidth);
  // 9.
  Label11->setPath(Dir4->path());
  // 10.
  zumei_read();
  // 11.
  makeFolders(findCaseInsensitive(Dir4->path(), QStringLiteral("chisou_men")));
  makeFolders(joinPath(Dir4->path(), QStringLiteral("data")));
  // 12, 13, 14.
  Frame2->hide();
  fillSheetLists();
  st.data_folder = Dir4->path();
  // Every program-wide path is current at once: the windows read them, not settei.ini.
  st.map_folder = mapFolder();
  st.point_file_path = findCaseInsensitive(dataFolder(), QStringLiteral("chisou_men")) + QLatin1Char('/') + File11->fileName();
  // 15.
  loadSouzyoLines();
  // 16, 17.
  zahyo_r2();
  redraw_mode = 0;
  if (!st.data_folder.isEmpty()) {
    if (mapHooks.capture_initial_scale) mapHooks.capture_initial_scale();
    if (!st.current_sheet.isEmpty()) setList2Text(st.current_sheet);
  }
}

void frm_main::Command11_Click() {
  if (fileExists(programFile(QStringLiteral("settei.ini")))) readSettings();
  Frame2->hide();
}

void frm_main::menu_settei_Click() {
  if (!fileExists(programFile(QStringLiteral("settei.ini")))) {
    Dir4->setPath(programFolder());
    // A chisou_men that does not exist leaves the list empty.
    if (!File11->setPath(findCaseInsensitive(programFolder(), QStringLiteral("chisou_men")))) File11->clear();
  } else {
    // Point files made since by other windows (a copy to another surface, a card import
    // into a new file, the boring window's new file) are offered; the files chosen stay chosen.
    File11->relist();
  }
  placeTwips(Frame2, 240, 240, pxToTwips(Frame2->width()), pxToTwips(Frame2->height()));
  Frame2->show();
  Frame2->raise();
}

void frm_main::offerFieldSheetTemplate() {
  // The template shipped with the program is offered while none is chosen: "入力シート登録"
  // then works from the first day. Its cells B3 to B6 take the map name, latitude, longitude
  // and point number; the cell boxes say so unless the user filled them.
  if (!File4->fileName().isEmpty()) return;
  const QString shipped = shippedFile(QStringLiteral("field_sheet/field_sheet.xls"));
  if (!QFileInfo(shipped).isFile()) return;
  const QString folder = QFileInfo(shipped).absolutePath();
  Drive3->setDriveText(folder);
  Dir3->setPath(folder);
  if (!File4->selectName(QFileInfo(shipped).fileName())) return;
  bool cellsEmpty = true;
  for (int i = 1; i <= 4; ++i) cellsEmpty = cellsEmpty && Text3[static_cast<size_t>(i)]->text().isEmpty();
  if (!cellsEmpty) return;
  const char* cells[] = {"B3", "B4", "B5", "B6"};
  for (int i = 1; i <= 4; ++i) Text3[static_cast<size_t>(i)]->setText(QString::fromLatin1(cells[i - 1]));
}

bool frm_main::readSettings() {
  ProgramState& st = programState();
  const std::optional<BasicSettings> read = readBasicSettings();
  if (!read) return false;
  const BasicSettings& s = *read;

  // 3. Lines 1 to 5.
  const QString l1 = s.at(1);
  Drive3->setDriveText(l1);
  Dir3->setPath(l1);
  File4->setFileName(s.at(2));
  // The data folder follows the map folder (line 25): taken first, the point-file list
  // is pointed at it once and line 18's choice is not lost when line 25 moves it.
  const QString l3 = s.dataFolder();
  Drive4->setDriveText(l3);
  Dir4->setPath(l3);
  Label11->setPath(l3);
  // A stored folder that is not there (an unplugged card, a name the code page could not
  // keep) is kept as stored and said once; the folder lists keep their own folder, which
  // must not stand in for it.
  missingDataFolder_ = !l3.isEmpty() && !QFileInfo(l3).isDir() ? l3 : QString();
  missingMapFolder_.clear();
  Combo4->setEditText(s.at(4));
  Combo5->setEditText(s.at(5));

  auto finish = [&] {
    // A template folder the user stored stays in view, with or without a file chosen in it.
    if (l1.isEmpty() || !QFileInfo(l1).isDir()) offerFieldSheetTemplate();
    st.map_folder = mapFolder();
    st.point_file_path = findCaseInsensitive(dataFolder(), QStringLiteral("chisou_men")) + QLatin1Char('/') + File11->fileName();
    tellMissingFolders();
    return true;
  };
  // 4, 5. Lines 6 to 17; a value that is no option value is skipped.
  QRadioButton* const options[] = {Option4[0], Option4[1], Option4[2], Option5[0], Option5[1]};
  for (int n = 6; n <= 10; ++n) {
    if (!s.has(n)) return finish();
    if (auto v = s.option(n)) setOption(options[n - 6], *v);
  }
  for (int n = 11; n <= 15; ++n) {
    if (!s.has(n)) return finish();
    Text3[static_cast<size_t>(n - 11)]->setText(s.at(n));
  }
  if (auto d = s.datumFlag()) st.datum_flag = *d;
  if (!s.has(16)) return finish();
  if (auto v = s.option(16)) setOption(Option6, *v);
  if (!s.has(17)) return finish();
  if (auto v = s.option(17)) setOption(Option7, *v);
  // 6. The point-file list shows the data folder's chisou_men; nothing is made on a folder
  // that is not there.
  const QString chisou = findCaseInsensitive(Dir4->path(), QStringLiteral("chisou_men"));
  if (missingDataFolder_.isEmpty()) makeFolders(chisou);
  const bool listed = missingDataFolder_.isEmpty() && File11->setPath(chisou);
  if (!listed) File11->clear();
  // 7. Line 18, whole.
  if (!s.has(18)) return finish();
  if (listed) {
    // The file on disk is the one used, whatever the case of the stored name.
    st.point_file = s.pointFilesOnDisk(chisou);
    selected_point_file_count = 0;
    // The line names the files in use, separated by commas: a file is taken when its name
    // is one of them (as the file system ignores case on the cards), not when it is only a
    // part of one ("survey.csv" in "old_survey.csv"). Of two files whose names differ only
    // in case (ab.csv and AB.CSV) the one spelt as stored is taken, the same one
    // pointFilesOnDisk names; the twins are told once.
    const QStringList names = File11->names();
    // A file whose own name holds a comma is named by the whole line, as Save writes it.
    const QStringList used =
        names.contains(st.point_file) ? QStringList{st.point_file} : st.point_file.split(QLatin1Char(','));
    QStringList twins;
    for (const QString& w : s.pointFileNames()) {
      QStringList same;
      for (const QString& n : names)
        if (n.compare(w, Qt::CaseInsensitive) == 0) same << n;
      if (same.size() > 1) twins << same.join(QStringLiteral(" / "));
    }
    File11->clearSelection();
    for (int i = 0; i < names.size(); ++i) {
      // Beside the others: each of several files in use stays chosen, and a save keeps them.
      if (used.contains(names[i]) && File11->addToSelection(names[i])) ++selected_point_file_count;
    }
    tellPointFileTwins(twins, used);
  }
  // 8.
  QLineEdit* const sizes[] = {Text5, Text6, Text7, Text8, Text9, Text10};
  for (int n = 19; n <= 24; ++n) {
    if (!s.has(n)) return finish();
    sizes[n - 19]->setText(s.at(n));
  }
  if (!s.has(25)) return finish();
  const QString l25 = s.at(25);
  Dir10->setPath(l25);
  if (!l25.isEmpty() && !QFileInfo(l25).isDir()) missingMapFolder_ = l25;
  Drive6->setDriveText(l25);
  for (int n = 26; n <= 27; ++n) {
    if (!s.has(n)) return finish();
    if (auto v = s.option(n)) setOption(n == 26 ? Option8 : Option9, *v);
  }
  // 9.
  return finish();
}

void frm_main::tellPointFileTwins(const QStringList& twins, const QStringList& used) {
  const QString key = twins.join(QLatin1Char('\n'));
  if (key == toldPointTwins_) return;
  toldPointTwins_ = key;
  if (twins.isEmpty()) return;
  const QString list = messageList(twins, !japanese()), taken = used.join(QLatin1Char(','));
  prompter().message(japanese() ? QStringLiteral("chisou_men に名前の大文字・小文字だけが異なる地点登録ファイルがあります:\n%1\n"
                                                 "基本設定と同じ綴りの %2 を使います。他のファイルは読み書きしません。")
                                      .arg(list, taken)
                                : QStringLiteral("chisou_men holds point files whose names differ only in letter case:\n%1\n"
                                                 "%2, spelt as in the basic settings, is used; the others are neither read "
                                                 "nor written.")
                                      .arg(list, taken),
                     QString(), MsgButtons::Ok, MsgIcon::Warning);
}

bool frm_main::tellUnreadableSettings() {
  const QString path = programFile(QStringLiteral("settei.ini"));
  const QString fault = basicSettingsReadFault(path, !japanese());
  if (fault.isEmpty()) return false;
  if (fault == toldSettings_) return true;
  toldSettings_ = fault;
  const QString shown = QDir::toNativeSeparators(path);
  prompter().message(japanese() ? QStringLiteral("基本設定を読み込めないため、適用しませんでした:\n%1\n"
                                                 "ファイルはそのままにし、上書きしません。読めるファイルにするか (例: chmod 600 %2)、"
                                                 "別の場所に移して設定し直してから、Vantrel を起動し直して下さい。")
                                      .arg(fault, shown)
                                : QStringLiteral("The basic settings could not be read, so they were not applied:\n%1\n"
                                                 "The file is left as it is; nothing is written over it. Make it a file you "
                                                 "can read (for example: chmod 600 %2), or move it away to set Vantrel up "
                                                 "afresh, and start Vantrel again.")
                                      .arg(fault, shown),
                     QString(), MsgButtons::Ok, MsgIcon::Warning);
  return true;
}

void frm_main::tellUnsavableSettings() {
  const QString path = programFile(QStringLiteral("settei.ini"));
  QString why;
  if (mayReplaceFile(path, &why)) return;
  const QString shown = QDir::toNativeSeparators(path);
  const QString key = shown + QLatin1Char('\n') + why;
  if (key == toldSettings_) return;
  toldSettings_ = key;
  prompter().message(japanese() ? QStringLiteral("基本設定を保存できません: %1 (%2)\n"
                                                 "今の設定のまま使いますが、基本設定で変えても保存されません。変えるには、ファイルと"
                                                 "そのフォルダを書き込めるようにして下さい (例: chmod u+w %1)。")
                                      .arg(shown, why)
                                : QStringLiteral("The basic settings cannot be saved: %1 (%2)\n"
                                                 "They are used as they are, but a change made in the basic settings would not "
                                                 "be kept. To change them, make the file and its folder writable (for example: "
                                                 "chmod u+w %1).")
                                      .arg(shown, why),
                     QString(), MsgButtons::Ok, MsgIcon::Warning);
}

QString frm_main::dataFolder() const { return missingDataFolder_.isEmpty() ? Dir4->path() : missingDataFolder_; }

void frm_main::tellMissingFolders() {
  QStringList missing;
  for (const QString& f : {missingDataFolder_, missingMapFolder_})
    if (!f.isEmpty() && !missing.contains(QDir::toNativeSeparators(f))) missing << QDir::toNativeSeparators(f);
  const QString key = missing.join(QLatin1Char('\n'));
  if (key == toldMissing_) return;
  toldMissing_ = key;
  if (missing.isEmpty()) return;
  prompter().message(japanese() ? QStringLiteral("基本設定のフォルダが見つかりません:\n%1\nカードが差し込まれているか確かめるか、基本設定でフォルダを選び直して下さい。")
                                      .arg(key)
                                : QStringLiteral("The folder of the basic settings cannot be found:\n%1\nCheck that the card "
                                                 "is in place, or choose the folder again in the basic settings.")
                                      .arg(key),
                     QString(), MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace vantrel
