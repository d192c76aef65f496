// The clinometer window itself: its controls, opening, language, pages and closing.
#include "devices/tiltrak_read2.h"

#include "core/basic_number.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "devices/record_folder.h"
#include "devices/record_table.h"
#include "platform/twips.h"
#include "points/point_panel.h"
#include "state/basic_settings.h"
#include "state/bilingual.h"
#include "state/program_language.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QStyle>
#include <QMouseEvent>

namespace vantrel {
namespace {

QLabel* label(QWidget* parent, const QString& text, double l, double t, double w, double h) {
  auto* x = new QLabel(text, parent);
  placeTwips(x, l, t, w, h);
  return x;
}

QPushButton* button(QWidget* parent, const QString& text, double l, double t, double w, double h) {
  auto* x = new QPushButton(text, parent);
  placeTwips(x, l, t, w, h);
  return x;
}

QLineEdit* textBox(QWidget* parent, const QString& text, double l, double t, double w, double h) {
  auto* x = new QLineEdit(text, parent);
  placeTwips(x, l, t, w, h);
  return x;
}

QString twoDigits(int n) { return (QStringLiteral("00") + QString::number(n)).right(2); }

// Says which record files moved from the program folder into the data folder, and which
// stay where they were.
void tellAdopted(const tiltrak::AdoptedRecords& a, const QString& folder) {
  const bool english = programState().english();
  QString text;
  if (!a.moved.isEmpty())
    text += (english ? QStringLiteral("The record files kept in the program folder now live in the data folder:\n%1\n%2")
                     : QStringLiteral("プログラムフォルダにあった記録ファイルをデータフォルダに移しました。\n%1\n%2"))
                .arg(QDir::toNativeSeparators(folder), messageList(a.moved, english));
  if (!a.left.isEmpty()) {
    if (!text.isEmpty()) text += QStringLiteral("\n\n");
    text += (english ? QStringLiteral("These record files stay in %1 (the data folder holds a file of the same name, "
                                      "letter case aside, or they could not be copied):\n%2")
                     : QStringLiteral("次の記録ファイルは %1 に残しました(データフォルダに同じ名前(大文字・小文字の違いを除く)のファイルがあるか、"
                                      "コピーできませんでした)。\n%2"))
                .arg(QDir::toNativeSeparators(tiltrak::oldRecordsFolder()), messageList(a.left, english));
  }
  prompter().message(text);
}

}  // namespace

Tiltrak_Read2::Tiltrak_Read2(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Tiltrak_Read2"));
  setWindowTitle(QStringLiteral("TiltrakLoggerSystemVer2(2008-02-28)"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(twipsToPx(13005), twipsToPx(10155));
  serialDeviceList = [] { return serialDevices(); };

  TabStrip1 = new QTabBar(this);
  TabStrip1->addTab(QStringLiteral("TiltrakConnect"));
  TabStrip1->addTab(QStringLiteral("TiltrakDataShow"));
  placeTwips(TabStrip1, 0, 200, 12855, 400);
  connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
  Command17 = button(this, QStringLiteral("閉じる"), 10800, 120, 2000, 420);
  connect(Command17, &QPushButton::clicked, this, &Tiltrak_Read2::Command17_Click);

  buildConnectPage();
  buildDataPage();
  buildChooser();
  buildHidden();
  using T = Tiltrak_Read2;
  for (auto [b, f] : {std::pair{Command10, &T::Command10_Click}, {Command11, &T::Command11_Click},
                      {Command19, &T::Command19_Click}, {Command20, &T::Command20_Click},
                      {Command21, &T::Command21_Click}, {Command1, &T::Command1_Click}, {Command9, &T::Command9_Click},
                      {Command5, &T::Command5_Click}, {Command8, &T::Command8_Click}, {Command6, &T::Command6_Click},
                      {Command7, &T::Command7_Click}, {Command14, &T::Command14_Click},
                      {Command15, &T::Command15_Click}, {Command4, &T::Command4_Click}, {Command16, &T::Command16_Click},
                      {Command24, &T::Command24_Click}})
    connect(b, &QPushButton::clicked, this, f);
  connect(FileImage, &QListWidget::itemClicked, this, [this] { FileImage_Click(); });
  FileImage->viewport()->installEventFilter(this);
  Form_Load();
}

Tiltrak_Read2::~Tiltrak_Read2() { MSComm2.close(); }

void Tiltrak_Read2::buildConnectPage() {
  Frame3 = new QFrame(this);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  placeTwips(Frame3, 50, 600, 12750, 9500);
  Label30 = label(Frame3, QStringLiteral("TiltrakとパソコンをUSB-シリアル変換ケーブルで接続して下さい。"), 300, 300, 12000, 400);
  Label11 = label(Frame3, QStringLiteral("Bluetooth対応のTiltrakの場合はパソコンのBluetooth設定で機器接続を行ってください。"),
                  300, 800, 12000, 400);
  Check3 = new QCheckBox(QStringLiteral("接続COMポート番号を収録時に自動で取得する。"), Frame3);
  placeTwips(Check3, 300, 4200, 6000, 330);
  Check3->setChecked(true);
  Check3->hide();
  Label31[1] = label(Frame3, QStringLiteral("収録データ数"), 300, 4600, 1800, 330);
  Label31[1]->hide();
  Text15 = textBox(Frame3, QStringLiteral("999"), 2200, 4600, 900, 330);
  Text15->hide();
  Command49 = button(Frame3, QStringLiteral("Tiltrak 接続"), 300, 1500, 3200, 600);
  connect(Command49, &QPushButton::clicked, this, &Tiltrak_Read2::Command49_Click);
  Label31[0] = label(Frame3, QStringLiteral("接続COMポート番号"), 300, 2400, 2600, 330);
  Combo8 = new QComboBox(Frame3);
  Combo8->setEditable(true);  // the scan may show numbers past the list
  placeTwips(Combo8, 3000, 2380, 1000, 360);
  Combo8->setEnabled(false);
  connect(Combo8, &QComboBox::editTextChanged, this, [this] { showPortDevice(); });
  PortDevice = label(Frame3, QString(), 4200, 2400, 8000, 330);
  Label12 = label(Frame3, QStringLiteral("Tiltrak未接続"), 300, 3000, 7000, 500);
  Label12->setAutoFillBackground(true);
  QPalette p = Label12->palette();
  p.setColor(QPalette::Window, Qt::yellow);
  Label12->setPalette(p);
  setLabel12(Label12->text(), Qt::red);
  Timer5 = new QTimer(this);
  Timer5->setInterval(500);
  connect(Timer5, &QTimer::timeout, this, &Tiltrak_Read2::Timer5_Timer);
}

void Tiltrak_Read2::buildDataPage() {
  Frame6 = new QFrame(this);
  Frame6->setObjectName(QStringLiteral("Frame6"));
  placeTwips(Frame6, 50, 600, 12750, 9500);
  Frame6->setAutoFillBackground(true);
  QPalette grey = Frame6->palette();
  grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  Frame6->setPalette(grey);
  Frame6->hide();

  Label13 = label(Frame6, QString(), 100, 100, 4000, 330);
  Label13->setAutoFillBackground(true);
  QPalette title = Label13->palette();
  title.setColor(QPalette::Window, QColor(0, 0, 128));
  title.setColor(QPalette::WindowText, Qt::yellow);
  Label13->setPalette(title);
  Label15 = label(Frame6, QStringLiteral("ファイル名"), 4300, 100, 1200, 330);
  Label14 = label(Frame6, QString(), 5500, 100, 6000, 330);

  // Column titles over the fixed-width list (placed by placeColumnTitles).
  QFont fixed(QStringLiteral("Lucida Console"));
  fixed.setStyleHint(QFont::Monospace);
  if (!QFontInfo(fixed).fixedPitch()) fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const char* captions[20] = {};
  captions[19] = "ID";
  captions[14] = "種別";
  captions[18] = "走向・傾斜";
  captions[17] = "ﾛｰﾙ角";
  captions[13] = "線構造";
  captions[16] = "年月日　　時分";
  captions[15] = "記号";
  captions[12] = "偏角";
  captions[11] = " 経度";
  captions[10] = "緯度";
  for (int index = 10; index <= 19; ++index)
    Label1[static_cast<size_t>(index)] = label(Frame6, QString::fromUtf8(captions[index]), 150, 500, 1500, 300);

  List1 = new QListWidget(Frame6);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setFont(fixed);
  List1->setSelectionMode(QAbstractItemView::MultiSelection);
  placeTwips(List1, 100, 820, 12500, 4200);
  List1->installEventFilter(this);
  placeColumnTitles();
  Label20 = label(Frame6, QStringLiteral("(TN):TrueNorth"), 100, 5080, 2000, 300);
  Label21 = label(Frame6, QStringLiteral("偏角はTiltrak計測時の設定値です。表示値は磁北です。"), 2200, 5080, 10400, 300);

  Command13 = button(Frame6, QStringLiteral("Tiltrakメモリーの表示"), 100, 5450, 2600, 450);
  connect(Command13, &QPushButton::clicked, this, &Tiltrak_Read2::Command13_Click);
  Label3 = label(Frame6, QStringLiteral("磁北表示"), 2800, 5500, 1700, 330);
  QPalette red = Label3->palette();
  red.setColor(QPalette::Window, Qt::red);
  Label3->setPalette(red);
  Label3->setAlignment(Qt::AlignCenter);
  Check2 = new QCheckBox(QStringLiteral("偏角補正表示"), Frame6);
  placeTwips(Check2, 4600, 5500, 1500, 330);
  Label4 = label(Frame6, QStringLiteral("偏角"), 6150, 5500, 1150, 330);
  Text1 = textBox(Frame6, QStringLiteral("-7"), 7300, 5480, 700, 360);
  Command18 = button(Frame6, QStringLiteral("再表示"), 8100, 5450, 1100, 450);
  connect(Command18, &QPushButton::clicked, this, &Tiltrak_Read2::Command18_Click);
  Command19 = button(Frame6, QStringLiteral("全選択"), 9300, 5450, 1100, 450);
  Command20 = button(Frame6, QStringLiteral("全解除"), 10500, 5450, 1100, 450);
  Command10 = button(Frame6, QStringLiteral("選択表示データの保存"), 100, 6000, 3200, 450);
  Command11 = button(Frame6, QStringLiteral("保存ファイルの呼び出し"), 3400, 6000, 3200, 450);
  Command9 = button(Frame6, QStringLiteral("エクセルファイル作成"), 6700, 6000, 2600, 450);
  Command24 = button(Frame6,
                     QStringLiteral("　　　　　　Tiltrak収録ファイルから地点登録、ID登録地点へ地点登録　　　　　　（緯度経度付の"
                                    "データは自動で登録されます。IDでの登録はされません。）"),
                     100, 6550, 12500, 450);
  Command14 = button(Frame6, QStringLiteral("GPS記録ファイル(NMEA形式)から緯度経度読み取り"), 100, 7100, 6100, 450);

  Frame7 = new QGroupBox(QStringLiteral("GPSファイル作成(Tiltrak-G)"), Frame6);
  placeTwips(Frame7, 100, 7650, 6100, 1750);
  Label16 = label(Frame7, QStringLiteral("標準時との差分時間"), 100, 300, 2200, 300);
  Text3 = textBox(Frame7, QStringLiteral("9"), 2300, 280, 500, 330);
  Label17 = label(Frame7, QStringLiteral("標準時に換算して作成します。"), 2900, 300, 3100, 300);
  Label18 = label(Frame7, QStringLiteral("デジカメ時刻とのずれ秒"), 100, 700, 2200, 300);
  Text4 = textBox(Frame7, QStringLiteral("0"), 2300, 680, 500, 330);
  Label19 = label(Frame7, QStringLiteral("デジカメの時間が遅れている場合は(-)"), 2900, 700, 3100, 300);
  Command16 = button(Frame7, QStringLiteral("Tiltrak-G収録ファイルからNMEA形式ファイル作成"), 100, 1150, 5900, 450);

  Frame2 = new QGroupBox(QStringLiteral("ステレオネット解析用ファイル作成"), Frame6);
  placeTwips(Frame2, 6300, 7100, 6300, 2300);
  Label7 = label(Frame2, QStringLiteral("記号"), 100, 300, 700, 300);
  Combo1 = new QComboBox(Frame2);
  Combo1->setEditable(true);
  placeTwips(Combo1, 800, 280, 1000, 330);
  Label8 = label(Frame2, QStringLiteral("大きさ"), 1900, 300, 800, 300);
  Combo2 = new QComboBox(Frame2);
  Combo2->setEditable(true);
  placeTwips(Combo2, 2700, 280, 900, 330);
  Label9 = label(Frame2, QStringLiteral("色"), 100, 750, 400, 300);
  Shape1 = new ColourSample(Frame2);
  placeTwips(Shape1, 500, 730, 500, 330);
  Shape1->setFillColor(Qt::red);
  Command6 = button(Frame2, QStringLiteral("色参照"), 1100, 720, 1000, 360);
  Label10 = label(Frame2, QStringLiteral("枠色"), 2300, 750, 600, 300);
  Shape2 = new ColourSample(Frame2);
  placeTwips(Shape2, 2900, 730, 500, 330);
  Shape2->setFillColor(Qt::red);
  Command7 = button(Frame2, QStringLiteral("色参照"), 3500, 720, 1000, 360);
  Option1 = new QRadioButton(QStringLiteral("面構造"), Frame2);
  placeTwips(Option1, 100, 1250, 1400, 330);
  Option1->setChecked(true);
  Option2 = new QRadioButton(QStringLiteral("線構造"), Frame2);
  placeTwips(Option2, 1600, 1250, 1400, 330);
  Command5 = button(Frame2, QStringLiteral("新規作成"), 100, 1700, 2000, 450);
  Command8 = button(Frame2, QStringLiteral("追加"), 2200, 1700, 2000, 450);

  // Our own button beside the stereonet file frame, shown in both languages.
  CommandStereonet = button(Frame6, QStringLiteral("選択データをステレオネットに表示"), 9400, 6000, 3200, 450);
  CommandStereonet->setObjectName(QStringLiteral("CommandStereonet"));
  connect(CommandStereonet, &QPushButton::clicked, this, &Tiltrak_Read2::CommandStereonet_Click);
  Frame1 = new QGroupBox(QStringLiteral("GPS位置記録ファイル(NMEA形式)選択"), Frame6);
  placeTwips(Frame1, 240, 4660, 8000, 4500);
  Frame1->setAutoFillBackground(true);
  Frame1->hide();
  DriveGPS2 = new DriveList(Frame1);
  placeTwips(DriveGPS2, 100, 300, 3800, 360);
  DirGPS2 = new FolderList(Frame1);
  placeTwips(DirGPS2, 100, 700, 3800, 2900);
  FileGPS2 = new FileList(Frame1);
  FileGPS2->setSelectionMode(QAbstractItemView::ExtendedSelection);
  placeTwips(FileGPS2, 4000, 300, 3800, 3300);
  Label6 = label(Frame1, QStringLiteral("標準時との差分時間"), 100, 3750, 2200, 300);
  Text2 = textBox(Frame1, QStringLiteral("9"), 2300, 3730, 500, 330);
  Command4 = button(Frame1, QStringLiteral("緯度経度をTiltrakファイルへ書き込む"), 2900, 3700, 3600, 450);
  Command15 = button(Frame1, QStringLiteral("閉じる"), 6600, 3700, 1200, 450);
}

void Tiltrak_Read2::buildChooser() {
  Frame5 = new QGroupBox(QStringLiteral("Tiltrak収録ファイルの選択"), this);
  placeTwips(Frame5, 50, 600, 8600, 6200);
  Frame5->setAutoFillBackground(true);
  Frame5->hide();
  Frame5->installEventFilter(this);
  DriveImage = new DriveList(Frame5);
  placeTwips(DriveImage, 100, 300, 3000, 360);
  DriveImage->setEnabled(false);
  DirImage = new FolderList(Frame5);
  placeTwips(DirImage, 100, 700, 3000, 2000);
  DirImage->setEnabled(false);
  FileImage = new FileList(Frame5);
  placeTwips(FileImage, 3200, 300, 5200, 5500);
  Label5 = label(Frame5, QStringLiteral("選択したデータが表示されます。"), 100, 2800, 3000, 600);
  Label5->setWordWrap(true);
  Command21 = button(Frame5, QStringLiteral("選択ファイルを別名で保存"), 100, 3500, 3000, 450);
  Command1 = button(Frame5, QStringLiteral("選択ファイルの削除"), 100, 4050, 3000, 450);
  Command12 = button(Frame5, QStringLiteral("閉じる"), 100, 5000, 3000, 450);
  connect(Command12, &QPushButton::clicked, this, &Tiltrak_Read2::Command12_Click);
  connect(DriveImage, &DriveList::changed, this, &Tiltrak_Read2::DriveImage_Change);
  connect(DirImage, &FolderList::changed, this, &Tiltrak_Read2::DirImage_Change);
  connect(DriveGPS2, &DriveList::changed, this, &Tiltrak_Read2::DriveGPS2_Change);
  connect(DirGPS2, &FolderList::changed, this, &Tiltrak_Read2::DirGPS2_Change);
}

void Tiltrak_Read2::buildHidden() {
  Frame21 = new QFrame(this);
  placeTwips(Frame21, 8400, 11040, 17055, 10335);
  Frame21->hide();
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &Tiltrak_Read2::Timer1_Timer);
  Timer3 = new QTimer(this);
  Timer3->setInterval(100);
  connect(Timer3, &QTimer::timeout, this, &Tiltrak_Read2::Timer3_Timer);
  Timer2 = new QTimer(this);
  Timer2->setInterval(1000);
  connect(Timer2, &QTimer::timeout, this, &Tiltrak_Read2::Timer2_Timer);
  List2 = new QListWidget(Frame21);
  Check1 = new QCheckBox(QStringLiteral("GPS位置記録ファイルを参照する"), Frame21);
  Frame4 = new QGroupBox(QStringLiteral("MobrixGPS位置記録ファイル選択"), Frame21);
  Check8 = new QCheckBox(QStringLiteral("MobrixGPS位置記録ファイル選択"), Frame4);
  DriveGPS = new DriveList(Frame4);
  DirGPS = new FolderList(Frame4);
  FileGPS = new FileList(Frame4);
  connect(DriveGPS, &DriveList::changed, this, &Tiltrak_Read2::DriveGPS_Change);
  connect(DirGPS, &FolderList::changed, this, &Tiltrak_Read2::DirGPS_Change);
  Command50 = button(Frame21, QStringLiteral("閉じる"), 100, 100, 1200, 450);
  connect(Command50, &QPushButton::clicked, this, &Tiltrak_Read2::Command50_Click);
}

QString Tiltrak_Read2::pick(const char* japanese, const char* english) const { return tr2(japanese, english); }

void Tiltrak_Read2::Form_Load() {
  // Stays above the other windows, as a logger window beside the map.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The download files of the program folder belong to one running program at a time.
  lock_ = std::make_unique<QLockFile>(programFile(QStringLiteral("Tiltrak.lock")));
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    refused_ = true;
    prompter().message(QStringLiteral("Tiltrakのウィンドウは他のヴァントレルで開かれています。\n"
                                      "The clinometer window is open in another Vantrel."));
    return;
  }
  // The table of the last download stays until a new download has succeeded.
  TabStrip1->move(0, twipsToPx(200));
  TabStrip1->setCurrentIndex(0);
  TabStrip1->setTabText(0, QStringLiteral("TiltrakConnect"));
  TabStrip1_Click();
  readSettei();
  if (fileExists(programFile(QStringLiteral("henkaku.dat")))) {
    if (auto r = ItemReader::open(programFile(QStringLiteral("henkaku.dat")))) Text1->setText(r->next());
  }
  Combo1->clear();
  for (const char* m : {"＋", "×", "●", "■", "◆", "▲", "▼", "★"}) Combo1->addItem(QString::fromUtf8(m));
  Combo1->setCurrentText(QStringLiteral("●"));
  Combo2->clear();
  for (int i = 1; i <= 22; ++i) Combo2->addItem(twoDigits(i));
  Combo2->setCurrentText(QStringLiteral("06"));
  Combo8->clear();
  for (int i = 1; i <= 22; ++i) Combo8->addItem(twoDigits(i));
  Combo8->setEditText(QStringLiteral("05"));
  // Without stored folders the lists start at the data folder.
  const QString here = userFolder();
  for (DriveList* d : {DriveGPS, DriveGPS2}) d->setDriveText(here);
  for (FolderList* d : {DirGPS, DirGPS2}) d->setPath(here);
  for (FileList* f : {FileGPS, FileGPS2}) f->setPath(here);
  readRsport();
  recv_buffer.clear();
  // Record files live in the data folder; those kept in the program folder before move there.
  const tiltrak::AdoptedRecords adopted = tiltrak::adoptOldRecords();
  const QString folder = tiltrak::recordsFolder();
  if (!adopted.moved.isEmpty() || !adopted.left.isEmpty()) tellAdopted(adopted, folder);
  makeFolders(folder);
  DriveImage->setDriveText(QFileInfo(folder).absolutePath());
  DirImage->setPath(folder);
  FileImage->setPath(folder);
  Language_set();
  devices_ = serialDeviceList();
  showPortDevice();
  Timer2->start();
}

void Tiltrak_Read2::readSettei() {
  const std::optional<BasicSettings> s = readBasicSettings();
  if (!s) return;
  ProgramState& st = programState();
  st.data_folder = s->dataFolder();  // as every window takes it (line 25 first)
  if (auto d = s->datumFlag()) st.datum_flag = *d;
  if (!s->has(18)) return;
  const QString line18 = s->at(18);
  // With several names the main window's choice stands.
  if (s->pointFileNames().size() <= 1)
    st.point_file = line18.trimmed().isEmpty()
                        ? QString()
                        : s->pointFilesOnDisk(findCaseInsensitive(st.data_folder, QStringLiteral("chisou_men")));
}

void Tiltrak_Read2::readRsport() {
  const QString path = programFile(QStringLiteral("RSPORT.dat"));
  if (!fileExists(path)) return;
  auto opened = ItemReader::open(path);
  if (!opened) return;
  ItemReader& r = *opened;
  const QString port = r.next();
  if (tiltrakPortNumber(port) == 0 && !port.trimmed().isEmpty())
    prompter().message(pick("RSPORT.dat の1行目のポート番号「%1」は1から%2の数ではありません。前のポート番号のままにします。",
                            "Line 1 of RSPORT.dat: the port number \"%1\" is not a number from 1 to %2. The port "
                            "box keeps its number.")
                           .arg(port)
                           .arg(kMaxPortNumber));
  else
    Combo8->setEditText(port);
  if (r.atEnd()) return;
  Text15->setText(numberText(val(r.next())));
  const auto drive = [&](DriveList* d) {
    if (!r.atEnd()) d->setDriveText(r.next());
  };
  const auto folder = [&](auto* list) {
    if (!r.atEnd()) list->setPath(r.next());
  };
  drive(DriveGPS);
  folder(DirGPS);
  folder(FileGPS);
  drive(DriveImage);
  folder(DirImage);
  folder(FileImage);
  drive(DriveGPS2);
  folder(DirGPS2);
  folder(FileGPS2);
  if (r.atEnd()) return;
  r.next();  // the declination comes from henkaku.dat
  if (r.atEnd()) return;
  Check3->setChecked(val(r.next()) != 0);
}

void Tiltrak_Read2::writeRsport(bool withDeclinationAndSearch) {
  QStringList lines{Combo8->currentText(),
                    (QStringLiteral("000") + Text15->text().trimmed()).right(3),
                    DriveGPS->drive(),
                    DirGPS->path(),
                    FileGPS->path(),
                    DriveImage->drive(),
                    DirImage->path(),
                    FileImage->path(),
                    DriveGPS2->drive(),
                    DirGPS2->path(),
                    FileGPS2->path()};
  if (withDeclinationAndSearch) {
    lines << Text1->text();
    lines << printForm(Check3->isChecked() ? 1.0 : 0.0);
  }
  writeLines(programFile(QStringLiteral("RSPORT.dat")), lines);
}

void Tiltrak_Read2::Language_set() {
  const bool ja = takeFolderLanguage() == QLatin1String("Japanese");
  const auto set = [&](auto* w, const char* j, const char* e) { w->setText(QString::fromUtf8(ja ? j : e)); };
  set(Command17, "閉じる", "Close");
  set(Label30, "TiltrakとパソコンをUSB-シリアル変換ケーブルで接続して下さい。", "Connect Tiltrak and PC by USB Serial Cable.");
  set(Label11, "Bluetooth対応のTiltrakの場合はパソコンのBluetooth設定で機器接続を行ってください。",
      "Connect Tiltrak and PC by Bluetooth.");
  set(Command49, "Tiltrak 接続", "Tiltrak Connection");
  set(Label31[0], "接続COMポート番号", "COM Port No");
  set(Label12, "Tiltrak未接続", "Tiltrak none connects");
  set(Label15, "ファイル名", "File Name");
  set(Label21, "偏角はTiltrak計測時の設定値です。表示値は磁北です。",
      "Declination data is value set inside Tiltrak.Strike data is displayed true north.");
  set(Command13, "Tiltrakメモリーの表示", "Display Tiltrak Memory");
  set(Label3, "磁北表示", "Mag. North");
  set(Check2, "偏角補正表示", "Dec. Corr.");
  set(Label4, "偏角", "Declination");
  set(Command18, "再表示", "Redisp.");
  set(Command19, "全選択", "Sel.All");
  set(Command20, "全解除", "Clear");
  set(Command10, "選択表示データの保存", "Save Selected Data");
  set(Command11, "保存ファイルの呼び出し", "Call Out Saved File");
  set(Command24,
      "　　　　　　Tiltrak収録ファイルから地点登録、ID登録地点へ地点登録　　　　　　（緯度経度付のデータは自動で登録されます。IDでの登録はされません。）",
      "Register from Tiltrak Acquisition File. Register to ID Registered Point.");
  set(Command14, "GPS記録ファイル(NMEA形式)から緯度経度読み取り", "Read Latitude/Longitude from GPS File (NMEA File)");
  set(Command9, "エクセルファイル作成", "Make Excel File");
  set(CommandStereonet, "選択データをステレオネットに表示", "Plot Selected on Stereonet");
  set(Label1[19], "ID", "ID");
  set(Label1[14], "種別", "Type");
  set(Label1[18], "走向・傾斜", "Dip Strike");
  set(Label1[17], "ﾛｰﾙ角", "Roll");
  set(Label1[13], "線構造", "Lineation");
  set(Label1[16], "年月日　　時分", "Y/M/D H:Min");
  set(Label1[15], "記号", "Mark");
  set(Label1[12], "偏角", "Dec");
  set(Label1[11], " 経度", "Longitude");
  set(Label1[10], "緯度", "Latitude");
  set(Label5, "選択したデータが表示されます。", "The selected data is displayed.");
  set(Command21, "選択ファイルを別名で保存", "Save another filename");
  set(Command1, "選択ファイルの削除", "Deletion Select File(s)");
  set(Command12, "閉じる", "Close");
  Frame2->setTitle(ja ? QStringLiteral("ステレオネット解析用ファイル作成") : QStringLiteral("Make File for Stereo net Analysis"));
  Command14->setVisible(ja);
  Frame2->setVisible(ja);
  Frame7->setVisible(ja);
}

void Tiltrak_Read2::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  // The connection's state lines keep what they report; only their idle captions change.
  const QString state = Label12->text(), connect = Command49->text();
  const QStringList idle{QStringLiteral("Tiltrak未接続"), QStringLiteral("Tiltrak none connects"),
                         QStringLiteral("Tiltrak 接続"), QStringLiteral("Tiltrak Connection"), QString()};
  Language_set();
  if (!idle.contains(state)) Label12->setText(state);
  if (!idle.contains(connect)) Command49->setText(connect);
  showPortDevice();
}

