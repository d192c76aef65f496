#pragma once
// The clinometer logger window: finds the clinometer on a serial port, downloads its
// memory into the record table, shows the records in magnetic or true north, keeps them as
// record files and carries them on (spreadsheet, survey points, GPS, stereonet).
#include "platform/file_lists.h"
#include "platform/serial_port.h"
#include "devices/nmea_matching.h"
#include "devices/receive_buffer.h"

#include <QCheckBox>
#include <QRectF>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <memory>

namespace vantrel {

class ColourSample;

// Highest port number the port box and RSPORT.dat take.
constexpr int kMaxPortNumber = 256;
// The port number of a typed or stored text (nearest whole number); 0, no port, for a
// text whose number lies outside 1..kMaxPortNumber.
int tiltrakPortNumber(const QString& text);

class Tiltrak_Read2 : public QWidget {
  Q_OBJECT
 public:
  explicit Tiltrak_Read2(QWidget* parent = nullptr);
  ~Tiltrak_Read2() override;

  // ---- seams
  // The serial devices that port numbers count (default: serialDevices()).
  std::function<QStringList()> serialDeviceList;
  // The main window's redraw from its point table after a registration.
  std::function<void()> review;
  // The open sheet's extent in degrees x 100000 (west/south to east/north); nullopt while
  // no sheet is open. Points registered outside it are told: the map does not show them.
  std::function<std::optional<QRectF>()> openSheetArea;

  // ---- opening, language, pages, closing
  void Form_Load();
  void Language_set();
  void TabStrip1_Click();
  void Command17_Click();
  void Command50_Click();
  void Command12_Click();
  // Button and shift masks; x and y in twips from the frame's corner.
  void Frame5_MouseMove(int button, int shift, int x, int y);
  void DriveGPS_Change();
  void DirGPS_Change();
  void DriveGPS2_Change();
  void DirGPS2_Change();
  void DriveImage_Change();
  void DirImage_Change();
  // True when another running program holds the clinometer window (it then stays closed).
  bool refused() const { return refused_; }

  // ---- connection and download
  void Command49_Click();
  void GeoRead_start();
  void Timer1_Timer();
  void Timer3_Timer();
  void Timer5_Timer();
  void Timer2_Timer();
  // RSPORT.dat: all 13 lines, or lines 1 to 11.
  void writeRsport(bool withDeclinationAndSearch);
  // The device a port number means ("" when none).
  QString deviceOf(int portNumber) const;
  int port_no = 0;
  int idle_count = 0;
  tiltrak::ReceiveBuffer recv_buffer;
  SerialPort MSComm2;
  QColor label12Colour() const { return label12Colour_; }

  // ---- record list
  void Tiltrak_out(const QString& path);
  void Tiltrak_out2(const QString& path);
  void Command18_Click();
  void Command13_Click();

  // ---- record files, spreadsheet and stereonet files
  void Command10_Click();
  void Command11_Click();
  void FileImage_Click();
  void saihyouji();  // 再表示
  void Command19_Click();
  void Command20_Click();
  void Command21_Click();
  void Command1_Click();
  void FileImage_MouseDown(Qt::MouseButton button);
  void Command9_Click();
  void Command5_Click();
  void Command8_Click();
  void Command6_Click();
  void Command7_Click();
  void Command14_Click();
  void Command15_Click();
  void Command4_Click();
  void Command16_Click();
  tiltrak::GpsFixTable GpsFixTable;
  // ---- registration as survey points
  void Command24_Click();
  void Tiltrak_File_Make();
  // The List2 lines of the rows selected in List1, in list order.
  QStringList selectedLines() const;

  // ---- window controls
  QTabBar* TabStrip1 = nullptr;  // "TiltrakConnect", "TiltrakDataShow"
  QFrame* Frame3 = nullptr;      // connect page
  QFrame* Frame6 = nullptr;      // data page
  QGroupBox* Frame5 = nullptr;   // chooser of saved record files
  QFrame* Frame21 = nullptr;     // out of view
  QPushButton* Command17 = nullptr;

  // connect page
  QLabel* Label30 = nullptr;
  QLabel* Label11 = nullptr;
  QCheckBox* Check3 = nullptr;
  std::array<QLabel*, 2> Label31{};
  QLineEdit* Text15 = nullptr;
  QPushButton* Command49 = nullptr;
  QComboBox* Combo8 = nullptr;
  QLabel* PortDevice = nullptr;  // the device the port number means
  QLabel* Label12 = nullptr;
  QTimer* Timer5 = nullptr;

