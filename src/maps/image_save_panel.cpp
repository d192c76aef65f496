#include "maps/image_save_panel.h"

#include "core/paths.h"
#include "core/program_folder.h"
#include "platform/image_io.h"
#include "platform/imgctl_util.h"
#include "platform/prompter.h"
#include "platform/twips.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {

ImageSavePanel::ImageSavePanel(MapCanvas* canvas, QWidget* parent) : QGroupBox(parent), canvas_(canvas) {
  setObjectName(QStringLiteral("Frame10"));
  setTitle(QStringLiteral("Image File Save "));
  setAutoFillBackground(true);
  Label27 = new QLabel(QStringLiteral("File Name"), this);
  placeTwips(Label27, 120, 300, 1200, 255);
  Text16 = new QLineEdit(this);
  Text16->setObjectName(QStringLiteral("Text16"));
  placeTwips(Text16, 1380, 260, 2700, 330);
  Label34 = new QLabel(QStringLiteral("File Preservation ahead"), this);
  placeTwips(Label34, 120, 720, 2400, 255);
  Drive2 = new DriveList(this);
  Drive2->setObjectName(QStringLiteral("Drive2"));
  placeTwips(Drive2, 120, 1020, 3960, 330);
  Dir2 = new FolderList(this);
  Dir2->setObjectName(QStringLiteral("Dir2"));
  placeTwips(Dir2, 120, 1400, 3960, 1800);
  Dir2->setPath(QDir::homePath());
  Option1 = new QRadioButton(QStringLiteral("bmp"), this);
  Option2 = new QRadioButton(QStringLiteral("jpeg"), this);
  Option3 = new QRadioButton(QStringLiteral("png"), this);
  placeTwips(Option1, 120, 3300, 1000, 300);
  placeTwips(Option2, 1200, 3300, 1000, 300);
  placeTwips(Option3, 2280, 3300, 1000, 300);
  Option1->setChecked(true);
  Command29 = new QPushButton(QStringLiteral("Save"), this);
  Command29->setObjectName(QStringLiteral("Command29"));
  placeTwips(Command29, 1200, 3720, 1300, 400);
  Command30 = new QPushButton(QStringLiteral("Cansel"), this);
  Command30->setObjectName(QStringLiteral("Command30"));
  placeTwips(Command30, 2640, 3720, 1300, 400);
  placeTwips(this, 3000, 1200, 4260, 4300);
  connect(Drive2, &DriveList::changed, this, &ImageSavePanel::Drive2_Change);
  connect(Command29, &QPushButton::clicked, this, &ImageSavePanel::Command29_Click);
  connect(Command30, &QPushButton::clicked, this, &ImageSavePanel::Command30_Click);
  hide();
}

void ImageSavePanel::offerFolder(const QString& folder) {
  if (folderOffered_) return;
  folderOffered_ = true;
  if (Dir2->setPath(folder)) Drive2->setDriveText(folder);
}

void ImageSavePanel::Drive2_Change() {
  // A drive that cannot be entered leaves the folder list where it was.
  Dir2->setPath(Drive2->drive());
}

QImage ImageSavePanel::canvasImage() const {
  const QImage all = canvas_->snapshot();
  const QSize size = canvas_->size().boundedTo(all.size());
  return size.isEmpty() ? all : all.copy(QRect(QPoint(0, 0), size));
}

QString ImageSavePanel::withoutImageExtension(const QString& name) {
  for (const char* e : {".bmp", ".jpg", ".jpeg", ".png"}) {
    const QLatin1String ext(e);
    if (name.size() > ext.size() && name.endsWith(ext, Qt::CaseInsensitive)) return name.chopped(ext.size());
  }
  return name;
}

void ImageSavePanel::Command29_Click() {
  const QString name = Text16->text();
  if (name.isEmpty()) return;
  const bool english = programState().english();
  const bool bmp = !Option2->isChecked() && !Option3->isChecked();
  const char* ext = Option2->isChecked() ? ".jpg" : Option3->isChecked() ? ".png" : ".bmp";
  // A name typed with an image extension keeps one extension, the chosen format's:
  // "map1.png" saved as BMP is map1.bmp, never map1.png.bmp.
  const QString fileName = withoutImageExtension(name) + QLatin1String(ext);
  // The typed name becomes one file of the chosen folder, never a path of its own.
  if (!isSafeComponent(fileName)) {
    prompter().message(english ? QStringLiteral("\"%1\" cannot be used as a file name.").arg(name)
                               : QStringLiteral("「%1」はファイル名に使えません。").arg(name),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  // A file of that name in any case (a sheet's scan "coast.BMP" for "coast") is the one
  // that would be replaced: only when the user agrees.
  const QString target = findCaseInsensitive(Dir2->path(), fileName);
  if (QFileInfo(target).isFile()) {
    const QString shown = QDir::toNativeSeparators(target);
    const MsgAnswer a = prompter().message(
        english ? QStringLiteral("%1 exists already. Replace it?").arg(shown)
                : QStringLiteral("%1 は既にあります。置き換えますか。").arg(shown),
        QString(), MsgButtons::YesNo, MsgIcon::Question);
    if (a != MsgAnswer::Yes) return;
  } else if (bmp && !programState().map_folder.isEmpty() && QDir(Dir2->path()) == QDir(programState().map_folder)) {
    // Every BMP of the map folder is listed as a map sheet.
    const QString shown = QDir::toNativeSeparators(Dir2->path());
    const MsgAnswer a = prompter().message(
        english ? QStringLiteral("%1 is the map folder: a BMP saved there is listed as a map sheet. Save it there?")
                      .arg(shown)
                : QStringLiteral("%1 は地形図フォルダです。BMPで保存すると地形図の一覧に地図として並びます。このフォルダに保存しますか。")
                      .arg(shown),
        QString(), MsgButtons::YesNo, MsgIcon::Question);
    if (a != MsgAnswer::Yes) return;
  }
  const QImage picture = canvasImage();
  QString error;
  bool ok = false;
  if (bmp) {
    ok = saveImage(picture, target, QStringLiteral("BMP"), -1, &error);
  } else {
    const QString temp = programFile(QStringLiteral("bmp.bmp"));
    ok = saveImage(picture, temp, QStringLiteral("BMP"), -1, &error);
    if (ok) {
      ok = Option2->isChecked() ? imgctl_util::bmp_to_jpg(target, temp, 75, -1)
                                : imgctl_util::bmp_to_png(target, temp, -1);
      if (!ok) error = english ? QStringLiteral("the conversion failed") : QStringLiteral("変換に失敗しました");
    }
    // The map's BMP (a megabyte or more) is only a step of the conversion.
    QFile::remove(temp);
  }
  if (!ok) {
    // The panel stays open so that another folder or name can be chosen.
    prompter().message(english ? QStringLiteral("%1 could not be saved (%2).").arg(target, error)
                               : QStringLiteral("%1 を保存できませんでした（%2）。").arg(target, error),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  prompter().message(target + QStringLiteral("として保存されました。"));
  hide();
}

void ImageSavePanel::Command30_Click() { hide(); }

}  // namespace vantrel
