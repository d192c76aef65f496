// The desktop hands the program a file (a double-click; the menu entry's "vantrel %f"): a
// point file becomes the current data folder and point file, as if chosen and saved in the
// basic settings; a stereonet plot file goes to the stereonet window; anything else is
// refused with a message in the current language.
#include "journey.h"

#include "shell/later_copy.h"

#include "core/cp932.h"
#include "core/textfile.h"
#include "platform/file_lists.h"
#include "shell/command_line_file.h"
#include "shell/window_registry.h"
#include "state/program_state.h"
#include "stereonet/frm_stereonet.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

// A stereonet window as the registry would hold it: what it was given.
class StandInStereonet : public QWidget {
  Q_OBJECT
 public:
  QStringList files;
  bool accept = true;
  Q_INVOKABLE bool addPlotFile(const QString& path) {
    files << path;
    return accept;
  }
};

const QString kPlotLine = QStringLiteral("30.5\t45\tL\t#001 1 2026/01/01 10:00:00 a\t{Circle\t12\t-1\t4\t0\t-1\tRGB[255,0,0]\tRGB[0,0,255]}");

class DesktopOpenJourney : public Journey {
 protected:
  void startIn(const char* language) {
    writeLines(program("Language.set"), {QString::fromLatin1(language)});
    startProgram();
    newMessages();
  }
  QStringList settings() { return cp932Lines(program("settei.ini")); }
};

