#include "shell/command_line_file.h"

#include "core/argument_path.h"
#include "core/cp932.h"
#include "core/textfile.h"
#include "platform/file_lists.h"
#include "platform/prompter.h"
#include "shell/frm_main.h"
#include "shell/window_registry.h"
#include "state/program_state.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace vantrel {
namespace {

void tell(const QString& ja, const QString& en, MsgIcon icon = MsgIcon::Warning) {
  prompter().message(programState().english() ? en : ja, QString(), MsgButtons::Ok, icon);
}

bool isPointFile(const QFileInfo& fi) {
  return fi.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0 &&
         fi.dir().dirName().compare(QLatin1String("chisou_men"), Qt::CaseInsensitive) == 0;
}

CommandLineFile openPointFile(frm_main& w, const QFileInfo& fi) {
  const QString chisou = fi.absolutePath();
  const QString dataFolder = QDir::cleanPath(chisou + QStringLiteral("/.."));
  // The basic settings as the user would use them: the panel opened, the data folder and
  // the file chosen, then saved. A refusal of the save (a name settei.ini cannot hold) is
  // told by the save itself and leaves the panel open with the choice.
  w.menu_settei_Click();
  // The survey's folder is its map folder too, as choosing it under "Topography Folder
  // Select" makes it: the sheet list and the map follow the file, not the survey before.
  w.Dir10->setPath(dataFolder);
  w.Dir4->setPath(dataFolder);
  w.File11->setPath(chisou);
  w.File11->clearSelection();
  if (!w.File11->selectName(fi.fileName())) {
    tell(QStringLiteral("地点登録ファイルを一覧に出せません:\n%1").arg(QDir::toNativeSeparators(fi.absoluteFilePath())),
         QStringLiteral("The point file could not be listed:\n%1").arg(QDir::toNativeSeparators(fi.absoluteFilePath())));
    return CommandLineFile::Refused;
  }
  w.Command10_Click();
  // A saved panel closes; one still open was refused, and said why.
  if (w.Frame2->isVisible()) return CommandLineFile::Refused;
  // The map no longer shows a sheet of the survey before.
  w.closeSheetNotListed();
  return CommandLineFile::PointFile;
}

// Brings a task window opened at the start back to the front after the main window's first
// activation, unless the task window was activated first (then the user saw it in front
// and any later activation of the main window is theirs).
class FrontAfterFirstActivation : public QObject {
 public:
  FrontAfterFirstActivation(frm_main& main, QWidget* task) : QObject(&main), main_(&main), task_(task) {
    main.installEventFilter(this);
    task->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::WindowActivate) return false;
    if (task_) task_->removeEventFilter(this);
    main_->removeEventFilter(this);
    if (watched == main_) {
      // Filters see the event before the window: the front comes after its handling.
      connect(main_, &frm_main::activationHandled, this, [this] {
        if (task_ && task_->isVisible()) {
          task_->raise();
          task_->activateWindow();
        }
        deleteLater();
      }, Qt::SingleShotConnection);
    } else {
      deleteLater();
    }
    return false;
  }

 private:
  frm_main* main_;
  QPointer<QWidget> task_;
};

}  // namespace

CommandLineFile openCommandLineFileAtStart(frm_main& w, const QString& path) {
  const CommandLineFile opened = openCommandLineFile(w, path);
  if (opened != CommandLineFile::Stereonet) return opened;
  QWidget* stereonet = w.windows().window(QStringLiteral("frm_Stereonet"), false);
  // Once either window is active (a message while the file opened let the window system
  // in), the start's activations are over.
  if (stereonet && stereonet->isVisible() && !QApplication::activeWindow())
    new FrontAfterFirstActivation(w, stereonet);
  return opened;
}

