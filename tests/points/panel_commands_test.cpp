// The point panel's buttons beside Save: Close and its question, memo, end of line input,
// colours, the point-link panel and the GPS position.
#include "core/basic_number.h"
#include "core/cp932.h"
#include "points/panel_commands.h"
#include "points/point_files.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// Implements both hosts the commands call: it draws into a 400 by 300 picture through a real
// MapView, records which shapes are shown and where, counts redraws in gamenCalls and hands out
// kakomi segments as the clicked outline. Both Gamen_out forms reread the point table from a file,
// so after a redraw the table holds what Save wrote.
struct Host : PointHost, PanelHost {
  PointTable* table = nullptr;
  MapView view;
  QImage picture{400, 300, QImage::Format_RGB32};
  DeviceContext dc{&picture};
  int gamenCalls = 0;
  bool shape2Visible = false, shape8Visible = true;
  double shape2Left = 0, shape2Top = 0;
  struct Seg {
    double x1, y1, x2, y2;
    bool visible;
  };
  // Segments of the clicked outline in canvas twips; hideKakomi clears the visible flag of one.
  std::vector<Seg> kakomi;
  QString dataDir;
  QStringList opened;

  Host() {
    view.axis_mode = 1;  // map X, Y = canvas twips / 7.5 - 100 at scale 1
    view.view_scale = 1;
    picture.fill(Qt::white);
  }
  // ---- PointHost
  void henkan_px(double x, double y, float& px, float& py) override { view.henkan_px(x, y, px, py); }
  void showShape2(double l, double t) override {
    shape2Visible = true;
    shape2Left = l;
    shape2Top = t;
  }
  void hideShape2() override { shape2Visible = false; }
  // The width of 150 decides where the marker goes: the GPS test expects its left edge 75 twips
  // left of the point.
  double shape2Width() const override { return 150; }
  void hideShape8() override { shape8Visible = false; }
  void Gamen_out(const QString& path) override {
    ++gamenCalls;
    chisoumen_read(*table, 1, {path});
  }
  void setRedrawMode(int) override {}
  QStringList List1Items() const override { return {}; }
  QString List1Text() const override { return {}; }
  NumberingScheme numberingScheme() const override { return NumberingScheme::ByDate; }
  QString chosenPointFile() const override { return "pts.csv"; }
  QPointF picture1TopLeft() const override { return {0, 0}; }
  double pickRadius() const override { return 50; }
  // ---- PanelHost
  MapView& mapView() override { return view; }
  DeviceContext& canvasDC() override { return dc; }
  void refreshCanvas() override {}
  void Gamen_out() override {
    ++gamenCalls;
    chisoumen_read(*table, 1, {programState().data_folder + "/chisou_men/pts.csv"});
  }
  // Returns segment k's two ends, or false for any k outside the list.
  bool kakomiElement(int k, double& x1, double& y1, double& x2, double& y2) const override {
    if (k < 0 || k >= static_cast<int>(kakomi.size())) return false;
    const Seg& s = kakomi[static_cast<size_t>(k)];
    x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
    return true;
  }
  void hideKakomi(int k) override {
    if (k >= 0 && k < static_cast<int>(kakomi.size())) kakomi[static_cast<size_t>(k)].visible = false;
  }
  QString dataFolder() const override { return dataDir; }
  void Shell_file(const QString& path) override { opened << path; }
};

// Canvas twips of a map position under the host's view.
double tw(double map) { return 7.5 * (map + 100); }

class PanelCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The save takes the language of the program folder, as the main window left it.
    writeFileBytes(home.file("Language.set"), "Japanese\r\n");
    programState().language_mode = "Japanese";
    // Data folder and point file name together give pointFile(), the file Save writes and
    // Gamen_out rereads.
    programState().data_folder = home.file("data");
    programState().point_file = "pts.csv";
    programState().current_sheet = "sheet";
    host.dataDir = home.file("data");
    QDir().mkpath(home.file("data/chisou_men"));
    // The point file starts empty; the tests take a non-empty file as a saved point.
    writeFileBytes(pointFile(), "");
    host.table = &table;
    window = std::make_unique<QWidget>();
    window->resize(1200, 900);
    // Both panels are children of window, which deletes them; save and cmds are declared after
    // window, so they are destroyed first while the panels still exist.
    panel = new PointPanel(window.get());
    link = new PointLinkPanel(window.get());
    // save is made before cmds, which takes it by reference.
    save = std::make_unique<PointCommands>(*panel, table, mouse, host);
    cmds = std::make_unique<PanelCommands>(*panel, *link, table, mouse, *save, host);
    window->show();
  }
  QString pointFile() const { return home.file("data/chisou_men/pts.csv"); }
  // A new point in the panel, as the popup's "new point" leaves it.
  void newPoint() {
    // The popup leaves the new position as text; mnu_sinki_Click takes the date the new point is
    // made on.
    mouse.NewPointXText = "1000.00";
    mouse.NewPointYText = "2000.00";
    save->mnu_sinki_Click(QDate(2026, 12, 12));
    panel->Combo1->setEditText("○");
  }

  TempHome home;
  PointTable table;
  MapMouseState mouse;
  Host host;
  std::unique_ptr<QWidget> window;
  PointPanel* panel = nullptr;
  PointLinkPanel* link = nullptr;
  std::unique_ptr<PointCommands> save;
  std::unique_ptr<PanelCommands> cmds;
};

}  // namespace

// Each case starts from an empty file and table and makes the point in Japanese, then switches
// both language_mode and Language.set, since the save takes the language file's setting; "Other"
// gets the English question.
TEST_F(PanelCommandsTest, CloseAsksInBothLanguagesAndSavesOnlyOnYes) {
  const struct {
    const char* language;
    std::optional<MsgAnswer> answer;  // nullopt: no question expected
    const char* question;
    bool saved;
  } cases[] = {
      {"Japanese", MsgAnswer::No, "データが保存されていません。保存しますか。", false},
      {"Japanese", MsgAnswer::Yes, "データが保存されていません。保存しますか。", true},
      {"English", MsgAnswer::No, "Data is not preserved. Do preserve it?", false},
      {"Other", MsgAnswer::No, "Data is not preserved. Do preserve it?", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.saved ? " yes" : " no"));
    writeFileBytes(pointFile(), "");
    chisoumen_read(table, 1, {pointFile()});
    programState().language_mode = "Japanese";
    newPoint();
    programState().language_mode = c.language;
    writeFileBytes(home.file("Language.set"), QByteArray(c.language) + "\r\n");
    home.prompter.asked.clear();
    // The prompter answers the Yes/No question from this queue.
    if (c.answer) home.prompter.messageAnswers = {*c.answer};
    const int redraws = host.gamenCalls;
    panel->Command22->click();
    if (c.answer) {
      ASSERT_FALSE(home.prompter.asked.empty());
      EXPECT_EQ(home.prompter.asked.front().text, QString::fromUtf8(c.question));
      EXPECT_EQ(home.prompter.asked.front().buttons, MsgButtons::YesNo);
    } else {
      EXPECT_TRUE(home.prompter.asked.empty());
    }
    // Only a Yes writes the point; on either answer the panel and both shapes are hidden and the
    // map is redrawn.
    EXPECT_EQ(!fileBytes(pointFile()).isEmpty(), c.saved);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(host.shape2Visible);
    EXPECT_FALSE(host.shape8Visible);
    EXPECT_GT(host.gamenCalls, redraws) << "redrawn also when nothing was saved";
  }
}

TEST_F(PanelCommandsTest, CloseWithoutQuestionOnceSavedAndOpenWhenTheSaveIsRefused) {
  newPoint();
  // With PointSaved at 1, Close asks nothing.
  panel->PointSaved = 1;
  panel->Command22->click();
  EXPECT_TRUE(home.prompter.asked.empty());
  EXPECT_FALSE(panel->isVisible());

  newPoint();
  panel->Text14[5]->setText("N15W,x");  // a comma would shift the fields: Save refuses
  // Yes is answered, but Save refuses the typed text, so the panel must stay open with the point
  // unsaved.
  home.prompter.messageAnswers = {MsgAnswer::Yes};
  panel->Command22->click();
  EXPECT_TRUE(panel->isVisible()) << "the refused save keeps what was typed";
  EXPECT_EQ(panel->Text14[5]->text(), "N15W,x");
  EXPECT_EQ(fileBytes(pointFile()), "");
}

