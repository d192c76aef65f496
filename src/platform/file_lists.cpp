#include "platform/file_lists.h"

#include "platform/path_label.h"
#include "platform/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QResizeEvent>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantrel {

namespace {
QString cleanFolder(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// A name pattern. "*" followed by ASCII that holds no wildcard is matched here: ASCII
// letters are equal without regard to case only to their other case, but 'k' and 's' also
// to a sign outside ASCII, so a name whose end is not all ASCII is left to the expression.
class NamePattern {
 public:
  explicit NamePattern(const QString& pattern)
      : re_(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive)) {
    if (!pattern.startsWith(QLatin1Char('*'))) return;
    const QStringView tail = QStringView(pattern).mid(1);
    for (QChar c : tail)
      if (c.unicode() >= 0x80 || QStringView(u"*?[]\\").contains(c)) return;
    tail_ = tail.toLatin1();
    simple_ = true;
  }
  bool matches(const QString& name) const {
    if (simple_ && name.size() >= tail_.size()) {
      const QStringView end = QStringView(name).right(tail_.size());
      bool ascii = true;
      for (QChar c : end) ascii = ascii && c.unicode() < 0x80;
      if (ascii) {
        for (qsizetype i = 0; i < tail_.size(); ++i)
          if (asciiLower(end[i].unicode()) != asciiLower(static_cast<unsigned char>(tail_[i]))) return false;
        return true;
      }
    } else if (simple_) {
      return false;  // shorter than the fixed end
    }
    return re_.match(name).hasMatch();
  }

 private:
  static char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }
  QRegularExpression re_;
  QByteArray tail_;
  bool simple_ = false;
};
}  // namespace

QStringList folderFiles(const QString& folder, const QStringList& patterns) {
  if (folder.isEmpty()) return {};
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) return {};
  std::vector<NamePattern> matchers;
  matchers.reserve(static_cast<size_t>(patterns.size()));
  for (const QString& p : patterns) matchers.emplace_back(p);
  struct Item {
    QString name, key;
  };
  std::vector<Item> items;
  const int fd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    // Hidden files (and "." and "..") are left out.
    if (e->d_name[0] == '.') continue;
    unsigned char type = e->d_type;
    struct stat st;
    if (type == DT_UNKNOWN) {
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_DIR;  // DT_DIR: anything left out
    }
    if (type != DT_REG && type != DT_LNK) continue;
    // A name that is not UTF-8 is left out, as QDir leaves it out.
    const size_t length = std::strlen(e->d_name);
    QString name;
    const bool ascii =
        std::all_of(e->d_name, e->d_name + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      name = QString::fromLatin1(e->d_name, static_cast<qsizetype>(length));
    } else {
      name = QString::fromUtf8(e->d_name, static_cast<qsizetype>(length));
      if (name.toUtf8() != QByteArrayView(e->d_name, static_cast<qsizetype>(length))) continue;
    }
    if (!matchers.empty() &&
        std::none_of(matchers.begin(), matchers.end(), [&name](const NamePattern& m) { return m.matches(name); }))
      continue;
    // A link counts when it leads to something that is no folder.
    if (type == DT_LNK && (::fstatat(fd, e->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode))) continue;
    QString key;
    if (ascii) {
      // An ASCII name's lower case is ASCII's.
      key = QString(name.size(), Qt::Uninitialized);
      std::transform(e->d_name, e->d_name + length, key.data(),
                     [](char c) { return QChar(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    } else {
      key = name.toLower();
    }
    items.push_back({std::move(name), std::move(key)});
  }
  ::closedir(dir);
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  // Names equal but for letter case stand in the order QDir's own sort happens to leave
  // them in, which no other sort gives: such a folder is listed by QDir.
  if (std::adjacent_find(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key == b.key; }) !=
      items.end())
    return QDir(folder).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
  QStringList names;
  names.reserve(static_cast<qsizetype>(items.size()));
  for (Item& i : items) names.push_back(std::move(i.name));
  return names;
}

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
  // Patterns match without regard to case, as the files were named on a system that ignores it.
  addItems(folderFiles(path_, filters));
}

void FileList::relist() {
  const QStringList chosen = selectedNames();
  const QString name = fileName();
  refresh();
  // Each chosen name stays chosen; the current one is made current again last.
  for (const QString& n : chosen)
    if (n != name) addToSelection(n);
  if (chosen.contains(name)) addToSelection(name);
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

bool FileList::addToSelection(const QString& name) {
  for (int i = 0; i < count(); ++i) {
    if (item(i)->text() == name) {
      setCurrentRow(i, QItemSelectionModel::Select);
      return true;
    }
  }
  return false;
}

}  // namespace vantrel