TEST_F(DesktopOpenJourney, APointFileBecomesTheCurrentDataFolderAndFile) {
  // Two surveys; the program starts on the first, the desktop hands it a file of the second.
  const QString first = data("first"), second = data("second");
  for (const QString& f : {first, second}) QDir().mkpath(f + "/chisou_men");
  writeLines(first + "/chisou_men/old.csv", {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
  writeLines(second + "/chisou_men/a.csv", {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
  writeLines(second + "/chisou_men/Coast.CSV", {"0,2,2, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
  // Each survey's folder holds its own sheet.
  const std::pair<QString, QString> sheets[] = {{first, "inland"}, {second, "coast"}};
  for (const auto& [folder, sheet] : sheets) {
    QImage scan(24, 16, QImage::Format_RGB32);
    scan.fill(Qt::gray);
    ASSERT_TRUE(scan.save(folder + "/" + sheet + ".bmp", "BMP"));
    writeLines(folder + "/" + sheet + ".set", {"E,139,45,0,N,35,40,0,E,139,46,0,N,35,39,20"});
  }
  auto listed = [this] {
    QStringList names;
    for (int i = 0; i < main->List2->count(); ++i) names << main->List2->item(i)->text();
    return names;
  };
  startIn("Japanese");

  EXPECT_EQ(openCommandLineFile(*main, second + "/chisou_men/Coast.CSV"), CommandLineFile::PointFile);
  EXPECT_EQ(newMessages(), QStringList());
  const QStringList s = settings();
  ASSERT_GE(s.size(), 18);
  EXPECT_EQ(s[2], second);
  EXPECT_EQ(s[17], "Coast.CSV");
  EXPECT_EQ(main->File11->selectedNames(), QStringList{"Coast.CSV"});
  EXPECT_EQ(programState().data_folder, second);
  EXPECT_EQ(programState().point_file_path, second + "/chisou_men/Coast.CSV");
  EXPECT_FALSE(main->Frame2->isVisible()) << "the settings panel closes once saved";
  // The map folder follows: the sheet list is the second survey's.
  ASSERT_GE(s.size(), 25);
  EXPECT_EQ(s[24], second);
  EXPECT_EQ(programState().map_folder, second);
  EXPECT_EQ(listed(), QStringList{"coast"});

  // And back to the first survey through a relative name.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(first);
  EXPECT_EQ(openCommandLineFile(*main, "chisou_men/old.csv"), CommandLineFile::PointFile);
  QDir::setCurrent(cwd);
  EXPECT_EQ(settings().value(2), first);
  EXPECT_EQ(settings().value(17), "old.csv");
  EXPECT_EQ(settings().value(24), first);
  EXPECT_EQ(listed(), QStringList{"inland"});

  // A sheet of the first survey open: the second survey's file closes it, the map is empty.
  main->Picture1->window()->resize(1000, 800);
  chooseRow(main->List2, "inland");
  ASSERT_EQ(programState().current_sheet, "inland");
  newMessages();
  auto colours = [this] {
    const QImage shown = canvas();
    QSet<QRgb> seen;
    for (int y = 0; y < shown.height(); y += 4)
      for (int x = 0; x < shown.width(); x += 4) seen.insert(shown.pixel(x, y));
    return seen.size();
  };
  ASSERT_GT(colours(), 1) << "the sheet is drawn";
  EXPECT_EQ(openCommandLineFile(*main, second + "/chisou_men/Coast.CSV"), CommandLineFile::PointFile);
  EXPECT_EQ(newMessages(), QStringList());
  EXPECT_EQ(programState().current_sheet, "");
  EXPECT_EQ(listed(), QStringList{"coast"});
  EXPECT_EQ(colours(), 1) << "nothing of the first survey is drawn";
}

// A survey whose point-file folder is spelt in capitals (copied from a Windows machine):
// its point file opens as the current one, and it is the file on disk that is used.
TEST_F(DesktopOpenJourney, APointFileInAFolderSpeltInCapitalsOpensToo) {
  const QString survey = data("copied");
  QDir().mkpath(survey + "/CHISOU_MEN");
  writeLines(survey + "/CHISOU_MEN/a.csv", {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
  startIn("English");
  EXPECT_EQ(openCommandLineFile(*main, survey + "/CHISOU_MEN/a.csv"), CommandLineFile::PointFile);
  EXPECT_EQ(newMessages(), QStringList());
  const QStringList s = settings();
  ASSERT_GE(s.size(), 18);
  EXPECT_EQ(s[2], survey);
  EXPECT_EQ(s[17], "a.csv");
  EXPECT_EQ(programState().data_folder, survey);
  EXPECT_EQ(QFileInfo(programState().point_file_path).canonicalFilePath(),
            QFileInfo(survey + "/CHISOU_MEN/a.csv").canonicalFilePath());
  EXPECT_FALSE(main->Frame2->isVisible());
  EXPECT_FALSE(QFileInfo::exists(survey + "/chisou_men")) << "no second folder beside it";
}

// A survey folder whose name settei.ini cannot hold: the save refuses it, says why, and the
// panel stays open with the choice.
TEST_F(DesktopOpenJourney, APointFileTheSettingsCannotNameIsRefusedBySave) {
  const QString survey = data(QStringLiteral("調査\U00020BB7"));
  QDir().mkpath(survey + "/chisou_men");
  writeLines(survey + "/chisou_men/a.csv", {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
  startIn("English");
  EXPECT_EQ(openCommandLineFile(*main, survey + "/chisou_men/a.csv"), CommandLineFile::Refused);
  const QStringList told = newMessages();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith("This name holds characters the settings file cannot store")) << told[0].toStdString();
  EXPECT_TRUE(main->Frame2->isVisible());
  EXPECT_EQ(main->File11->selectedNames(), QStringList{"a.csv"});
  EXPECT_FALSE(QFileInfo::exists(program("settei.ini")));
}

TEST_F(DesktopOpenJourney, AStereonetFileGoesToTheStereonetWindow) {
  writeLines(data("planes.txt"), {kPlotLine, kPlotLine});
  startIn("Japanese");
  QPointer<StandInStereonet> shown;
  main->windows().add("frm_Stereonet", [&shown](QWidget*) { return shown = new StandInStereonet; });

  EXPECT_EQ(openCommandLineFile(*main, data("planes.txt")), CommandLineFile::Stereonet);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->files, QStringList{data("planes.txt")});
  EXPECT_EQ(newMessages(), QStringList());
  EXPECT_FALSE(QFileInfo::exists(program("settei.ini"))) << "the basic settings were left alone";
}

TEST_F(DesktopOpenJourney, WithoutAStereonetWindowTheFileIsRefusedInTheCurrentLanguage) {
  writeLines(data("planes.txt"), {kPlotLine});
  startIn("English");
  WindowRegistry none(main.get());
  EXPECT_EQ(openStereonetFile(none, data("planes.txt")), CommandLineFile::Refused);
  const QStringList told = newMessages();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith("The stereonet window is not available")) << told[0].toStdString();
  EXPECT_TRUE(told[0].contains(data("planes.txt")));
}

TEST_F(DesktopOpenJourney, OtherFilesAreRefusedWithAMessage) {
  QDir().mkpath(data("chisou_men"));
  writeLines(data("notes.txt"), {"a field note"});
  writeLines(data("sheet.csv"), {"1,2,3"});  // a CSV outside chisou_men is no point file
  writeLines(data("bad.txt"), {"30\t45\tX\tlabel\t{Circle\t12\t-1\t4\t0\t-1\tRGB[1,2,3]\tRGB[1,2,3]}"});
  QDir().mkpath(data("chisou_men/folder.csv"));
  struct Case {
    const char* language;
    QString file;
    QString message;
  };
  const std::vector<Case> cases = {
      {"Japanese", data("notes.txt"), "このファイルは開けません。"},
      {"English", data("sheet.csv"), "This file cannot be opened."},
      {"English", data("bad.txt"), "This file cannot be opened."},
      {"Japanese", data("missing.csv"), "ファイルが見つかりません"},
      {"English", data("chisou_men/missing.csv"), "The file was not found"},
      {"English", data("chisou_men/folder.csv"), "This is a folder, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    startIn(c.language);
    EXPECT_EQ(openCommandLineFile(*main, c.file), CommandLineFile::Refused);
    const QStringList told = newMessages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(c.message)) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(c.file)));
    EXPECT_FALSE(QFileInfo::exists(program("settei.ini")));
  }
}

// What is no file to open (a FIFO, which would hold the window until a writer came; a
// device, which never ends; a folder) is told as what it is in the current language, and
// nothing is opened or saved.
TEST_F(DesktopOpenJourney, WhatIsNoFileIsToldAsWhatItIs) {
  QDir().mkpath(data("chisou_men"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(data("net.txt")).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(data("chisou_men/pipe.csv")).constData(), 0600), 0);
  QDir().mkpath(data("planes"));
  struct Case {
    const char* language;
    QString file;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"English", data("net.txt"), "This is not an ordinary file"},
      {"Japanese", data("chisou_men/pipe.csv"), "通常のファイルではない"},
      {"English", "/dev/zero", "This is not an ordinary file"},
      {"Japanese", data("planes"), "フォルダです"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    startIn(c.language);
    QPointer<StandInStereonet> shown;
    main->windows().add("frm_Stereonet", [&shown](QWidget*) { return shown = new StandInStereonet; });
    EXPECT_EQ(openCommandLineFile(*main, c.file), CommandLineFile::Refused);
    const QStringList told = newMessages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.says))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(c.file));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(QFileInfo::exists(program("settei.ini")));
  }
}

// What a later copy hands over that is no regular file is told as what it is, as at the
// start: a device is not "not found".
TEST_F(DesktopOpenJourney, WhatALaterCopyHandsOverIsToldAsWhatItIs) {
  QDir().mkpath(data("planes"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(data("net.txt")).constData(), 0600), 0);
  struct Case {
    QString file;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"/dev/zero", "This is not an ordinary file"},
      {data("net.txt"), "This is not an ordinary file"},
      {data("gone.txt"), "The file was not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    startIn("English");
    answerLaterCopy(*main, LaterCopyRequest{LaterCopyRequest::NotAFile, QFile::encodeName(c.file)});
    const QStringList told = newMessages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.says))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(c.file));
    EXPECT_FALSE(QFileInfo::exists(program("settei.ini")));
  }
}

