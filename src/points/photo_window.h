#pragma once
// The photo, memo and sound window of a point (frm_sel_picture, "画像とテキストの登録"):
// up to nine JPEG photos chosen from a folder, each turned by a quarter turn or not,
// stored as BMP files in <map folder>/image with the media record <number>.dat, one WAV
// sound per photo, and the memo <number>.txt opened in the text editor of the desktop.
// Its captions and messages follow the program's language.
#include "platform/file_lists.h"

#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <array>

namespace vantrel {

// One photo slot: where its picture comes from, the name it is stored under, its turn.
struct ImageSlot {
  QString source;
  QString stored;
  int rotation = 0;  // 0, 90 or -90
};

// Line 1 of the media record: the point name and X, Y as degrees, minutes, seconds.
QString mediaRecordLine1(const QString& name, const QString& x, const QString& y);
// Line 2: " 0 ,a_1.bmp,-90 ,a_2.bmp".
QString mediaRecordLine2(const std::vector<std::pair<int, QString>>& photos);
// The picture turned by a quarter turn for the setting (-90: clockwise, 90: the other way).
QImage turned(const QImage& img, int setting);

class frm_sel_picture : public QWidget {
  Q_OBJECT
 public:
  explicit frm_sel_picture(QWidget* parent = nullptr);

  // The point the window works on (set by the point panel before every showing). Another
  // point than before starts with empty imageSlots.
  void setPoint(const QString& name, const QString& x, const QString& y);
  QString media_point_name, media_point_x, media_point_y;

  // The media folder <map folder>/image.
  static QString imageFolder();

  void Form_Load();
  void Dir1_Change();
  void Drive1_Change();
  void Dir2_Change();
  void Drive2_Change();
  void Command2_Click();  // choose photos
  void Image1_MouseDown(int index);
  void Command3_Click();  // 90 degrees
  void Command4_Click();  // -90 degrees
  void Command6_Click();  // enlarge
  void Command9_Click();  // show the sound chooser
  void Command11_Click();  // attach the sound
  void Command12_Click();  // remove the sound
  void Command13_Click();  // hide the sound chooser
  void Command10_Click();  // play
  void Command7_Click();  // memo
  bool Command5_Click();  // register; false when nothing was stored
  void Command8_Click();  // close

  // Turns the thumbnail of a slot, or restores it when it is already turned.
  void gazou_kaiten(const QString& path, int slot, int setting);
  // tmp.bmp in the program folder: the photo at path turned; false (and no tmp.bmp) when
  // the photo cannot be read.
  static bool gazou_kaiten2(const QString& path, int setting);

  std::array<ImageSlot, 11> imageSlots;
  int chosenCount = 0;
  int selectedSlot = 0;

  // ---- controls
  QGroupBox* Frame1 = nullptr;
  DriveList* Drive1 = nullptr;
  FolderList* Dir1 = nullptr;
  QListWidget* List1 = nullptr;
  FileList* File1 = nullptr;
  QPushButton* Command2 = nullptr;
  QGroupBox* Frame2 = nullptr;
  DriveList* Drive2 = nullptr;
  FolderList* Dir2 = nullptr;
  FileList* File2 = nullptr;
  QPushButton* Command11 = nullptr;
  QPushButton* Command12 = nullptr;
  QPushButton* Command13 = nullptr;
  std::array<QLabel*, 9> Image1{};
  std::array<QLabel*, 9> Label1{};
  std::array<QLabel*, 9> Image3{};
  QFrame* Shape1 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Command6 = nullptr;
  QPushButton* Command9 = nullptr;
  QPushButton* Command10 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Text1 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command8 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // The captions in the program's language (Japanese as designed; English of our own).
  void setCaptions();
  void showPicture(int slot, const QString& path);
  void placeImage(int slot, double widthTwips, double heightTwips);
  void placeShape1();
  void writePsettei();
  void open(const QString& path);  // Shell_file2
  QString soundPath(int slot) const;
  QString pointOfSlots_;  // the point the slot data belong to
};

}  // namespace vantrel
