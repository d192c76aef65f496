/*
 * Edits the corners and the name of the sheet chosen in the host's main window. Form_Load takes
 * that name from the host, puts it in Text1 and fills the corner rows from the sheet's
 * georeference file when one can be read. Command2_Click checks the typed name and the corners.
 * With the name unchanged it rewrites the sheet's .set file. With a new name, rename writes the
 * new .set, moves the image and deletes the old .set, and the host is told of the rename.
 * sheet_name_ follows a successful rename, so a later press works on the new name.
 */
#include "maps/frm_hensyu.h"

#include "core/cp932.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "maps/messages.h"
#include "maps/sheet_files.h"
#include "platform/twips.h"
#include "state/program_state.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>

namespace vantrel {

namespace {

// Caption labels of these windows are one line high.
QLabel* label(QWidget* parent, const QString& name, const QString& caption, double l, double t, double w) {
  return twipsLabel(parent, name, caption, l, t, w, 255);
}

// An entry of the folder whose name matches without regard to case; "" when none exists.
QString existing(const QString& folder, const QString& name) {
  // findCaseInsensitive's result is kept only if that path exists, so callers can test for ""
  // alone.
  const QString p = findCaseInsensitive(folder, name);
  return QFileInfo::exists(p) ? p : QString();
}

// Every refusal in this window goes through showMessage with a Japanese and an English text.
void cannot(const QString& ja, const QString& en) { showMessage(ja, en); }

}  // namespace

frm_hensyu::frm_hensyu(SheetWindowHost* host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("frm_hensyu"));
  setAttribute(Qt::WA_DeleteOnClose);
  placeTwips(this, 1500, 1500, 4800, 3900);
  // Captions start empty; setCaptions fills them from Form_Load.
  Label1[0] = label(this, QStringLiteral("Label1(0)"), QString(), 120, 120, 3000);
  Label3 = label(this, QStringLiteral("Label3"), QString(), 120, 420, 3000);
  Label4 = label(this, QStringLiteral("Label4"), QString(), 120, 1500, 3000);
  const std::array<double, 4> tops{720, 1080, 1800, 2160};
  // Here Label11 runs 3 to 0 from top to bottom, for longitude, latitude, longitude, latitude.
  Label11[3] = label(this, QStringLiteral("Label11(3)"), QString(), 120, tops[0] + 30, 900);
  Label11[2] = label(this, QStringLiteral("Label11(2)"), QString(), 120, tops[1] + 30, 900);
  Label11[1] = label(this, QStringLiteral("Label11(1)"), QString(), 120, tops[2] + 30, 900);
  Label11[0] = label(this, QStringLiteral("Label11(0)"), QString(), 120, tops[3] + 30, 900);
  rows.build(this, 1080, tops);
  // Up to the name box: "Name change" takes all of it.
  Label2 = label(this, QStringLiteral("Label2"), QString(), 120, 2700, 1260);
  Text1 = new QLineEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  placeTwips(Text1, 1380, 2655, 3300, 315);
  Command2 = new QPushButton(this);
  Command2->setObjectName(QStringLiteral("Command2"));
  placeTwips(Command2, 1380, 3180, 1560, 495);
  Command3 = new QPushButton(this);
  Command3->setObjectName(QStringLiteral("Command3"));
  placeTwips(Command3, 3120, 3180, 1560, 495);

  QList<QWidget*> order;
  for (QLineEdit* b : rows.numberBoxes()) order << b;
  // The letter boxes come after the buttons, in the same top-to-bottom order as their labels.
  order << Text1 << Command2 << Command3 << KIGO[3] << KIGO[2] << KIGO[1] << KIGO[0];
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

  connect(Command2, &QPushButton::clicked, this, &frm_hensyu::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &frm_hensyu::Command3_Click);
  // Form_Load sets the title, which the width check below measures.
  Form_Load();
  // The English title is longer than the window's design: the title bar shows it whole,
  // beside its icon and buttons.
  const int titleRoom = fontMetrics().horizontalAdvance(windowTitle()) + 120;
  if (width() < titleRoom) resize(titleRoom, height());
  DO_IN[0]->setFocus();
}

