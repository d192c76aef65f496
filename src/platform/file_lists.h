#pragma once
// Stand-ins for the drive, folder and file list controls. A drive list becomes a folder
// chooser whose stored drive text is kept but never used as a path; a folder list always
// names an existing folder; a file list shows the files of its folder that match a pattern.
// Each emits changed() only when its value really changes, also when set by code.
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>

namespace vantrel {

class DriveList : public QPushButton {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr);
  // The drive text: a folder the user chose, or a drive text read from a settings file.
  QString drive() const { return drive_; }
  // Sets the drive and fires changed() when it differs (a user's choice).
  void setDrive(const QString& drive);
  // Keeps a stored drive text without firing anything (a drive letter means nothing here).
  void setDriveText(const QString& drive);
  // What a click does: ask for a folder through prompter() and take it as the drive. The
  // dialog starts at the drive when it is a folder here, else at the start folder.
  void chooseDrive();
  // Where the folder dialog starts while the drive names no folder here (a stored drive
  // letter, nothing chosen yet): the window gives the user's folder.
  void setStartFolder(const QString& folder) { startFolder_ = folder; }
  // The caption shown while no drive is kept ("..." unless the window gives one), so that
  // no button stands empty.
  void setEmptyCaption(const QString& caption);

 signals:
  void changed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  static constexpr int kCaptionMargin = 4;
  void showCaption();
  QString drive_;
  QString emptyCaption_;
  QString startFolder_;
};

class FolderList : public QListWidget {
  Q_OBJECT
 public:
  explicit FolderList(QWidget* parent = nullptr);
  QString path() const { return path_; }
  // Moves to an existing folder; false (and nothing changes) when it is not one.
  bool setPath(const QString& path);
  // The subfolders shown under the path.
  QStringList subfolders() const;
  // Lists the subfolders again (folders made since), keeping the path.
  void refresh();

 signals:
  void changed();

 private:
  void rebuild();
  QString path_;
};

// The files of `folder` whose names match one of the wildcard `patterns` without regard to
// case (all files when there is none), sorted by name without regard to case: the names
// QDir::entryList gives with QDir::Files and QDir::Name | QDir::IgnoreCase, in its order,
// from one pass over the folder. "" for a folder that cannot be read.
QStringList folderFiles(const QString& folder, const QStringList& patterns);

class FileList : public QListWidget {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);
  QString path() const { return path_; }
  // Points the list at an existing folder and refreshes it; false when it is not one.
  bool setPath(const QString& path);
  QString pattern() const { return pattern_; }
  // Sets the pattern ("*.csv"; several separated by ';') and refreshes the list when it
  // differs from the one in use.
  void setPattern(const QString& pattern);
  // Reads the folder again; the selection is dropped.
  void refresh();
  // Reads the folder again (a file another window made since), keeping the chosen names
  // that are still there.
  void relist();
  // The selected file's name, or the name last set by setFileName; "" when none.
  QString fileName() const;
  // Selects the row of that name when there is one and keeps the name in any case.
  void setFileName(const QString& name);
  // Names of the listed files in list order.
  QStringList names() const;
  // Selected names in list order.
  QStringList selectedNames() const;
  // Selects the row whose text is `name`; false when no row has it.
  bool selectName(const QString& name);
  // Selects the item `name` beside those already selected (a list of single choice keeps
  // the files a setting names, several of them), and makes it the current one.
  bool addToSelection(const QString& name);

 private:
  QString path_;
  QString pattern_ = QStringLiteral("*.*");
  QString fileName_;
};

}  // namespace vantrel