TEST_F(PanelCommandsTest, ColoursGoIntoTheEntryAndThePanelAndACancelChangesNothing) {
  newPoint();
  const int k = panel->SelectedPoint;
  panel->setMarkColour(1, 2, 3);
  // Answers are taken in order: the first colour goes to the mark, nullopt cancels the second
  // dialog, the third goes to the line.
  home.prompter.colorAnswers = {QColor(200, 100, 50), std::nullopt, QColor(0, 128, 255)};
  panel->Command4->click();
  EXPECT_EQ(table.at(k).mark, (std::array<double, 3>{200, 100, 50}));
  EXPECT_EQ(panel->PanelMarkColour, (std::array<double, 3>{200, 100, 50}));
  EXPECT_EQ(panel->Shape1->fillColor(), QColor(200, 100, 50));
  panel->Command4->click();  // cancelled
  EXPECT_EQ(panel->PanelMarkColour, (std::array<double, 3>{200, 100, 50}));
  EXPECT_EQ(table.at(k).mark, (std::array<double, 3>{200, 100, 50}));
  panel->Command8->click();
  EXPECT_EQ(table.at(k).line, (std::array<double, 3>{0, 128, 255}));
  EXPECT_EQ(panel->Shape4->fillColor(), QColor(0, 128, 255));
  EXPECT_EQ(panel->PointSaved, 0) << "a colour does not mark the panel saved";

  // colourParts unpacks red from the low byte: 0x1020304 gives red 4, green 3, blue 2 and drops
  // the top byte 0x01, and 0xFF0000 is pure blue.
  const std::pair<int, std::array<double, 3>> parts[] = {
      {0, {0, 0, 0}}, {255, {255, 0, 0}}, {0x00FF00, {0, 255, 0}}, {0xFF0000, {0, 0, 255}}, {0x1020304, {4, 3, 2}}};
  for (const auto& [c, rgb] : parts) EXPECT_EQ(PanelCommands::colourParts(c), rgb) << c;
}

TEST_F(PanelCommandsTest, EndOfLineInputStoresTheClickedVerticesAndDrawsThem) {
  newPoint();
  const int k = panel->SelectedPoint;
  panel->setMarkColour(255, 0, 0);
  // Command6 starts line input and Command31 ends it.
  panel->Command6->click();
  EXPECT_EQ(mouse.LineInputOn, 1);
  // Two joined segments give three vertices, the first segment's two ends and the second's far
  // end; tw(10) is 7.5 * 110 = 825 twips, so they map back to (10,20), (110,20) and (110,120).
  host.kakomi = {{tw(10), tw(20), tw(110), tw(20), true}, {tw(110), tw(20), tw(110), tw(120), true}};
  mouse.VertexCount = 3;
  panel->Command31->click();
  EXPECT_EQ(table.at(k).vx, (std::vector<double>{10, 110, 110}));
  EXPECT_EQ(table.at(k).vy, (std::vector<double>{20, 20, 120}));
  EXPECT_FALSE(host.kakomi[0].visible);
  EXPECT_FALSE(host.kakomi[1].visible);
  EXPECT_EQ(mouse.LineInputOn, 0);
  EXPECT_EQ(mouse.VertexCount, 0);
  // The line is on the canvas in the mark colour, between the first two vertices.
  float px = 0, py = 0;
  host.view.henkan_px(60, 20, px, py);
  // The picture pixel is taken at half the canvas position; map (60,20) lies midway along the
  // first edge.
  EXPECT_EQ(host.picture.pixelColor(qRound(px * 0.5), qRound(py * 0.5)), QColor(255, 0, 0));

  // Ending with no vertex entered leaves the stored line alone.
  panel->Command6->click();
  host.kakomi[0] = {tw(50), tw(50), tw(60), tw(60), true};
  panel->Command31->click();
  EXPECT_EQ(table.at(k).vx, (std::vector<double>{10, 110, 110}));
  EXPECT_EQ(mouse.LineInputOn, 0);

  // More vertices than a saved line can hold are refused at once.
  host.kakomi.assign(148, {tw(1), tw(1), tw(2), tw(2), true});
  panel->Command6->click();
  mouse.VertexCount = 148;
  panel->Command31->click();
  EXPECT_EQ(table.at(k).vx.size(), 3u);
  ASSERT_FALSE(home.prompter.messages().isEmpty());
  EXPECT_TRUE(home.prompter.messages().last().contains("137"));
}

