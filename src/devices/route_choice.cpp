/*
 * Two windows let the user pick route files for the map and store the picks as list files in the
 * data folder's chisou_men folder. Each window reads its list when it opens and preselects the
 * listed files. It writes the current selection on 表示確定 and, on activation, takes a changed data
 * folder from dataFolderNow. frm_keiro stores bare *.txt names from chisou_men/gps in
 * keiro_out.dat. frm_keiroNMEA browses any drive and folder and stores full paths in
 * keiro_out2.dat. Both writes go through writeList.
 */
#include "devices/route_choice.h"

#include "core/cp932.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/twips.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QDir>
#include <QEvent>

namespace vantrel {
namespace {

constexpr int kRouteListLimit = 8000;

// At the window's activation: the main window's data folder as it is now taken into
// `data`; true when it changed (a basic-settings change while the window was open).
bool tookNewDataFolder(const QEvent* e, const std::function<QString()>& now, QString& data) {
  // Only window activation is looked at, and only once the callback has been set.
  if (e->type() != QEvent::WindowActivate || !now) return false;
  const QString folder = now();
  // An empty folder from the callback keeps the old one rather than clearing it.
  if (folder.isEmpty() || folder == data) return false;
  data = folder;
  return true;
}

QPushButton* button(QWidget* parent, const QString& text, double l, double t) {
  auto* b = new QPushButton(text, parent);
  // Every button is 1500 by 450 twips; only its left and top differ.
  placeTwips(b, l, t, 1500, 450);
  return b;
}

void selectListed(FileList* list, const QStringList& entries, const std::function<QString(const QString&)>& key) {
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* it = list->item(i);
    // Every item is cleared first, so exactly the listed entries end up selected. Matching is
    // exact and case-sensitive through QStringList::contains.
    it->setSelected(false);
    if (entries.contains(key(it->text()))) it->setSelected(true);
  }
}

// Returns true only when the list was written, and tells the user each refusal. A missing data
// folder or a line code page 932 cannot hold writes nothing. An empty selection writes an empty
// list.
bool writeList(const QString& dataFolder, const QString& path, const QStringList& lines) {
  // Without a data folder the list would land in whatever folder the program runs in.
  if (dataFolder.isEmpty()) {
    prompter().message(programState().english() ? QStringLiteral("Please Do [BasicSetting]: no data folder is set.")
                                                 : QStringLiteral("データフォルダが設定されていません。基本設定を行なって下さい。"));
    return false;
  }
  // The list file is code page 932: a path it cannot hold would come back as "?" and name
  // no file.
  for (const QString& line : lines) {
    if (const QString unfit = cp932Unfit(line); !unfit.isEmpty()) {
      prompter().message(cp932Refusal(line, unfit, programState().english()));
      return false;
    }
  }
  QString error;
  if (writeLines(path, lines, &error)) return true;
  prompter().message((programState().english() ? QStringLiteral("The route list cannot be written: ")
                                               : QStringLiteral("経路リストを書き込めません: ")) +
                     error);
  return false;
}

}  // namespace

QStringList readRouteList(const QString& path) {
  if (!fileExists(path)) return {};
  // A list that cannot be read gives no entries, the same as a missing one.
  QStringList lines = readLines(path).value_or(QStringList());
  // Only the first 8,000 lines are kept.
  if (lines.size() > kRouteListLimit) lines = lines.mid(0, kRouteListLimit);
  return lines;
}

frm_keiro::frm_keiro(const QString& dataFolder, QWidget* parent) : QWidget(parent), data_(dataFolder) {
  setObjectName(QStringLiteral("frm_keiro"));
  setWindowTitle(QStringLiteral("経路データ表示選択設定"));
  // Closing the window deletes it.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(twipsToPx(5200), twipsToPx(6000));
  Label1 = new QLabel(QStringLiteral("経路データ保存フォルダ"), this);
  placeTwips(Label1, 100, 100, 4900, 300);
  Label2 = new PathLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  placeTwips(Label2, 100, 400, 4900, 300);
  File1 = new FileList(this);
  File1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  placeTwips(File1, 100, 750, 4900, 4400);
  Command1 = button(this, QStringLiteral("表示確定"), 100, 5300);
  Command3 = button(this, QStringLiteral("全解除"), 1800, 5300);
  Command2 = button(this, QStringLiteral("閉じる"), 3500, 5300);
  connect(Command1, &QPushButton::clicked, this, &frm_keiro::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &frm_keiro::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &frm_keiro::Command3_Click);
  // Form_Load runs last, after every child widget exists, because it fills Label2 and File1.
  Form_Load();
}

void frm_keiro::Form_Load() {
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  listRoutes();
}

