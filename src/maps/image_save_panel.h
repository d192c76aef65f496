#pragma once
// The image-save panel Frame10: saves what the map canvas shows as a BMP, JPEG or PNG file
// in a chosen folder. BMP is written from the canvas picture; JPEG and PNG are converted
// from the temporary bmp.bmp of the program folder, removed again after each save. Its
// captions are the same in both languages.
#include "maps/map_canvas.h"
#include "platform/file_lists.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vantrel {

class ImageSavePanel : public QGroupBox {
  Q_OBJECT
 public:
  ImageSavePanel(MapCanvas* canvas, QWidget* parent = nullptr);

  // The folder the panel starts in, taken only the first time: later showings keep the
  // folder of the last use.
  void offerFolder(const QString& folder);
  void Drive2_Change();
  void Command29_Click();  // Save
  void Command30_Click();  // Cancel

  QLabel* Label27 = nullptr;
  QLineEdit* Text16 = nullptr;
  QLabel* Label34 = nullptr;
  DriveList* Drive2 = nullptr;
  FolderList* Dir2 = nullptr;
  QRadioButton* Option1 = nullptr;  // bmp
  QRadioButton* Option2 = nullptr;  // jpeg
  QRadioButton* Option3 = nullptr;  // png
  QPushButton* Command29 = nullptr;
  QPushButton* Command30 = nullptr;

  // `name` without a trailing image extension (.bmp, .jpg, .jpeg, .png, any case).
  static QString withoutImageExtension(const QString& name);

  // The picture the canvas shows, at the canvas's size.
  QImage canvasImage() const;

 private:
  MapCanvas* canvas_;
  bool folderOffered_ = false;
};

}  // namespace vantrel