void Tiltrak_Read2::TabStrip1_Click() {
  Frame3->hide();
  Frame6->hide();
  const int top = pxToTwips(TabStrip1->y()), left = pxToTwips(TabStrip1->x());
  const QString caption = TabStrip1->tabText(TabStrip1->currentIndex());
  QFrame* page = nullptr;
  if (caption == QLatin1String("TiltrakConnect")) page = Frame3;
  if (caption == QLatin1String("TiltrakDataShow")) page = Frame6;
  if (!page) return;
  page->move(twipsToPx(left + 50), twipsToPx(top + 400));
  page->show();
  if (Frame5->isVisible()) Frame5->raise();
}

void Tiltrak_Read2::Command17_Click() {
  writeLines(programFile(QStringLiteral("henkaku.dat")), {Text1->text()});
  // Closing the logger never ends the program, with or without a data folder.
  close();
}

void Tiltrak_Read2::Command50_Click() { close(); }

void Tiltrak_Read2::Command12_Click() { Frame5->hide(); }

void Tiltrak_Read2::Frame5_MouseMove(int button, int /*shift*/, int x, int y) {
  if (button != 1) return;
  Frame5->move(Frame5->x() + twipsToPx(x), Frame5->y() + twipsToPx(y));
}

void Tiltrak_Read2::placeColumnTitles() {
  // {title, the character column of the row where its values start}: the row is ID (3),
  // mode (3), strike (6), dip (6), roll (4), 3 blanks, lineation and plunge, 2 blanks, the
  // date (14), 2 blanks, then the mark, the declination (3), longitude and latitude, each
  // after one blank; the last columns are placed for a one-letter mark and a longitude of
  // ten characters (13945.6789). A title of two wide characters is wider than the mark's
  // column: it begins two characters early, clear of the next title.
  static constexpr std::array<std::pair<int, int>, 10> cols{{{19, 0}, {14, 3}, {18, 8}, {17, 18}, {13, 25}, {16, 33},
                                                             {15, 47}, {12, 51}, {11, 55}, {10, 66}}};
  const int advance = QFontMetrics(List1->font()).horizontalAdvance(QLatin1Char('0'));
  // The rows' text starts past the list's frame and the item's text margin.
  const int margin = List1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List1) + 1;
  const int origin = List1->viewport()->mapTo(Frame6, QPoint(0, 0)).x() + margin;
  for (auto [index, column] : cols)
    if (QLabel* l = Label1[static_cast<size_t>(index)]) l->move(origin + column * advance, l->y());
}