bool frm_keiro::event(QEvent* e) {
  // Every event still goes on to QWidget::event; a new data folder only relists the routes and
  // redoes the selection.
  if (tookNewDataFolder(e, dataFolderNow, data_)) listRoutes();
  return QWidget::event(e);
}

void frm_keiro::listRoutes() {
  // The chisou_men folder is found whatever its letter case. The list file is read from the folder
  // Label2 then holds.
  Label2->setPath(findCaseInsensitive(data_, QStringLiteral("chisou_men")));
  File1->setPattern(QStringLiteral("*.txt"));
  // A missing route folder lists nothing (the names would be read in the route folder).
  File1->setPath(joinPath(findCaseInsensitive(data_, QStringLiteral("chisou_men")), QStringLiteral("gps")));
  const QStringList entries = readRouteList(joinPath(Label2->path(), QStringLiteral("keiro_out.dat")));
  // Names are compared as they stand, since keiro_out.dat holds bare file names.
  selectListed(File1, entries, [](const QString& name) { return name; });
}

void frm_keiro::Command1_Click() {
  // Stores bare names, to be read back against chisou_men/gps.
  writeList(data_, joinPath(Label2->path(), QStringLiteral("keiro_out.dat")), File1->selectedNames());
}

void frm_keiro::Command2_Click() { close(); }
void frm_keiro::Command3_Click() { File1->clearSelection(); }

frm_keiroNMEA::frm_keiroNMEA(const QString& dataFolder, QWidget* parent)
    : QWidget(parent), data_(dataFolder), listFolder_(findCaseInsensitive(dataFolder, QStringLiteral("chisou_men"))) {
  setObjectName(QStringLiteral("frm_keiroNMEA"));
  setWindowTitle(QStringLiteral("GPS(NMEA形式)経路データ表示選択設定"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(twipsToPx(5200), twipsToPx(7000));
  Drive1 = new DriveList(this);
  placeTwips(Drive1, 100, 100, 4900, 360);
  Dir1 = new FolderList(this);
  placeTwips(Dir1, 100, 550, 4900, 2400);
  File1 = new FileList(this);
  File1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  placeTwips(File1, 100, 3050, 4900, 3200);
  Command1 = button(this, QStringLiteral("表示確定"), 100, 6400);
  Command3 = button(this, QStringLiteral("全解除"), 1800, 6400);
  Command2 = button(this, QStringLiteral("閉じる"), 3500, 6400);
  connect(Command1, &QPushButton::clicked, this, &frm_keiroNMEA::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &frm_keiroNMEA::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &frm_keiroNMEA::Command3_Click);
  connect(Drive1, &DriveList::changed, this, &frm_keiroNMEA::Drive1_Change);
  connect(Dir1, &FolderList::changed, this, &frm_keiroNMEA::Dir1_Change);
  Form_Load();
}

void frm_keiroNMEA::Form_Load() {
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The browser starts at the user folder, not at the data folder.
  const QString start = userFolder();
  Drive1->setDriveText(start);
  Dir1->setPath(start);
  File1->setPath(Dir1->path());
  reselect();
}

void frm_keiroNMEA::reselect() {
  const QStringList entries = readRouteList(joinPath(listFolder_, QStringLiteral("keiro_out2.dat")));
  // Each listed name becomes a full path in the folder shown before it is compared. Entries naming
  // files in other folders therefore select nothing here.
  selectListed(File1, entries, [this](const QString& name) { return fullPath(name); });
}

bool frm_keiroNMEA::event(QEvent* e) {
  if (tookNewDataFolder(e, dataFolderNow, data_)) {
    // Only the list folder follows the data folder; the browsed folder stays where it is.
    listFolder_ = findCaseInsensitive(data_, QStringLiteral("chisou_men"));
    reselect();
  }
  return QWidget::event(e);
}

QString frm_keiroNMEA::fullPath(const QString& name) const {
  const QString folder = Dir1->path();
  // Example: folder "D:/logs" and "a.nme" give "D:/logs/a.nme"; folder "D:/" gives "D:/a.nme" with
  // no second slash.
  return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder + name
                                                                                 : folder + QLatin1Char('/') + name;
}

void frm_keiroNMEA::Command1_Click() {
  QStringList lines;
  for (const QString& name : File1->selectedNames()) lines << fullPath(name);
  writeList(data_, joinPath(listFolder_, QStringLiteral("keiro_out2.dat")), lines);
}

void frm_keiroNMEA::Command2_Click() { close(); }
void frm_keiroNMEA::Command3_Click() { File1->clearSelection(); }
// A new drive moves the folder list to it; a new folder moves the file list to it.
void frm_keiroNMEA::Drive1_Change() { Dir1->setPath(Drive1->drive()); }
void frm_keiroNMEA::Dir1_Change() { File1->setPath(Dir1->path()); }

}  // namespace vantrel