void frm_hensyu::Form_Load() {
  setCaptions();
  rows.addLetterItems();
  // Without a host the name stays empty, and Command2_Click refuses to write.
  sheet_name_ = host_ ? host_->chosenSheetName() : QString();
  Text1->setText(sheet_name_);
  // The rows are filled only when the georeference file reads; otherwise they stay empty.
  if (host_ && !sheet_name_.isEmpty())
    if (const auto geo = readSheetGeoreference(georeferencePath(host_->mapFolder(), sheet_name_))) rows.show(*geo);
}

void frm_hensyu::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) setCaptions();
}

void frm_hensyu::setCaptions() {
  const bool ja = programState().japanese();
  auto pick = [ja](const char* j, const char* e) { return ja ? QString::fromUtf8(j) : QString::fromLatin1(e); };
  setWindowTitle(pick("地形図緯度経度変更", "Topographical map latitude longitude change"));
  Label1[0]->setText(pick("地形図座標変更設定", "MAP SET"));
  Label3->setText(pick("左上座標", "UPPER LEFT  SIDE"));
  Label4->setText(pick("右下座標", "LOWER RIGHT  SIDE"));
  for (int i : {3, 1}) Label11[static_cast<size_t>(i)]->setText(pick("経度", "Longitude"));
  for (int i : {2, 0}) Label11[static_cast<size_t>(i)]->setText(pick("緯度", "Latitude"));
  Label2->setText(pick("名称変更", "Name change"));
  Command2->setText(pick("登録実行", "Set"));
  Command3->setText(pick("閉じる", "Close"));
}

bool frm_hensyu::rename(const QString& folder, const QString& oldName, const QString& newName,
                        const SheetGeoreference& geo) {
  const QString oldImage = existing(folder, oldName + QStringLiteral(".bmp"));
  const QString oldSet = existing(folder, oldName + QStringLiteral(".set"));
  // The refusal applies only when the folder is a directory and neither file exists under the old
  // name in any letter case.
  if (oldImage.isEmpty() && oldSet.isEmpty() && QFileInfo(folder).isDir()) {
    // A sheet listed under its catalogue name: its image is named by its mesh code.
    cannot(QStringLiteral("地形図 %1 の画像も位置情報ファイルもないため、名前を変えられません"
                          "（索引図の名前で表示される地形図の画像名はメッシュコードです）。何も変更していません。")
               .arg(oldName),
           QStringLiteral("The map sheet %1 cannot be renamed: it has neither an image nor a georeference file of "
                          "that name (a sheet listed under its catalogue name is named by its mesh code). Nothing "
                          "was changed.")
               .arg(oldName));
    return false;
  }
  // The new image keeps the old one's extension as found on disk, for example "BMP". Without an
  // image, "bmp" is used.
  const QString ext = oldImage.isEmpty() ? QStringLiteral("bmp") : QFileInfo(oldImage).suffix();
  const QString newImage = joinPath(folder, newName + QLatin1Char('.') + ext);
  const QString newSet = joinPath(folder, newName + QStringLiteral(".set"));
  // Another sheet's files are never replaced by a rename; the same file under another
  // letter case is this sheet's own.
  const QString takenImage = existing(folder, newName + QStringLiteral(".bmp"));
  // samePlace lets a rename that only changes letter case go ahead, because the "taken" file is
  // this sheet's own image.
  if (!takenImage.isEmpty() && !samePlace(takenImage, oldImage)) {
    cannot(QStringLiteral("地形図 %1 は既にあります。別の名前にして下さい。何も変更していません。").arg(takenImage),
           QStringLiteral("The map image %1 exists already; choose another name. Nothing was changed.").arg(takenImage));
    return false;
  }
  const QString takenSet = existing(folder, newName + QStringLiteral(".set"));
  if (!takenSet.isEmpty() && !samePlace(takenSet, oldSet)) {
    cannot(QStringLiteral("位置情報ファイル %1 は既にあります。別の名前にして下さい。何も変更していません。").arg(takenSet),
           QStringLiteral("The georeference file %1 exists already; choose another name. Nothing was changed.").arg(takenSet));
    return false;
  }
  QString error;
  // The new georeference file first: the image moves only when its corners are in place.
  if (!writeSheetGeoreference(newSet, geo, &error)) {
    cannot(QStringLiteral("位置情報ファイル %1 を書き込めません（%2）。何も変更していません。").arg(newSet, error),
           QStringLiteral("The georeference file %1 cannot be written (%2). Nothing was changed.").arg(newSet, error));
    return false;
  }
  // A sheet with no image under the old name gets only its new .set file.
  if (!oldImage.isEmpty() && !samePlace(oldImage, newImage)) {
    QString why;
    if (!moveFile(oldImage, newImage, &why)) {
      // The new .set file is removed unless it is the old file itself, as in a change of letter
      // case.
      if (!samePlace(newSet, oldSet)) QFile::remove(newSet);
      cannot(QStringLiteral("地形図 %1 の名前を %2 に変えられません（%3）。何も変更していません。").arg(oldImage, newImage, why),
             QStringLiteral("The map image %1 cannot be renamed to %2 (%3). Nothing was changed.").arg(oldImage, newImage, why));
      return false;
    }
  }
  // A failure to delete the old .set file is reported but still counts as success, because the
  // image has already moved.
  if (!oldSet.isEmpty() && !samePlace(oldSet, newSet) && !QFile::remove(oldSet)) {
    cannot(QStringLiteral("古い位置情報ファイル %1 を削除できません。").arg(oldSet),
           QStringLiteral("The old georeference file %1 cannot be deleted.").arg(oldSet));
  }
  return true;
}

