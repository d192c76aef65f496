#include "platform/file_lists.h"

#include "platform/path_label.h"
#include "platform/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QResizeEvent>

namespace vantrel {

namespace {
QString cleanFolder(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
}  // namespace

DriveList::DriveList(QWidget* parent) : QPushButton(parent), emptyCaption_(QStringLiteral("...")) {
  connect(this, &QPushButton::clicked, this, &DriveList::chooseDrive);
  showCaption();
}

void DriveList::setDrive(const QString& drive) {
  if (drive == drive_) return showCaption();
  drive_ = drive;
  showCaption();
  emit changed();
}

void DriveList::setDriveText(const QString& drive) {
  drive_ = drive;
  showCaption();
}

void DriveList::setEmptyCaption(const QString& caption) {
  emptyCaption_ = caption;
  showCaption();
}

void DriveList::showCaption() {
  // A long folder is cut in its middle, where its start and its own name stay readable;
  // the whole path is the tool tip.
  const QString caption = drive_.isEmpty() ? emptyCaption_ : drive_;
  const int room = width() - 2 * kCaptionMargin;
  const QString shown = elidedPath(fontMetrics(), caption, room);
  setText(shown);
  setToolTip(shown == caption ? QString() : caption);
}

void DriveList::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  showCaption();
}

void DriveList::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::FontChange) showCaption();
}

void DriveList::chooseDrive() {
  const QString start = !drive_.isEmpty() && QFileInfo(drive_).isDir() ? drive_ : startFolder_;
  const QString folder = prompter().chooseFolder(QString(), start);
  if (!folder.isEmpty()) setDrive(folder);
}

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const QString name = item->text();
    if (name == QLatin1String("..")) {
      QDir d(path_);
      if (d.cdUp()) setPath(d.path());
    } else if (row(item) > 0) {
      setPath(QDir(path_).filePath(name));
    }
  });
}

bool FolderList::setPath(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
  const QString p = cleanFolder(path);
  if (p == path_) return true;
  path_ = p;
  rebuild();
  emit changed();
  return true;
}

QStringList FolderList::subfolders() const {
  if (path_.isEmpty()) return {};
  return QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

void FolderList::refresh() {
  if (!path_.isEmpty()) rebuild();
}

void FolderList::rebuild() {
  clear();
  addItem(path_);
  if (!QDir(path_).isRoot()) addItem(QStringLiteral(".."));
  addItems(subfolders());
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::currentTextChanged, this, [this](const QString& t) {
    if (!t.isEmpty()) fileName_ = t;
  });
}

bool FileList::setPath(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
  path_ = cleanFolder(path);
  refresh();
  return true;
}

void FileList::setPattern(const QString& pattern) {
  if (pattern == pattern_) return;
  pattern_ = pattern;
  refresh();
}

void FileList::refresh() {
  clear();
  fileName_.clear();
  if (path_.isEmpty()) return;
  QStringList filters;
  for (const QString& p : pattern_.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    // "*.*" stands for every file, with or without an extension.
    filters << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
  }
  QDir d(path_);
  // Patterns match without regard to case, as the files were named on a system that ignores it.
  addItems(d.entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void FileList::relist() {
  const QStringList chosen = selectedNames();
  const QString name = fileName();
  refresh();
  for (const QString& n : chosen) selectName(n);
  fileName_ = name;
}

QString FileList::fileName() const {
  if (QListWidgetItem* it = currentItem(); it && it->isSelected()) return it->text();
  return fileName_;
}

void FileList::setFileName(const QString& name) {
  if (!selectName(name)) {
    setCurrentRow(-1);
    clearSelection();
  }
  fileName_ = name;
}

QStringList FileList::names() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out << item(i)->text();
  return out;
}

QStringList FileList::selectedNames() const {
  QStringList out;
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) out << item(i)->text();
  return out;
}

bool FileList::selectName(const QString& name) {
  for (int i = 0; i < count(); ++i) {
    if (item(i)->text() == name) {
      setCurrentRow(i);
      item(i)->setSelected(true);
      return true;
    }
  }
  return false;
}

}  // namespace vantrel