bool Tiltrak_Read2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List1 && (event->type() == QEvent::FontChange || event->type() == QEvent::Show ||
                           event->type() == QEvent::Move || event->type() == QEvent::Resize))
    placeColumnTitles();
  if (FileImage && watched == FileImage->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::RightButton) {
      // The right button chooses the file under it, then asks to delete it.
      if (QListWidgetItem* it = FileImage->itemAt(e->position().toPoint())) {
        FileImage->setCurrentItem(it);
        it->setSelected(true);
      }
      FileImage_MouseDown(Qt::RightButton);
      return true;
    }
  }
  if (watched == Frame5 && event->type() == QEvent::MouseMove) {
    auto* e = static_cast<QMouseEvent*>(event);
    int mask = 0;
    if (e->buttons() & Qt::LeftButton) mask |= 1;
    if (e->buttons() & Qt::RightButton) mask |= 2;
    if (e->buttons() & Qt::MiddleButton) mask |= 4;
    Frame5_MouseMove(mask, 0, pxToTwips(e->position().x()), pxToTwips(e->position().y()));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Tiltrak_Read2::DriveGPS_Change() { DirGPS->setPath(DriveGPS->drive()); }
void Tiltrak_Read2::DirGPS_Change() { FileGPS->setPath(DirGPS->path()); }
void Tiltrak_Read2::DriveGPS2_Change() { DirGPS2->setPath(DriveGPS2->drive()); }
void Tiltrak_Read2::DirGPS2_Change() { FileGPS2->setPath(DirGPS2->path()); }
void Tiltrak_Read2::DriveImage_Change() { DirImage->setPath(DriveImage->drive()); }
void Tiltrak_Read2::DirImage_Change() { FileImage->setPath(DirImage->path()); }

void Tiltrak_Read2::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  Timer3->stop();
  Timer5->stop();
  Timer2->stop();
  MSComm2.close();
  QWidget::closeEvent(event);
}

void Tiltrak_Read2::setVisible(bool visible) {
  if (visible && refused_) {
    deleteLater();
    return;
  }
  QWidget::setVisible(visible);
}

}  // namespace vantrel
