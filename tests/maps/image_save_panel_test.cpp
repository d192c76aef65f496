/*
 * Tests the panel that saves a canvas's picture to a file. Each test builds its own Fixture, may
 * pick a format button, types a name into Text16 and presses Command29 (save) or Command30
 * (cancel). It then checks the files in the output folder, the messages the prompter recorded and
 * whether the panel hid. The Fixture's picture is larger than the widget, so the read-back checks
 * can show that only the widget's 160 x 120 area is saved.
 */
#include "maps/image_save_panel.h"
#include "platform/image_io.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// A canvas of 160 x 120 pixels: white, a red block at the top left, a blue one at the
// bottom right, and picture drawn beyond the canvas's size that a saved image leaves out.
struct Fixture {
  // Declared first because `folder` below is initialised from `home.file`, and members are built
  // in declaration order.
  test::TempHome home;
  QWidget window;
  // Parented to `window`, so Qt deletes the canvas and the panel along with the window when the
  // Fixture ends.
  MapCanvas* canvas = new MapCanvas(&window);
  ImageSavePanel* panel = new ImageSavePanel(canvas, &window);
  QString folder = home.file("out");

  Fixture() {
    // The picture is 300 x 300 while the widget is 160 x 120, so the green block at 200,200 lies
    // in the picture but outside the widget.
    canvas->ensureImageSize(QSize(300, 300));
    canvas->resize(160, 120);
    canvas->Cls();
    QPainter* p = canvas->hDC().painter();
    p->fillRect(QRect(0, 0, 40, 30), QColor(255, 0, 0));
    p->fillRect(QRect(120, 90, 40, 30), QColor(0, 0, 255));
    p->fillRect(QRect(200, 200, 50, 50), QColor(0, 255, 0));
    canvas->Refresh();
    QDir().mkpath(folder);
    // Points the folder list at "out", the place every test looks for saved files.
    panel->Dir2->setPath(folder);
    panel->show();
  }
};

// A tolerance of 0 asks for exact colours; the JPEG case passes 24 because its compression shifts
// colours slightly.
void expectCanvas(const QImage& img, int tolerance) {
  // An ASSERT in a void helper returns from it at once, so a wrong size skips the pixel checks.
  ASSERT_EQ(img.size(), QSize(160, 120));
  auto near = [&](QPoint at, QColor want) {
    const QColor c = img.pixelColor(at);
    EXPECT_NEAR(c.red(), want.red(), tolerance) << at.x() << "," << at.y();
    EXPECT_NEAR(c.green(), want.green(), tolerance) << at.x() << "," << at.y();
    EXPECT_NEAR(c.blue(), want.blue(), tolerance) << at.x() << "," << at.y();
  };
  // The first point lies inside the red block (0..39, 0..29), the second inside the blue block
  // (120..159, 90..119), and the third in white between them.
  near({10, 10}, QColor(255, 0, 0));
  near({140, 110}, QColor(0, 0, 255));
  near({80, 60}, QColor(255, 255, 255));
}

}  // namespace

TEST(ImageSavePanel, SavesEachFormatAndReadsBack) {
  struct Case {
    // Pointer to the radio-button member that selects this case's format, applied to each
    // fixture's panel.
    QRadioButton* ImageSavePanel::*option;
    const char* ext;
    const char* format;
    int tolerance;
  };
  const Case cases[] = {{&ImageSavePanel::Option1, ".bmp", "BMP", 0},
                        {&ImageSavePanel::Option2, ".jpg", "JPG", 24},
                        {&ImageSavePanel::Option3, ".png", "PNG", 0}};
  for (const Case& c : cases) {
    // A fresh fixture for each format, so one case's file or message cannot satisfy the next.
    Fixture f;
    (f.panel->*c.option)->setChecked(true);
    f.panel->Text16->setText("map1");
    f.panel->Command29_Click();
    const QString target = QDir(f.folder).filePath(QStringLiteral("map1") + c.ext);
    expectCanvas(loadImageAs(target, c.format), c.tolerance);
    // On success the only message is the full target path followed by the Japanese "saved as"
    // suffix.
    EXPECT_EQ(f.home.prompter.messages(), QStringList{target + "として保存されました。"});
    EXPECT_TRUE(f.panel->isHidden());
    // JPEG and PNG go through a BMP of the map in the program folder, which is not left there.
    EXPECT_FALSE(QFileInfo::exists(f.home.file("bmp.bmp"))) << c.ext;
  }
}