// kVerticesPerLine vertices are stored and survive a save and reread; one more is refused with a
// message and leaves the new point with no vertices.
TEST_F(PanelCommandsTest, LineOfTheMostVerticesIsSavedAndOneMoreIsRefused) {
  const struct {
    int vertices;
    bool kept;
  } cases[] = {{kVerticesPerLine, true}, {kVerticesPerLine + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertices);
    writeFileBytes(pointFile(), "");
    chisoumen_read(table, 1, {pointFile()});
    newPoint();
    const int k = panel->SelectedPoint;
    panel->Command6->click();
    host.kakomi.clear();
    // n vertices come from n - 1 chained segments; vertex i is at (i, i % 7), so the last is (n -
    // 1, (n - 1) % 7).
    for (int i = 0; i + 1 < c.vertices; ++i)
      host.kakomi.push_back({tw(i), tw(i % 7), tw(i + 1), tw((i + 1) % 7), true});
    mouse.VertexCount = c.vertices;
    home.prompter.asked.clear();
    panel->Command31->click();  // "線終了"
    EXPECT_EQ(home.prompter.messages().isEmpty(), c.kept);
    if (!c.kept) {
      EXPECT_EQ(table.at(k).vertexCount(), 0);
      continue;
    }
    ASSERT_EQ(table.at(k).vertexCount(), c.vertices);
    // Saving and rereading the file checks that the whole vertex list is written, not only what
    // the table holds.
    save->savePoint();
    PointTable reread;
    chisoumen_read(reread, 1, {pointFile()});
    ASSERT_EQ(reread.count(), 1) << fileBytes(pointFile()).toStdString();
    ASSERT_EQ(reread.at(1).vertexCount(), c.vertices);
    EXPECT_EQ(reread.at(1).vx.back(), c.vertices - 1.0);
    EXPECT_EQ(reread.at(1).vy.back(), (c.vertices - 1) % 7);
  }
}

// The link panel's OK button takes an address typed in Text12; otherwise the selected file is
// linked as its folder when that folder holds chisou_men, left in place in the 水位 folder, or else
// copied into the data folder.
TEST_F(PanelCommandsTest, TheLinkIsAnAddressAFolderAFileInPlaceOrACopy) {
  const QString src = home.file("src");
  QDir().mkpath(src + "/model/chisou_men");
  QDir().mkpath(home.file("水位"));
  writeFileBytes(src + "/log.pdf", "pdf");
  writeFileBytes(home.file("水位/w.csv"), "1,2");
  panel->Label3->setPath("old");

  // Opening the link panel leaves the point unsaved.
  panel->Command41->click();
  EXPECT_TRUE(link->isVisible());
  EXPECT_EQ(panel->PointSaved, 0);

  // "http://" is not taken as an address: the file branch runs with no file chosen.
  link->Dir8->setPath(src);
  link->Command42->click();
  EXPECT_EQ(panel->Label3->path(), "");
  EXPECT_FALSE(link->isVisible());

  link->show();
  link->Text12->setText("http://example.jp/a");
  link->Command42->click();
  EXPECT_EQ(panel->Label3->path(), "http://example.jp/a");
  EXPECT_TRUE(link->isVisible()) << "an address leaves the panel open";
  link->Text12->setText("http://");

  // A file: copied into the data folder, the link its bare name.
  link->Drive8->setDrive(src);
  EXPECT_EQ(link->Dir8->path(), QDir::cleanPath(src));
  ASSERT_TRUE(link->File10->selectName("log.pdf"));
  link->Command42->click();
  EXPECT_EQ(panel->Label3->path(), "log.pdf");
  EXPECT_EQ(fileBytes(home.file("data/log.pdf")), "pdf");

  // A folder holding a chisou_men folder (a data or model folder): the folder itself.
  const QString model = home.file("model");
  QDir().mkpath(model + "/chisou_men");
  writeFileBytes(model + "/a.txt", "a");
  link->Dir8->setPath(model);
  ASSERT_TRUE(link->File10->selectName("a.txt"));
  link->Command42->click();
  EXPECT_EQ(panel->Label3->path(), QDir::cleanPath(model));

  // A water-level file stays where it is.
  link->Dir8->setPath(home.file("水位"));
  ASSERT_TRUE(link->File10->selectName("w.csv"));
  link->Command42->click();
  EXPECT_EQ(panel->Label3->path(), QDir::cleanPath(home.file("水位")) + "/w.csv");

  // A copy that cannot be written is told and the link is kept.
  writeFileBytes(home.file("plain-file"), "x");
  // The data folder is now a plain file, so the copy cannot be written.
  host.dataDir = home.file("plain-file");
  link->Dir8->setPath(src);
  ASSERT_TRUE(link->File10->selectName("log.pdf"));
  home.prompter.asked.clear();
  link->show();
  link->Command42->click();
  EXPECT_EQ(panel->Label3->path(), QDir::cleanPath(home.file("水位")) + "/w.csv");
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_TRUE(home.prompter.messages()[0].contains("log.pdf"));
  EXPECT_TRUE(link->isVisible());

  // Command43 closes the link panel without changing the link.
  link->Command43->click();
  EXPECT_FALSE(link->isVisible());
}