CommandLineFile openStereonetFile(WindowRegistry& windows, const QString& file) {
  const QString name = QStringLiteral("frm_Stereonet");
  const QString path = QFileInfo(file).absoluteFilePath();
  if (!windows.has(name)) {
    tell(QStringLiteral("ステレオネットの画面はこの版にはありません。このファイルは開けません:\n%1").arg(QDir::toNativeSeparators(path)),
         QStringLiteral("The stereonet window is not available in this version; the file cannot be opened:\n%1")
             .arg(QDir::toNativeSeparators(path)));
    return CommandLineFile::Refused;
  }
  QWidget* win = windows.show(name);
  bool added = false;
  if (!win || !QMetaObject::invokeMethod(win, "addPlotFile", Qt::DirectConnection, Q_RETURN_ARG(bool, added),
                                         Q_ARG(QString, path))) {
    tell(QStringLiteral("ステレオネットの画面がファイルを受け付けません:\n%1").arg(QDir::toNativeSeparators(path)),
         QStringLiteral("The stereonet window does not take files:\n%1").arg(QDir::toNativeSeparators(path)));
    return CommandLineFile::Refused;
  }
  // A file the window could not read is told by the window itself.
  return added ? CommandLineFile::Stereonet : CommandLineFile::Refused;
}

namespace {

// The first lines of a plot file decide its kind: this much of a file is read for them, so a
// large file of another kind (one long line, a disk image) costs no more than this.
constexpr qint64 kKindHeadBytes = 64 * 1024;
constexpr int kKindLines = 20;

bool plotFileHead(const QByteArray& head, bool whole) {
  QStringList lines = splitLines(fromCp932(head));
  // A line cut by the end of the head is not judged.
  if (!whole && !head.endsWith('\n') && !head.endsWith('\r') && !lines.isEmpty()) lines.removeLast();
  int plotted = 0;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) continue;
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() != 12 || f[2] != QLatin1String("L") || !f[4].startsWith(QLatin1Char('{')) ||
        !f[11].endsWith(QLatin1Char('}')))
      return false;
    if (++plotted == kKindLines) break;
  }
  return plotted > 0;
}

}  // namespace

bool isStereonetPlotFile(const QString& path) {
  const FileRead head = readFileHead(path, kKindHeadBytes);
  return head.ok() && plotFileHead(head.bytes, head.bytes.size() < kKindHeadBytes);
}

void tellFileNotFound(const QString& path) {
  const QString shown = QDir::toNativeSeparators(path);
  tell(QStringLiteral("ファイルが見つかりません:\n%1").arg(shown), QStringLiteral("The file was not found:\n%1").arg(shown));
}

CommandLineFile openCommandLineFile(frm_main& w, const QString& path) {
  const QFileInfo fi(path);
  const QString shown = QDir::toNativeSeparators(path);
  // A folder, a FIFO or a device is told as such, and never opened for its kind.
  const FileRead head = readFileHead(fi.absoluteFilePath(), kKindHeadBytes);
  if (head.fault == ReadFault::Missing) {
    tellFileNotFound(path);
    return CommandLineFile::Refused;
  }
  if (!head.ok()) {
    tell(readFaultText(head, path, false), readFaultText(head, path, true));
    return CommandLineFile::Refused;
  }
  if (isPointFile(fi)) {
    // The settings keep the data folder by name; a name Qt cannot spell cannot be kept.
    if (reachedByDescriptor(path)) {
      tell(QStringLiteral("この地点登録ファイルのフォルダ名は UTF-8 で書けないため、設定に保存できません。"
                          "フォルダの名前を変えて下さい:\n%1").arg(shown),
           QStringLiteral("The folders of this point file have a name that is not UTF-8, which the settings cannot "
                          "keep. Please rename the folder:\n%1").arg(shown));
      return CommandLineFile::Refused;
    }
    return openPointFile(w, fi);
  }
  if (plotFileHead(head.bytes, head.bytes.size() < kKindHeadBytes))
    return openStereonetFile(w.windows(), fi.absoluteFilePath());
  tell(QStringLiteral("このファイルは開けません。開けるのは地点登録ファイル(データフォルダの chisou_men にある .csv)と"
                      "ステレオネット解析用ファイルです:\n%1")
           .arg(shown),
       QStringLiteral("This file cannot be opened. Vantrel opens point files (.csv in the chisou_men folder of a data "
                      "folder) and stereonet plot files:\n%1")
           .arg(shown));
  return CommandLineFile::Refused;
}

}  // namespace vantrel
