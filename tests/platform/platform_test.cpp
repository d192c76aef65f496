/*
 * Checks small platform helpers, mostly inside a temporary home whose scripted prompter answers
 * from queues and records every question. Images are written and read back in several formats,
 * links are opened only when they are web pages or existing documents, programs start with their
 * arguments in a chosen folder, twips are converted to pixels, and a folder button shortens long
 * paths. The document open hook set by one test is cleared at its end.
 */
#include "platform/file_lists.h"
#include "platform/image_io.h"
#include "platform/opener.h"
#include "platform/prompter.h"
#include "platform/twips.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

TEST(Prompter, ScriptedAnswersAndRecords) {
  TempHome home;
  home.prompter.messageAnswers.push_back(MsgAnswer::No);
  home.prompter.fileAnswers.push_back("/tmp/x.bmp");
  EXPECT_EQ(prompter().message("Delete?", "T", MsgButtons::YesNo), MsgAnswer::No);
  EXPECT_EQ(prompter().message("Saved"), MsgAnswer::Ok);
  EXPECT_EQ(prompter().openFile("Open", "", ""), "/tmp/x.bmp");
  EXPECT_EQ(prompter().saveFile("Save", "", ""), "") << "an empty queue cancels";
  EXPECT_FALSE(prompter().chooseColor(Qt::red).has_value());
  EXPECT_EQ(home.prompter.messages(), (QStringList{"Delete?", "Saved"}));
  // Five entries, one for each prompt: both messages, openFile, saveFile and chooseColor. A
  // cancelled save and an unanswered colour are recorded too, and index 2 is the openFile.
  ASSERT_EQ(home.prompter.asked.size(), 5u);
  EXPECT_EQ(home.prompter.asked[2].kind, "openFile");
}

TEST(ImageIo, SavesAndLoadsEachFormat) {
  TempHome home;
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 0));
  img.setPixelColor(5, 5, QColor(0, 0, 255));
  // "BMP" in capitals checks that the format still follows the extension whatever its case.
  for (const char* ext : {"bmp", "png", "jpg", "BMP"}) {
    const QString p = home.file(QString("map.") + ext);
    QString err;
    ASSERT_TRUE(saveImage(img, p, QString(), 95, &err)) << ext << err.toStdString();
    const QImage back = loadImage(p);
    ASSERT_FALSE(back.isNull()) << ext;
    EXPECT_EQ(back.size(), img.size()) << ext;
    EXPECT_EQ(imageFileSize(p), img.size()) << ext;
    const QColor c = back.pixelColor(20, 20);
    // JPEG is lossy, so each channel is allowed 8 either way. The single blue pixel at (5,5) is
    // checked only in the BMP file, below.
    EXPECT_NEAR(c.red(), 255, 8) << ext;
    EXPECT_NEAR(c.blue(), 0, 8) << ext;
  }
  EXPECT_EQ(loadImage(home.file("map.bmp")).pixelColor(5, 5), QColor(0, 0, 255));
}

TEST(ImageIo, FailuresAreReported) {
  TempHome home;
  QImage img(4, 4, QImage::Format_RGB32);
  QString err;
  EXPECT_FALSE(saveImage(img, home.file("x.gifx"), QString(), -1, &err));
  EXPECT_FALSE(err.isEmpty());
  EXPECT_FALSE(saveImage(QImage(), home.file("x.png")));
  EXPECT_FALSE(saveImage(img, home.file("no/such/folder/x.png")));
  writeFileBytes(home.file("bad.bmp"), "not an image");
  EXPECT_TRUE(loadImage(home.file("bad.bmp"), &err).isNull());
}