// The copy replaces the data folder's file of that name in whatever case it is spelled there:
// asked first, then written over; no second file beside it. Refused, both stay as they were.
TEST_F(PanelCommandsTest, TheLinkCopyReplacesTheDataFolderFileOfThatNameInAnyCase) {
  const QString src = home.file("src");
  writeFileBytes(src + "/photo.jpg", "new");
  for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
    const bool yes = answer == MsgAnswer::Yes;
    SCOPED_TRACE(yes ? "replaced" : "kept");
    writeFileBytes(home.file("data/PHOTO.JPG"), "old");
    panel->Label3->setPath("before");
    panel->Command41->click();
    link->Dir8->setPath(src);
    ASSERT_TRUE(link->File10->selectName("photo.jpg"));
    home.prompter.asked.clear();
    home.prompter.messageAnswers = {answer};
    link->Command42->click();
    // Exactly one question is asked, naming the file as it is spelled in the data folder.
    ASSERT_EQ(home.prompter.messages().size(), 1);
    EXPECT_TRUE(home.prompter.messages()[0].contains("PHOTO.JPG")) << home.prompter.messages()[0].toStdString();
    EXPECT_EQ(fileBytes(home.file("data/PHOTO.JPG")), yes ? "new" : "old");
    // On a case-sensitive file system a plain copy would add photo.jpg beside PHOTO.JPG; this
    // checks it never does.
    EXPECT_FALSE(QFile::exists(home.file("data/photo.jpg"))) << "no second file beside PHOTO.JPG";
    // No keeps the old link "before"; Yes links the existing spelling PHOTO.JPG.
    EXPECT_EQ(panel->Label3->path(), yes ? "PHOTO.JPG" : "before");
    link->Command43->click();
  }
}

// Command23 opens a memo only from the txt folder under chisou_men and only when its file exists:
// a missing name, a name reaching up to chisou_men/secret.txt and an empty name open nothing.
TEST_F(PanelCommandsTest, MemoOpensOnlyAnExistingMemoInsideItsFolder) {
  writeFileBytes(home.file("data/chisou_men/txt/080605-001.txt"), "memo");
  writeFileBytes(home.file("data/chisou_men/secret.txt"), "x");
  const std::pair<const char*, bool> cases[] = {{"080605-001", true}, {"080605-002", false}, {"../secret", false}, {"", false}};
  for (const auto& [name, opens] : cases) {
    host.opened.clear();
    panel->memo->setText(name);
    cmds->Command23_Click();
    EXPECT_EQ(host.opened.size(), opens ? 1 : 0) << name;
  }
}

// Before any fix the GPS position is 0, written with two decimals; the marker's left edge is tw(0)
// - 150 / 2 = 750 - 75 = 675.
TEST_F(PanelCommandsTest, GpsPositionBeforeAnyFixIsZero) {
  newPoint();
  panel->Command36->click();
  EXPECT_EQ(panel->Text14[0]->text(), "0.00");
  EXPECT_EQ(panel->Text14[1]->text(), "0.00");
  EXPECT_TRUE(host.shape2Visible);
  EXPECT_DOUBLE_EQ(host.shape2Left, 7.5 * 100 - 75);
  // Positions are degrees times 100000: longitude 139.5 gives X 13950000.00 and latitude 35.25
  // gives Y 3525000.00.
  panel->LastGpsLon = 139.5;
  panel->LastGpsLat = 35.25;
  panel->Command36->click();
  EXPECT_EQ(panel->Text14[0]->text(), "13950000.00");
  EXPECT_EQ(panel->Text14[1]->text(), "3525000.00");
}
