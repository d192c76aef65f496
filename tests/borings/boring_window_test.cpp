/*
 * Drives the boring-log registration window with real mouse and key events sent through
 * QApplication::sendEvent, inside a temporary home that holds a settings file, a data folder with
 * its chisou_men folder, and a logs folder with three XML logs and one .BOR file. The fixture
 * builds the window, replaces its two datum queries with the `tokyo` and `wgs` flags, shows it and
 * activates it once. Each test then clicks or types, and checks the widgets, the files on disk and
 * the prompter's recorded messages. Answers for a question are queued on the prompter before the
 * click that asks it.
 */
#include "borings/boring_window.h"
#include "core/cp932.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// A real press and release of the left button at `at` (the widget's centre by default).
void mouseClick(QWidget* target, Qt::KeyboardModifiers mods = Qt::NoModifier, QPoint at = {-1, -1}) {
  // {-1, -1} stands for "no point given", so the click lands on the centre of the widget's
  // rectangle.
  if (at == QPoint(-1, -1)) at = target->rect().center();
  // The press reports LeftButton as held and the release reports no button, as a real click does;
  // both carry the global position mapped from the widget.
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                   Qt::LeftButton, mods);
  QApplication::sendEvent(target, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                 Qt::NoButton, mods);
  QApplication::sendEvent(target, &up);
}

// Types `text` into `target` key by key.
void keyClicks(QWidget* target, const QString& text) {
  for (QChar c : text) {
    // Key code 0 with the character as the event text, so the widget inserts the character itself;
    // every character gets a press and a release.
    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &up);
  }
}

// The log text is converted to CP932 bytes. Depth 20, latitude 35°0'0" and longitude 139°30'0" are
// fixed, so a registered line is expected at x 13950000.000 (139.5 × 100000) and y 3500000.000.
// The first arg fills %1 and %2, the second %3 with the elevation, the third %4 with the datum.
QByteArray xmlLog(const QString& name, double elevation, const QString& address, int datum = 0) {
  return toCp932(QStringLiteral("<ボーリング名>%1</ボーリング名><調査位置住所>%2</調査位置住所><孔口標高>%3</孔口標高>"
                                "<総掘進長>20</総掘進長><緯度_度>35</緯度_度><緯度_分>0</緯度_分><緯度_秒>0</緯度_秒>"
                                "<経度_度>139</経度_度><経度_分>30</経度_分><経度_秒>0</経度_秒><測地系>%4</測地系>")
                     .arg(name, address)
                     .arg(elevation)
                     .arg(datum));
}

// A fresh TempHome per test, so settings, logs, bpass.tmp and programState changes don't carry
// over between tests.
struct BoringWindow : ::testing::Test {
  TempHome home;
  QString data = home.file("data");
  QString logs = home.file("logs");
  std::unique_ptr<BoringR> w;
  // These are what mainOption6 and mainOption7 return; they start as the Tokyo datum to match the
  // logs' default datum 0.
  bool tokyo = true, wgs = false;

  void writeSettings(bool wgs84) {
    QStringList l;
    for (int i = 1; i <= 27; ++i) l << QStringLiteral("v%1").arg(i);
    l[2] = data;
    l[15] = wgs84 ? "False" : "True";
    l[16] = wgs84 ? "True" : "False";
    writeFileBytes(home.file("settei.ini"), toCp932(l.join("\r\n") + "\r\n"));
  }
  void SetUp() override {
    QDir().mkpath(data + "/chisou_men");
    writeSettings(false);
    writeFileBytes(logs + "/A-1.XML", xmlLog("A-1", 12.3456, "札幌市北区"));
    writeFileBytes(logs + "/A-2.XML", xmlLog("A-2", 30, "函館市"));
    writeFileBytes(logs + "/B-1.xml", xmlLog("B-1", 5, "札幌市南区"));
    writeFileBytes(logs + "/C.BOR", "not listed in XML mode");
    w = std::make_unique<BoringR>();
    // With delete-on-close off, closing the window can't delete it behind the unique_ptr that owns
    // it.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->mainOption6 = [this] { return tokyo; };
    w->mainOption7 = [this] { return wgs; };
    w->show();
    // Called by hand after show, so every test starts from a window that has read the settings and
    // filled its lists.
    w->Form_Activate();
  }
  // A check box takes clicks on its box and caption only: click its box.
  void click(QWidget* b) {
    if (qobject_cast<QCheckBox*>(b)) mouseClick(b, Qt::NoModifier, QPoint(6, b->height() / 2));
    else mouseClick(b);
  }
  QStringList listLines() const {
    QStringList l;
    for (int i = 0; i < w->List1->count(); ++i) l << w->List1->item(i)->text();
    return l;
  }
  void selectLine(int row) {
    QListWidgetItem* it = w->List1->item(row);
    // Control adds the row to the selection instead of replacing it, so two calls leave two rows
    // selected; the click goes to the viewport at the row's centre.
    mouseClick(w->List1->viewport(), Qt::ControlModifier, w->List1->visualItemRect(it).center());
  }
};

}  // namespace