TEST(Opener, OpensOnlyDocumentsAndWebLinks) {
  TempHome home;
  std::vector<QUrl> opened;
  setDocumentOpenHook([&](const QUrl& u) {
    opened.push_back(u);
    return true;
  });
  writeFileBytes(home.file("report.pdf"), "%PDF-1.4");
  writeFileBytes(home.file("tool.desktop"), "[Desktop Entry]\nExec=rm -rf /\n");
  writeFileBytes(home.file("run.sh"), "#!/bin/sh\n");
  writeFileBytes(home.file("noext"), "#!/bin/sh\n");
  QFile::setPermissions(home.file("noext"), QFile::ReadOwner | QFile::ExeOwner);
  struct Case {
    QString link;
    OpenRefusal result;
  };
  const std::vector<Case> cases = {
      {"https://example.org/a?b=1", OpenRefusal::None},
      {"http://example.org", OpenRefusal::None},
      {home.file("report.pdf"), OpenRefusal::None},
      {"", OpenRefusal::Empty},
      {home.file("missing.pdf"), OpenRefusal::Missing},
      {home.file("tool.desktop"), OpenRefusal::Program},
      {home.file("run.sh"), OpenRefusal::Program},
      {home.file("noext"), OpenRefusal::Program},
      {"file:///etc/passwd", OpenRefusal::BadScheme},
      {"javascript:alert(1)", OpenRefusal::BadScheme},
      {"http://", OpenRefusal::BadScheme},
  };
  for (const auto& c : cases) EXPECT_EQ(openDocument(c.link), c.result) << c.link.toStdString();
  // Only the three links with OpenRefusal::None reach the hook, in list order. So opened[2] is the
  // local PDF as a file URL, and no refused link ever calls the hook.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2], QUrl::fromLocalFile(home.file("report.pdf")));
  setDocumentOpenHook(nullptr);
}

TEST(Launcher, StartsWithArgumentsInItsFolder) {
  TempHome home;
  const QString out = home.file("args.txt");
  QString err;
  // Under sh -c, "$0" is out and "$1" is "a b;c". The file's second line shows that the argument
  // with a space and a semicolon arrives as one word.
  ASSERT_TRUE(launchProgram("/bin/sh", {"-c", "pwd > \"$0\"; echo \"$1\" >> \"$0\"", out, "a b;c"}, home.path(), &err))
      << err.toStdString();
  QByteArray got;
  // The program may still be running when launchProgram returns, so this polls for up to 200 × 10
  // ms until both lines are written.
  for (int i = 0; i < 200 && got.count('\n') < 2; ++i) {
    QThread::msleep(10);
    got = vantrel::test::fileBytes(out);
  }
  EXPECT_EQ(got, (home.path() + "\na b;c\n").toLocal8Bit());
  EXPECT_FALSE(launchProgram(home.file("no-such-program"), {}, home.path(), &err));
}

TEST(Twips, FifteenPerPixel) {
  QWidget w;
  // At 15 twips per pixel: 150→10, 300→20, 1500→100, 750→50.
  placeTwips(&w, 150, 300, 1500, 750);
  EXPECT_EQ(w.geometry(), QRect(10, 20, 100, 50));
  // 7.5 twips is half a pixel and gives 1. Going back, 2 px × 15 = 30.
  EXPECT_EQ(twipsToPx(7.5), 1);
  EXPECT_EQ(pxToTwips(2), 30);
}

// A dialog asked without a folder opens in the home folder, never in the working folder.
TEST(Prompter, DialogsWithoutAFolderStartAtHome) {
  EXPECT_EQ(dialogStartFolder(QString()), QDir::homePath());
  EXPECT_EQ(dialogStartFolder(QStringLiteral("/data/survey")), QStringLiteral("/data/survey"));
}

// A folder button shows a long path cut in its middle, the whole path in its tool tip, and the
// whole path again once it is wide enough; the folder itself is never cut.
TEST(DriveList, LongFolderIsCutInTheMiddle) {
  DriveList button;
  button.resize(200, 24);
  button.show();
  const QString folder = QStringLiteral("/home/geologist/Documents/surveys/2026/kanto-north-field/maps/scans");
  button.setDriveText(folder);
  EXPECT_EQ(button.drive(), folder);
  const QString shown = button.text();
  // The shown text plus 8 px must fit in the button's width, so the cut leaves room around the
  // text.
  EXPECT_LE(button.fontMetrics().horizontalAdvance(shown) + 8, button.width()) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("scans"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_EQ(button.toolTip(), folder);

  // Once the button is 40 px wider than the whole path, the path is shown uncut and the tool tip
  // is cleared.
  button.resize(button.fontMetrics().horizontalAdvance(folder) + 40, 24);
  EXPECT_EQ(button.text(), folder);
  EXPECT_EQ(button.toolTip(), QString());

  button.setDriveText(QString());
  // With no folder, the button shows "..." rather than an empty face.
  EXPECT_EQ(button.text(), QStringLiteral("..."));
}