// A point file whose name holds a line end (given on the command line) would split line 18
// of the settings and shift every later line: the save refuses it and says why.
TEST_F(DesktopOpenJourney, APointFileNameLine18CannotHoldIsRefused) {
  const QString survey = data("survey");
  QDir().mkpath(survey + "/chisou_men");
  writeLines(survey + "/chisou_men/a.csv", {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
  startIn("English");
  ASSERT_EQ(openCommandLineFile(*main, survey + "/chisou_men/a.csv"), CommandLineFile::PointFile);
  const QByteArray before = test::fileBytes(program("settei.ini"));
  for (const char* name : {"x\nopen.csv", "x\r.csv"}) {
    const QString file = survey + "/chisou_men/" + QString::fromLatin1(name);
    writeLines(file, {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
    EXPECT_EQ(openCommandLineFile(*main, file), CommandLineFile::Refused) << name;
    const QStringList told = newMessages();
    ASSERT_EQ(told.size(), 1) << name;
    EXPECT_TRUE(told[0].startsWith("This point file's name cannot be stored in the settings file")) << told[0].toStdString();
    EXPECT_EQ(test::fileBytes(program("settei.ini")), before) << name;
  }
  // The next start still has every setting in its place.
  startIn("English");
  EXPECT_EQ(programState().data_folder, survey);
  EXPECT_EQ(programState().point_file, QString("a.csv"));
  // A comma is no line end: a name alone on line 18 is read whole.
  writeLines(survey + "/chisou_men/x,y.csv", {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
  EXPECT_EQ(openCommandLineFile(*main, survey + "/chisou_men/x,y.csv"), CommandLineFile::PointFile);
  EXPECT_EQ(newMessages(), QStringList{});
  startIn("English");
  EXPECT_EQ(programState().point_file, QString("x,y.csv"));
}

// A message box as the window system shows it: the program's other windows go on while it
// is up (its own event loop), and when it closes, the window it was asked over (the active
// one) is active again, raised with it.
class MessageBoxLike : public ScriptedPrompter {
 public:
  MsgAnswer message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) override {
    const QPointer<QWidget> over = QApplication::activeWindow();
    QCoreApplication::processEvents();
    const MsgAnswer a = ScriptedPrompter::message(text, title, buttons, icon);
    if (over) {
      over->activateWindow();
      if (!QTest::qWaitForWindowActive(over, 5000)) ADD_FAILURE() << "the window under the message was not active again";
    }
    return a;
  }
};

// The program started with a stereonet plot file at its very first start (no settei.ini):
// the main window is shown, the file opened at once, and then the window system activates
// the main window first, whose activation asks for the basic settings.
class FirstStartWithAFile : public DesktopOpenJourney {
 protected:
  MessageBoxLike box;
  ~FirstStartWithAFile() override {
    main.reset();
    setPrompter(&home.prompter);
  }
  CommandLineFile startWith(const QString& file) {
    resetProgramState();
    setPrompter(&box);
    main = std::make_unique<frm_main>();
    main->show();
    return openCommandLineFileAtStart(*main, file);
  }
};

TEST_F(FirstStartWithAFile, TheStereonetWindowShowsAboveTheMainWindow) {
  writeLines(data("planes.txt"), {kPlotLine, kPlotLine});
  writeLines(program("Language.set"), {"English"});
  ASSERT_FALSE(QFileInfo::exists(program("settei.ini")));
  ASSERT_EQ(startWith(data("planes.txt")), CommandLineFile::Stereonet);
  QWidget* stereonet = main->windows().window("frm_Stereonet", false);
  ASSERT_TRUE(stereonet);
  // The main window's first activation: its message, then its settings panel.
  EXPECT_TRUE(QTest::qWaitFor([&] { return main->Frame2->isVisible() && QApplication::activeWindow() == stereonet; }, 5000));
  EXPECT_EQ(box.messages(), QStringList{"Please Do [BasicSetting]"});
  EXPECT_TRUE(main->Frame2->isVisible());
  EXPECT_TRUE(stereonet->isVisible());
  EXPECT_EQ(QApplication::activeWindow(), stereonet) << "the stereonet window is in front once the start is over";

  // Later the user goes to the main window: it stays in front.
  QMenuBar* bar = main->menuBar();
  click(bar, Qt::LeftButton, QPoint(bar->width() - 4, bar->height() / 2));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main.get(); }, 5000))
      << "the main window did not come to the front";
  EXPECT_EQ(box.messages().size(), 1);
}

// A survey set up in an earlier run; the program started with a plot file: the stereonet
// window, built before the settings are read, names their point file once the start is over.
TEST_F(FirstStartWithAFile, TheStereonetWindowNamesThePointFileOfTheSettings) {
  const QString survey = data("survey");
  QDir().mkpath(survey + "/chisou_men");
  writeLines(survey + "/chisou_men/a.csv", {"0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,"});
  startIn("English");
  ASSERT_EQ(openCommandLineFile(*main, survey + "/chisou_men/a.csv"), CommandLineFile::PointFile);
  main.reset();
  newMessages();

  writeLines(data("planes.txt"), {kPlotLine, kPlotLine});
  ASSERT_EQ(startWith(data("planes.txt")), CommandLineFile::Stereonet);
  auto* stereonet = qobject_cast<frm_Stereonet*>(main->windows().window("frm_Stereonet", false));
  ASSERT_TRUE(stereonet);
  EXPECT_TRUE(QTest::qWaitFor([&] { return stereonet->PointsLabel->text() == "Point file: a.csv"; }, 5000))
      << stereonet->PointsLabel->text().toStdString();
  EXPECT_EQ(box.messages(), QStringList{});
}

TEST(StereonetPlotFile, IsKnownByItsLines) {
  test::TempHome home;
  const QString tab = "\t";
  struct Case {
    const char* name;
    QByteArray bytes;
    bool plot;
  };
  const QByteArray line = toCp932(kPlotLine);
  const std::vector<Case> cases = {
      {"one line", line + "\r\n", true},
      {"several, a blank line between", line + "\r\n\r\n" + line + "\r\n", true},
      {"no line end", line, true},
      {"empty", "", false},
      {"eleven fields", toCp932(kPlotLine.section('\t', 0, 10)) + "\r\n", false},
      {"a second line that is no plot line", line + "\r\nhello\r\n", false},
      {"no L", toCp932(QString(kPlotLine).replace("\tL\t", "\tP\t")) + "\r\n", false},
      {"style not opened", toCp932(QString(kPlotLine).replace("{Circle", "Circle")) + "\r\n", false},
      {"style not closed", toCp932(kPlotLine.chopped(1)) + "\r\n", false},
      {"a point file", "0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,\r\n", false},
  };
  for (const Case& c : cases) {
    const QString f = home.file(QString::fromLatin1(c.name) + ".txt");
    test::writeFileBytes(f, c.bytes);
    EXPECT_EQ(isStereonetPlotFile(f), c.plot) << c.name;
  }
  EXPECT_FALSE(isStereonetPlotFile(home.file("missing.txt")));
}

// The first lines decide: a plot file far beyond what any reader takes whole is still known
// by its first lines, and a file of one endless line (or a FIFO, a device) is none.
TEST(StereonetPlotFile, IsKnownByItsFirstLinesAlone) {
  test::TempHome home;
  const QString plot = home.file("long_plot.txt");
  {
    QFile f(plot);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 20; ++i) ASSERT_GT(f.write(toCp932(kPlotLine) + "\r\n"), 0);
    ASSERT_TRUE(f.resize(kTextFileLimit + 1));  // sparse: no disk used
  }
  ASSERT_FALSE(readLines(plot)) << "no reader takes it whole";
  EXPECT_TRUE(isStereonetPlotFile(plot));
  const QString oneLine = home.file("one_line.txt");
  {
    QFile f(oneLine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_GT(f.write(toCp932(kPlotLine)), 0);
    ASSERT_TRUE(f.resize(kTextFileLimit + 1));  // the first line never ends
  }
  EXPECT_FALSE(isStereonetPlotFile(oneLine));
  ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("fifo.txt")).constData(), 0600), 0);
  EXPECT_FALSE(isStereonetPlotFile(home.file("fifo.txt")));
  EXPECT_FALSE(isStereonetPlotFile("/dev/zero"));
}

}  // namespace

#include "desktop_open_journey_test.moc"