TEST_F(BoringWindow, FirstActivationShowsTheDefaultsAndTheDatum) {
  EXPECT_EQ(w->windowTitle(), "ＸＭＬ・基礎地盤形式柱状図登録");
  EXPECT_EQ(w->Combo1->currentText(), "○");
  EXPECT_EQ(w->Combo3->currentText(), "2");
  EXPECT_EQ(w->Combo1->count(), 13);
  EXPECT_EQ(w->Shape1->palette().color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_TRUE(w->Option1->isChecked());
  EXPECT_EQ(w->Label12->text(), "地形図測地系＝旧測地系");
  EXPECT_EQ(w->Label3->path(), data + "/chisou_men");
  EXPECT_EQ(w->Text4->text(), "999");
  EXPECT_EQ(w->Text6->text(), "3999");
  EXPECT_FALSE(w->File1->isVisible());

  // Value 17 takes the flag as every window does: False sets it to 0, True to 1.
  programState().datum_flag = 1;
  w->Form_Activate();
  EXPECT_EQ(programState().datum_flag, 0);
  // Both the settings file and the window's datum queries switch to the world datum before
  // activating again; the label follows.
  writeSettings(true);
  tokyo = false;
  wgs = true;
  w->Form_Activate();
  EXPECT_EQ(programState().datum_flag, 1);
  EXPECT_EQ(w->Label12->text(), "地形図測地系＝世界測地系");
}

TEST_F(BoringWindow, NewPointFile) {
  const QString site = data + "/chisou_men/site1.csv";
  click(w->Command1);
  EXPECT_TRUE(home.prompter.asked.empty()) << "an empty name does nothing";

  keyClicks(w->Text1, "site1.csv");
  click(w->Command1);
  EXPECT_EQ(home.prompter.messages(), QStringList{"ファイル名に拡張子は付けないで下さい。"});
  EXPECT_FALSE(QFile::exists(site));

  // A path separator in the name is refused before any file is made.
  w->Text1->setText("sub/x");
  click(w->Command1);
  EXPECT_TRUE(home.prompter.messages().last().startsWith("ファイル名に使えない文字があります"));

  // A name code page 932 cannot hold: the basic settings could never choose the file.
  w->Text1->setText(QString::fromUtf8("sité"));
  click(w->Command1);
  EXPECT_TRUE(home.prompter.messages().last().contains(QString::fromUtf8("é"))) << "the character is named";
  EXPECT_FALSE(QFile::exists(data + QString::fromUtf8("/chisou_men/sité.csv")));

  w->Text1->setText("site1");
  // Cleared so that the empty check below sees only this click's questions.
  home.prompter.asked.clear();
  click(w->Command1);
  EXPECT_TRUE(QFile::exists(site));
  EXPECT_TRUE(home.prompter.asked.empty()) << "a new file asks nothing";
  EXPECT_TRUE(w->File2->names().contains("site1.csv"));
  EXPECT_TRUE(w->File2->fileName().isEmpty()) << "the new file is not selected";

  // Once the file holds data, the same name asks first: Cancel keeps its bytes, Ok empties it to
  // zero bytes.
  writeFileBytes(site, "1,2,3\r\n");
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  click(w->Command1);
  EXPECT_EQ(home.prompter.messages().last(), "データのある同名のファイルが既に存在します。初期化しますか。");
  EXPECT_EQ(fileBytes(site), "1,2,3\r\n");
  home.prompter.messageAnswers = {MsgAnswer::Ok};
  click(w->Command1);
  EXPECT_EQ(fileBytes(site), "");
}

// A data folder deep in the disk: the point-file folder is shown cut to the window's width,
// and a new point file is made in the whole folder.
TEST_F(BoringWindow, ALongDataFolderIsShownCutAndUsedWhole) {
  // The new folder is written into the settings, and Form_Activate rereads it.
  data = test::makeLongFolder(home.file("surveys"));
  const QString folder = data + "/chisou_men";
  writeFileBytes(folder + "/old.csv", "");
  writeSettings(false);
  w->Form_Activate();
  EXPECT_EQ(w->Label3->path(), folder);
  EXPECT_EQ(w->Label3->toolTip(), folder);
  EXPECT_NE(w->Label3->text(), folder);
  // The shown text is cut to fit the label's contents width, while path() and the tooltip keep the
  // whole folder.
  EXPECT_LE(w->Label3->fontMetrics().horizontalAdvance(w->Label3->text()), w->Label3->contentsRect().width());
  EXPECT_TRUE(w->rect().contains(QRect(w->Label3->mapTo(w.get(), QPoint(0, 0)), w->Label3->size())));
  EXPECT_TRUE(w->File2->names().contains("old.csv"));

  keyClicks(w->Text1, "site1");
  click(w->Command1);
  EXPECT_TRUE(home.prompter.asked.empty()) << home.prompter.messages().join('|').toStdString();
  EXPECT_TRUE(QFileInfo(folder + "/site1.csv").isFile());
  EXPECT_TRUE(w->File2->names().contains("site1.csv"));
}

TEST_F(BoringWindow, ColourChoice) {
  // The first click gets orange; the second gets nullopt, which acts as a cancelled colour dialog.
  home.prompter.colorAnswers = {QColor(255, 128, 0), std::nullopt};
  click(w->Command4);
  EXPECT_EQ((std::array<int, 3>{w->mark_red, w->mark_green, w->mark_blue}), (std::array<int, 3>{255, 128, 0}));
  EXPECT_EQ(w->Shape1->palette().color(QPalette::Window), QColor(255, 128, 0));
  click(w->Command4);
  EXPECT_EQ(w->Shape1->palette().color(QPalette::Window), QColor(255, 128, 0)) << "cancel keeps the colour";
}

TEST_F(BoringWindow, ListingFiltersTheCacheAndSavesTheState) {
  w->Dir1->setPath(logs);
  click(w->Command6);
  // Three files, because C.BOR is not counted when listing XML logs.
  EXPECT_EQ(w->Label9->text(), "3");
  EXPECT_EQ(listLines(), (QStringList{"A-1.XML                    12.346       20.0  札幌市北区",
                                      "A-2.XML                    30.000       20.0  函館市",
                                      "B-1.xml                     5.000       20.0  札幌市南区"}));
  // Filters only: the logs are not read again.
  QFile::remove(logs + "/A-2.XML");
  // A-2 is deleted before filtering, so the lines below come from the cached entries and not from
  // reading the folder again. Of the three, only A-1 passes both the "札幌" address and the
  // elevation from 10 (12.346 ≥ 10; B-1 is at 5).
  click(w->Check1);
  click(w->Check5);
  keyClicks(w->Text7, "札幌");
  click(w->Check3);
  keyClicks(w->Text3, "10");
  click(w->Command6);
  EXPECT_EQ(listLines(), QStringList{"A-1.XML                    12.346       20.0  札幌市北区"});
  // A second click on Check1 undoes its first, and all three cached lines come back, A-2 among
  // them.
  click(w->Check1);
  click(w->Command6);
  EXPECT_EQ(listLines().size(), 3) << "the cached A-2 is still listed";

  // The listing saves its state to bpass.tmp as CRLF lines; the last CRLF leaves an empty 21st
  // part. The numbers are written with a blank on each side, as " 255 ".
  const QStringList saved = fromCp932(fileBytes(home.file("bpass.tmp"))).split("\r\n");
  ASSERT_EQ(saved.size(), 21);
  EXPECT_EQ(saved.mid(1, 12), (QStringList{QDir::cleanPath(logs), "○", "2", " 0 ", " 0 ", " 255 ", "True", "False",
                                            " 0 ", " 0 ", " 1 ", " 0 "}));
  EXPECT_EQ(saved.mid(13, 7), (QStringList{" 1 ", "", "10", "999", "", "3999", "札幌"}));

  // Another folder empties the cache.
  w->Dir1->setPath(home.path());
  // Choosing another folder empties the cache, so the next listing reads the logs again and finds
  // only the two that are left.
  EXPECT_EQ(w->log_count(), 0);
  w->Dir1->setPath(logs);
  click(w->Command6);
  EXPECT_EQ(listLines().size(), 2);
}

// Activation restores what the listing (Command6) saved, so changes made after it are lost: "▲"
// and Option2 come back, and Combo3 returns to "2".
TEST_F(BoringWindow, ActivationRestoresTheSavedState) {
  w->Dir1->setPath(logs);
  w->Combo1->setCurrentText("▲");
  click(w->Option2);
  click(w->Command6);
  w->Combo1->setCurrentText("■");
  w->Combo3->setCurrentText("7");
  click(w->Option1);
  w->Form_Activate();
  EXPECT_EQ(w->Combo1->currentText(), "▲");
  EXPECT_EQ(w->Combo3->currentText(), "2");
  EXPECT_TRUE(w->Option2->isChecked());
  EXPECT_EQ(w->Combo1->count(), 13) << "the lists are filled once";
}

TEST_F(BoringWindow, RegistrationFromTheListWithItsMessages) {
  w->Dir1->setPath(logs);
  click(w->Command6);
  selectLine(0);
  selectLine(2);
  EXPECT_EQ(w->Label11->text(), "2");

  // No target file is selected in File2 yet, so registration only asks for one.
  click(w->Command2);
  EXPECT_EQ(home.prompter.messages(), QStringList{"柱状図を登録するファイルを選択して下さい。"});

  const QString target = data + "/chisou_men/bor.csv";
  writeFileBytes(target, "old\r\n");
  // Reactivating refills File2 so that the bor.csv just written can be selected.
  w->Form_Activate();
  ASSERT_TRUE(w->File2->selectName("bor.csv"));
  home.prompter.asked.clear();
  home.prompter.messageAnswers = {MsgAnswer::Cancel};
  click(w->Command2);
  EXPECT_EQ(fileBytes(target), "old\r\n") << "cancel leaves the target";

  // B-1 is deleted after listing, so registration can't read it; it is left out and named in the
  // completion message.
  QFile::remove(logs + "/B-1.xml");
  home.prompter.asked.clear();
  click(w->Command2);
  const QStringList msgs = home.prompter.messages();
  ASSERT_EQ(msgs.size(), 2);
  EXPECT_EQ(msgs[0], "登録ファイルを新規に作成します。既存のデータは消去されます。実行しますか。");
  EXPECT_TRUE(msgs[1].startsWith("ボーリング柱状図を登録しました。")) << msgs[1].toStdString();
  EXPECT_TRUE(msgs[1].contains("B-1.xml")) << "the missing log is reported";
  // The new registration replaces the "old" line; A-1's line carries its position, blank fields,
  // name, the cleaned log path, the marker, the size and the colour.
  EXPECT_EQ(fromCp932(fileBytes(target)),
            "1,13950000.000,3500000.000, , , , , ,A-1," + QDir::cleanPath(logs) + "/A-1.XML,○,2, 0 , 0 , 255 \r\n");
  EXPECT_FALSE(w->Label13->isVisible());

  // Appending the same log again adds nothing; a log of another datum stops the run.
  home.prompter.asked.clear();
  // Command5 appends; A-1 is already in the target, so nothing is added and the message says it is
  // registered.
  click(w->Command5);
  EXPECT_TRUE(home.prompter.messages().last().contains("登録済み"));
  // With the window set to the world datum, A-1's datum 0 differs, so the run stops and the
  // target's bytes stay unchanged.
  tokyo = false;
  wgs = true;
  const QByteArray before = fileBytes(target);
  home.prompter.asked.clear();
  click(w->Command5);
  ASSERT_EQ(home.prompter.messages().size(), 2);
  EXPECT_TRUE(home.prompter.messages()[1].startsWith("柱状図の測地系が異なりますので登録を中止します。"));
  EXPECT_EQ(fileBytes(target), before);
}