void frm_hensyu::Command2_Click() {
  const QString folder = host_ ? host_->mapFolder() : QString();
  // Both a chosen sheet and a map folder are needed before anything is written.
  if (sheet_name_.isEmpty() || folder.isEmpty()) {
    cannot(QStringLiteral("主画面の地形図リストで地形図を選んでからこの画面を開いて下さい。何も書き込んでいません。"),
           QStringLiteral("Choose a sheet in the main window's list before opening this window. Nothing was written."));
    return;
  }
  const QString typed = Text1->text().trimmed();
  // The typed name must be a single folder entry both bare and with .set appended.
  if (!isSafeComponent(typed) || !isSafeComponent(typed + QStringLiteral(".set"))) {
    cannot(QStringLiteral("「%1」は地形図の名前に使えません。何も書き込んでいません。").arg(typed),
           QStringLiteral("\"%1\" cannot be used as the name of a map sheet. Nothing was written.").arg(typed));
    return;
  }
  // A true return ends the press here with no further message from this method.
  if (refuseDottedSheetName(typed)) return;
  // The sheet's name is kept in code page 932 files (the chooser's list among them).
  if (const QString unfit = cp932Unfit(typed); !unfit.isEmpty()) {
    cannot(cp932Refusal(typed, unfit, false), cp932Refusal(typed, unfit, true));
    return;
  }
  const SheetGeoreference geo = rows.georeference();
  // An empty text means the corners are usable; the same text is shown in both languages.
  if (const QString problem = cornerProblem(geo); !problem.isEmpty()) {
    showMessage(problem, problem);
    return;
  }
  if (typed != sheet_name_) {
    // From now on Set works on the new name, so pressing it again only rewrites the file.
    const QString oldName = sheet_name_;
    // rename shows its own message on failure, so nothing more is needed here.
    if (!rename(folder, oldName, typed, geo)) return;
    sheet_name_ = typed;
    // The host hears of the rename only after the files have moved.
    if (host_) host_->sheetRenamed(oldName, typed);
    showMessage(QStringLiteral("地形図 %1 の名前を %2 に変えました。").arg(oldName, typed),
                QStringLiteral("The map sheet %1 was renamed to %2.").arg(oldName, typed));
    return;
  }
  QString path = georeferencePath(folder, sheet_name_);
  // When georeferencePath gives nothing, the file is written as <name>.set in the map folder.
  if (path.isEmpty()) path = joinPath(folder, sheet_name_ + QStringLiteral(".set"));
  QString error;
  // A failed write is reported and the window stays open for another try.
  if (!writeSheetGeoreference(path, geo, &error))
    cannot(QStringLiteral("位置情報ファイル %1 を書き込めません（%2）。元のファイルはそのままです。").arg(path, error),
           QStringLiteral("The georeference file %1 cannot be written (%2). The old file is unchanged.").arg(path, error));
}

void frm_hensyu::Command3_Click() { close(); }

}  // namespace vantrel