// A name typed with the format's extension keeps one; a name with another ending gets it.
TEST(ImageSavePanel, NameAsTypedGetsOneExtension) {
  const struct {
    const char* typed;
    const char* saved;
  } cases[] = {{"map1.bmp", "map1.bmp"}, {"map1.BMP", "map1.bmp"}, {"map1.v2", "map1.v2.bmp"}};
  for (const auto& c : cases) {
    Fixture f;
    f.panel->Text16->setText(QString::fromLatin1(c.typed));
    f.panel->Command29_Click();
    EXPECT_EQ(QDir(f.folder).entryList(QDir::Files), QStringList{QString::fromLatin1(c.saved)}) << c.typed;
  }
}

TEST(ImageSavePanel, EmptyNameDoesNothingAndCancelHides) {
  Fixture f;
  // With Text16 left empty, saving writes nothing, shows no prompt and leaves the panel open.
  f.panel->Command29_Click();
  EXPECT_FALSE(f.panel->isHidden());
  EXPECT_TRUE(QDir(f.folder).isEmpty());
  EXPECT_TRUE(f.home.prompter.asked.empty());
  f.panel->Command30_Click();
  EXPECT_TRUE(f.panel->isHidden());
}

TEST(ImageSavePanel, FailuresAreReportedAsFailures) {
  for (QRadioButton* ImageSavePanel::*option :
       {&ImageSavePanel::Option1, &ImageSavePanel::Option2, &ImageSavePanel::Option3}) {
    Fixture f;
    (f.panel->*option)->setChecked(true);
    // The target name is taken by a folder: neither the BMP nor a conversion can write it.
    for (const char* ext : {".bmp", ".jpg", ".png"}) QDir(f.folder).mkpath(QStringLiteral("map1") + ext);
    f.panel->Text16->setText("map1");
    f.panel->Command29_Click();
    // Exactly one message, a failure rather than the success text. The panel stays shown after the
    // failure.
    ASSERT_EQ(f.home.prompter.messages().size(), 1);
    EXPECT_FALSE(f.home.prompter.messages()[0].contains("として保存されました。"));
    EXPECT_TRUE(f.home.prompter.messages()[0].contains("could not be saved"));
    EXPECT_FALSE(f.panel->isHidden());
  }
}

TEST(ImageSavePanel, NamesThatAreNotOneFileAreRefused) {
  // A parent step, a forward slash or a backslash each makes the name something other than a
  // single file in the chosen folder.
  for (const char* name : {"../escape", "sub/map", "a\\b"}) {
    Fixture f;
    // Japanese mode makes the refusal come out in the Japanese text compared below.
    programState().language_mode = "Japanese";
    f.panel->Text16->setText(name);
    f.panel->Command29_Click();
    EXPECT_EQ(f.home.prompter.messages(), QStringList{QStringLiteral("「%1」はファイル名に使えません。").arg(name)});
    // Checks that "../escape" did not land one level up, in the home folder.
    EXPECT_FALSE(QFileInfo::exists(f.home.file("escape.bmp")));
    EXPECT_TRUE(QDir(f.folder).isEmpty());
  }
}

TEST(ImageSavePanel, DriveWithoutAFolderLeavesTheFolderList) {
  Fixture f;
  // Choosing a drive that does not exist leaves the folder list where it was and shows no prompt.
  // Choosing an existing one moves the list to it.
  f.panel->Drive2->setDrive(f.home.file("no-such-medium"));
  EXPECT_EQ(f.panel->Dir2->path(), QDir::cleanPath(f.folder));
  f.panel->Drive2->setDrive(f.home.path());
  EXPECT_EQ(f.panel->Dir2->path(), QDir::cleanPath(f.home.path()));
  EXPECT_TRUE(f.home.prompter.asked.empty());
}