  // data page
  QLabel* Label13 = nullptr;
  QLabel* Label15 = nullptr;
  QLabel* Label14 = nullptr;
  std::array<QLabel*, 20> Label1{};  // 10..19 used
  QListWidget* List1 = nullptr;
  QLabel* Label20 = nullptr;
  QLabel* Label21 = nullptr;
  QPushButton* Command13 = nullptr;
  QLabel* Label3 = nullptr;
  QCheckBox* Check2 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Text1 = nullptr;
  QPushButton* Command18 = nullptr;
  QPushButton* Command19 = nullptr;
  QPushButton* Command20 = nullptr;
  QPushButton* Command10 = nullptr;
  QPushButton* Command11 = nullptr;
  QPushButton* Command24 = nullptr;
  QPushButton* Command14 = nullptr;
  QPushButton* Command9 = nullptr;
  // NMEA log chooser
  QGroupBox* Frame1 = nullptr;
  DriveList* DriveGPS2 = nullptr;
  FolderList* DirGPS2 = nullptr;
  FileList* FileGPS2 = nullptr;
  QLabel* Label6 = nullptr;
  QLineEdit* Text2 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Command15 = nullptr;
  // NMEA export
  QGroupBox* Frame7 = nullptr;
  QLabel* Label16 = nullptr;
  QLineEdit* Text3 = nullptr;
  QLabel* Label17 = nullptr;
  QLabel* Label18 = nullptr;
  QLineEdit* Text4 = nullptr;
  QLabel* Label19 = nullptr;
  QPushButton* Command16 = nullptr;
  // stereonet files
  QGroupBox* Frame2 = nullptr;
  QLabel* Label7 = nullptr;
  QComboBox* Combo1 = nullptr;
  QLabel* Label8 = nullptr;
  QComboBox* Combo2 = nullptr;
  QLabel* Label9 = nullptr;
  ColourSample* Shape1 = nullptr;
  QPushButton* Command6 = nullptr;
  QLabel* Label10 = nullptr;
  ColourSample* Shape2 = nullptr;
  QPushButton* Command7 = nullptr;
  QRadioButton* Option1 = nullptr;
  QRadioButton* Option2 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command8 = nullptr;
  // Our own: the selected records plotted in the stereonet window.
  QPushButton* CommandStereonet = nullptr;
  std::function<void(const QStringList& lines)> plotOnStereonet;
  void CommandStereonet_Click();

  // chooser Frame5
  DriveList* DriveImage = nullptr;
  FolderList* DirImage = nullptr;
  FileList* FileImage = nullptr;
  QLabel* Label5 = nullptr;
  QPushButton* Command21 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command12 = nullptr;

  // Frame21
  QTimer* Timer1 = nullptr;
  QTimer* Timer3 = nullptr;
  QTimer* Timer2 = nullptr;
  QListWidget* List2 = nullptr;
  QCheckBox* Check1 = nullptr;
  QGroupBox* Frame4 = nullptr;
  QCheckBox* Check8 = nullptr;
  DriveList* DriveGPS = nullptr;
  FolderList* DirGPS = nullptr;
  FileList* FileGPS = nullptr;
  QPushButton* Command50 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A language switch of the program while the window is open: the captions follow.
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 public:
  void setVisible(bool visible) override;

 private:
  // Each column title over the character column where its values start in List1, measured
  // in the font the list draws its rows in (known for sure only once it is shown).
  void placeColumnTitles();
  void buildConnectPage();
  void buildDataPage();
  void buildChooser();
  void buildHidden();
  void setLabel12(const QString& caption, const QColor& colour);
  void setBusy(bool busy);
  void toRest();
  void scanErrorStep();
  void giveUpScan();
  void cutOffDownload(const QString& message);
  bool openPort(int portNumber);
  void showPortDevice();
  QString pick(const char* japanese, const char* english) const;
  void readSettei();
  void readRsport();
  void appendRawLog(const QByteArray& chunk);
  void writeStereonet(bool append);
  // The file a save dialog's answer means, or "" after a refusal (see the definition).
  QString exportTarget(const QString& path) const;
  void chooseColour(ColourSample* swatch);
  void deleteChosenFile();

  QStringList devices_;
  QColor label12Colour_;
  bool refused_ = false;
  std::unique_ptr<QLockFile> lock_;
  QPoint frame5Press_;
};

}  // namespace vantrel
