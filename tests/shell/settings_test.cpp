#include "shell_fixture.h"

#include "borings/boring_window.h"
#include "devices/tiltrak_read2.h"
#include "pda/chikeizu_sel.h"
#include "pda/frm_chikeizu_bunkatu.h"
#include "state/basic_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <random>
#include <vector>

using namespace vantrel;
using vantrel::test::crlfLines;
using vantrel::test::fileBytes;
using vantrel::test::writeFileBytes;

namespace {

class Settings : public test::ShellTest {
 protected:
  QString maps;
  QString templates;

  // First start, the user picks the map folder and a point file and fills every control.
  frm_main& fillPanel() {
    maps = makeMapFolder("maps", {"a.csv", "b.csv"});
    templates = file("tmpl");
    QDir().mkpath(templates);
    writeText("tmpl/sheet.xls", "x");
    frm_main& m = start();
    m.Form_Activate();
    m.Dir10->setPath(maps);
    EXPECT_TRUE(m.File11->selectName("b.csv"));
    m.Dir3->setPath(templates);
    m.File4->selectName("sheet.xls");
    m.Combo4->setEditText("03");
    m.Combo5->setEditText("4800");
    m.Option4[1]->setChecked(true);
    m.Option5[1]->setChecked(true);
    const char* cells[] = {"Field", "B4", "C4", "D4", "E4"};
    for (int i = 0; i < 5; ++i) m.Text3[static_cast<size_t>(i)]->setText(cells[i]);
    m.Text5->setText("1000");
    m.Text6->setText("500");
    m.Text7->setText("250");
    m.Text8->setText("50");
    m.Text9->setText("4000");
    m.Text10->setText("2000");
    m.Option9->setChecked(true);
    return m;
  }
};

}  // namespace

TEST_F(Settings, SaveWritesTheTwentySevenLines) {
  frm_main& m = fillPanel();
  m.Command10_Click();
  const QStringList expected = {templates, "sheet.xls", maps, "03", "4800",
                                "False", "True", "False", "False", "True",
                                "Field", "B4", "C4", "D4", "E4",
                                "False", "True", "b.csv",
                                "1000", "500", "250", "50", "4000", "2000",
                                maps, "False", "True"};
  EXPECT_EQ(crlfLines(file("settei.ini")), expected);
  EXPECT_TRUE(m.Frame2->isHidden());
  EXPECT_EQ(programState().datum_flag, 1);
  EXPECT_EQ(programState().point_file, QString("b.csv"));
  EXPECT_EQ(programState().data_folder, maps);
  EXPECT_EQ(m.selected_point_file_count, 1);
  EXPECT_EQ(m.Label11->path(), maps);
  EXPECT_TRUE(QFileInfo(maps + "/data").isDir());
  EXPECT_EQ(m.map_view.frame.grid_nx, 100);
  EXPECT_EQ(m.map_view.frame.grid_ny, 100);
  // Every program-wide path is current at once, not only at the next reading.
  EXPECT_EQ(programState().map_folder, maps);
  EXPECT_EQ(QDir::cleanPath(programState().point_file_path), QDir::cleanPath(maps + "/chisou_men/b.csv"));
}

TEST_F(Settings, SecondStartReadsTheSameValuesBack) {
  {
    frm_main& m = fillPanel();
    m.Command10_Click();
  }
  home.prompter.asked.clear();
  frm_main& m = start();
  m.Form_Activate();
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_TRUE(m.Frame2->isHidden());
  EXPECT_EQ(m.Dir3->path(), templates);
  EXPECT_EQ(m.File4->fileName(), QString("sheet.xls"));
  EXPECT_EQ(m.Dir4->path(), maps);
  EXPECT_EQ(m.Dir10->path(), maps);
  EXPECT_EQ(m.Combo4->currentText(), QString("03"));
  EXPECT_EQ(m.Combo5->currentText(), QString("4800"));
  EXPECT_TRUE(m.Option4[1]->isChecked());
  EXPECT_FALSE(m.Option4[0]->isChecked());
  EXPECT_TRUE(m.Option5[1]->isChecked());
  EXPECT_FALSE(m.Option5[0]->isChecked());
  EXPECT_EQ(m.Text3[0]->text(), QString("Field"));
  EXPECT_EQ(m.Text3[4]->text(), QString("E4"));
  EXPECT_TRUE(m.Option7->isChecked());
  EXPECT_EQ(m.File11->fileName(), QString("b.csv"));
  EXPECT_EQ(m.selected_point_file_count, 1);
  EXPECT_EQ(m.Text6->text(), QString("500"));
  EXPECT_EQ(m.Text9->text(), QString("4000"));
  EXPECT_TRUE(m.Option9->isChecked());
  EXPECT_FALSE(m.Option8->isChecked());
  const ProgramState& st = programState();
  EXPECT_EQ(st.datum_flag, 1);
  EXPECT_EQ(st.point_file, QString("b.csv"));
  EXPECT_EQ(st.map_folder, maps);
  EXPECT_EQ(st.data_folder, maps);
  EXPECT_EQ(st.point_file_path, maps + "/chisou_men/b.csv");
  EXPECT_EQ(m.windowTitle(), QString("Vantrel Ver '08.06.05 (WGS-84)"));
  // Saving again without a change writes the same bytes.
  const QByteArray before = fileBytes(file("settei.ini"));
  m.menu_settei_Click();
  m.Command10_Click();
  EXPECT_EQ(fileBytes(file("settei.ini")), before);
}

// A value whose quote its line leaves open (a hand or another program wrote it) ends with its
// line: no value read holds a line end, and what the panel shows is saved and read back as
// it was shown.
TEST_F(Settings, AQuoteItsLineLeavesOpenEndsThere) {
  {
    frm_main& m = fillPanel();
    m.Command10_Click();
  }
  // Line 23 (the image width) opens a quote its line leaves open; the height follows on
  // the next line, the lines after stay in their places.
  QStringList lines = crlfLines(file("settei.ini"));
  lines[22] = "\"\n" + lines[22];
  lines.removeAt(23);
  writeText("settei.ini", (lines.join("\r\n") + "\r\n").toLocal8Bit());
  const auto read = readBasicSettings(file("settei.ini"));
  ASSERT_TRUE(read);
  for (int n = 1; n <= read->count; ++n) EXPECT_FALSE(read->at(n).contains('\n') || read->at(n).contains('\r')) << n;
  EXPECT_EQ(read->at(23), "");
  EXPECT_EQ(read->at(24), "4000");
  EXPECT_EQ(read->at(25), maps);
  home.prompter.asked.clear();
  frm_main& m = start();
  m.Form_Activate();
  m.menu_settei_Click();
  EXPECT_EQ(m.Text10->text(), "4000");
  m.Command10_Click();
  EXPECT_TRUE(m.Frame2->isHidden()) << messages().join("\n").toStdString();
  const auto again = readBasicSettings(file("settei.ini"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->at(23), m.Text9->text());
  EXPECT_EQ(again->at(24), "4000");
  EXPECT_EQ(again->at(25), maps);
}

TEST_F(Settings, SaveWithoutPointFileTellsAndWritesNothing) {
  struct Case {
    const char* language;
    QStringList asked;
  };
  for (const Case& c : {Case{"English", {"Please Select Basic Frame File"}},
                        Case{"Japanese", {QString::fromUtf8("地点登録ファイルは必ず選択して下さい。")}},
                        Case{"english", {"Please Select Basic Frame File"}}}) {
    home.prompter.asked.clear();
    writeText("settei.ini", "old\r\n");
    frm_main& m = start();
    programState().language_mode = c.language;
    m.menu_settei_Click();
    m.Command10_Click();
    EXPECT_EQ(messages(), c.asked) << c.language;
    EXPECT_EQ(fileBytes(file("settei.ini")), QByteArray("old\r\n"));
    EXPECT_FALSE(m.Frame2->isHidden());
  }
}

TEST_F(Settings, ImageWidthFollowsTheCutOutRange) {
  struct Case {
    const char *x, *y, *w, *h, *line23;
  };
  for (const Case& c : {Case{"1000", "1000", "6000", "6000", "6000"}, Case{"2000", "1000", "6000", "6000", "12000"},
                        Case{"1000", "3000", "6000", "1000", "333"}, Case{"1500m", "1000", "10", "1000", "1500"}}) {
    frm_main& m = fillPanel();
    m.Text5->setText(c.x);
    m.Text6->setText(c.y);
    m.Text9->setText(c.w);
    m.Text10->setText(c.h);
    m.Command10_Click();
    const QStringList lines = crlfLines(file("settei.ini"));
    ASSERT_EQ(lines.size(), 27);
    EXPECT_EQ(lines[22], QString(c.line23)) << c.x << " " << c.y;
    EXPECT_EQ(m.Text9->text(), QString(c.line23));
  }
}

TEST_F(Settings, UndefinedImageRuleKeepsThePreviousFile) {
  for (auto [y, h] : {std::pair{"0", "6000"}, std::pair{"1000", "abc"}, std::pair{"", "6000"}}) {
    frm_main& m = fillPanel();
    writeText("settei.ini", "previous\r\n");
    home.prompter.asked.clear();
    m.menu_settei_Click();
    m.Text6->setText(y);
    m.Text10->setText(h);
    m.Command10_Click();
    EXPECT_EQ(fileBytes(file("settei.ini")), QByteArray("previous\r\n")) << y << " " << h;
    ASSERT_EQ(messages().size(), 1) << y << " " << h;
    EXPECT_TRUE(messages().back().contains("other than 0"));
    EXPECT_FALSE(m.Frame2->isHidden());
    EXPECT_EQ(programState().point_file, QString());
  }
}

TEST_F(Settings, SaveThatCannotWriteTellsTheUser) {
  frm_main& m = fillPanel();
  QDir().mkpath(file("settei.ini"));  // a folder where the file should go
  m.Command10_Click();
  ASSERT_FALSE(messages().isEmpty());
  EXPECT_TRUE(messages().back().contains("settei.ini could not be saved"));
  EXPECT_FALSE(m.Frame2->isHidden());
}

TEST_F(Settings, CancelWithoutSettingsOnlyHides) {
  frm_main& m = start();
  m.Form_Activate();
  m.Text5->setText("77");
  m.Command11_Click();
  EXPECT_TRUE(m.Frame2->isHidden());
  EXPECT_EQ(m.Text5->text(), QString("77"));
  m.Form_Activate();
  EXPECT_EQ(messages(), (QStringList{"Please Do [BasicSetting]", "Please Do [BasicSetting]"}));
  EXPECT_FALSE(m.Frame2->isHidden());
}

TEST_F(Settings, CancelRestoresThePanelsFromTheFile) {
  {
    frm_main& m = fillPanel();
    m.Command10_Click();
  }
  frm_main& m = start();
  m.Form_Activate();
  m.menu_settei_Click();
  m.Text5->setText("9");
  m.Option4[2]->setChecked(true);
  m.Command11_Click();
  EXPECT_EQ(m.Text5->text(), QString("1000"));
  EXPECT_TRUE(m.Option4[1]->isChecked());
  EXPECT_FALSE(m.Option4[2]->isChecked());
  EXPECT_TRUE(m.Frame2->isHidden());
}

TEST_F(Settings, TitleByDatum) {
  const QString maps = makeMapFolder("maps", {"a.csv"});
  struct Case {
    const char *l16, *l17;
    QString title;
    int flag;
  };
  for (const Case& c : {Case{"False", "True", "Vantrel Ver '08.06.05 (WGS-84)", 1},
                        Case{"True", "False", "Vantrel Ver '08.06.05 (Tokyo Datum)", 0}}) {
    QByteArray ini = ",\r\n\r\n" + maps.toLocal8Bit() + "\r\n04\r\n9600\r\nTrue\r\nFalse\r\nFalse\r\nTrue\r\nFalse\r\n"
                     "sheet1\r\n\r\n\r\n\r\n\r\n" + QByteArray(c.l16) + "\r\n" + QByteArray(c.l17) + "\r\n";
    writeText("settei.ini", ini);
    frm_main& m = start();
    m.Form_Activate();
    EXPECT_EQ(m.windowTitle(), c.title);
    EXPECT_EQ(programState().datum_flag, c.flag);
    EXPECT_EQ(m.Option6->isChecked(), c.flag == 0);
    // The file ends after line 17: the list shows the data folder, nothing selected.
    EXPECT_EQ(m.File11->names(), QStringList{"a.csv"});
    EXPECT_TRUE(m.File11->fileName().isEmpty());
    EXPECT_EQ(m.Text5->text(), QString("1000")) << "later controls keep their values";
  }
}

TEST_F(Settings, ShortAndDamagedFilesLoadWhatTheyCan) {
  struct Case {
    QByteArray bytes;
    bool option40;        // Option4(0) afterwards
    const char* missing;  // the data folder named as missing, "" for no message
  };
  for (const Case& c : {Case{"a\r\nb\r\n", true, ""}, Case{"\r\n\r\n\r\n04\r\n9600\r\nFalse\r\n", false, ""},
                        Case{"x\r\ny\r\nz\r\n1\r\n2\r\nmaybe\r\nzz\r\n", true, "z"},
                        Case{QByteArray("\xff\xfe\x81\r\n\x82", 5), true, ""}, Case{QByteArray(3000, ','), true, ""}}) {
    writeText("settei.ini", c.bytes);
    frm_main& m = start();
    m.Form_Activate();
    if (*c.missing) {
      ASSERT_EQ(messages().size(), 1);
      EXPECT_TRUE(messages().first().contains(QStringLiteral("cannot be found:\n%1\n").arg(c.missing)))
          << messages().first().toStdString();
    } else {
      EXPECT_TRUE(messages().isEmpty());
    }
    EXPECT_EQ(m.Option4[0]->isChecked(), c.option40) << c.bytes.left(40).toStdString();
    home.prompter.asked.clear();
  }
}

// Line 18 names the files in use; a file whose name is only part of one of them is not
// taken (today's "survey.csv" inside "old_survey.csv" would make two files in use and the
// map's point popup would be refused).
TEST_F(Settings, LineEighteenSelectsTheFilesItNames) {
  const QString maps = makeMapFolder("maps", {"ab.csv", "b.csv", "old_survey.csv", "survey.csv"});
  struct Case {
    const char* line;
    int count;
    const char* selected;
  } cases[] = {
      {"ab.csv", 1, "ab.csv"},
      {"old_survey.csv", 1, "old_survey.csv"},
      {"SURVEY.CSV", 1, "survey.csv"},
      {"ab.csv,b.csv", 2, "b.csv"},
      {"c.csv", 0, ""},
  };
  for (const Case& c : cases) {
    QStringList lines = {"", "", maps, "04", "9600", "True", "False", "False", "True", "False", "sheet1", "", "", "",
                         "", "False", "True", c.line, "1000", "1000", "500", "100", "6000", "6000", maps, "True",
                         "False"};
    writeText("settei.ini", (lines.join("\r\n") + "\r\n").toLocal8Bit());
    frm_main& m = start();
    m.Form_Activate();
    EXPECT_EQ(m.selected_point_file_count, c.count) << c.line;
    EXPECT_EQ(m.File11->fileName(), QString(c.selected)) << c.line;
    // The file used is the one on disk, whatever the case of the stored name.
    EXPECT_EQ(programState().point_file, QString(c.line) == "SURVEY.CSV" ? QString("survey.csv") : QString(c.line))
        << c.line;
  }
}

TEST_F(Settings, DataFolderWithACommaShiftsTheItems) {
  const QString maps = makeMapFolder("ma,ps", {"a.csv"});
  QStringList lines = {"", "", maps, "04", "9600", "True", "False", "False", "True", "False", "sheet1", "", "", "", "",
                       "False", "True", "a.csv", "1000", "1000", "500", "100", "6000", "6000", maps, "True", "False"};
  writeText("settei.ini", (lines.join("\r\n") + "\r\n").toLocal8Bit());
  frm_main& m = start();
  m.Form_Activate();
  EXPECT_EQ(m.Combo4->currentText(), QString("ps")) << "the part after the comma is the next value";
  EXPECT_EQ(m.Label11->path(), file("ma"));
  EXPECT_EQ(m.Combo5->currentText(), QString("04"));
}

// Folders and cells holding a comma or edge blanks are saved in quotes, so the next start
// reads every setting back in its place (a raw comma would start the next item).
TEST_F(Settings, ValuesWithACommaOrEdgeBlanksComeBackAtTheNextStart) {
  {
    frm_main& m = fillPanel();
    const QString odd = makeMapFolder("Survey 2026, Hakone", {"b.csv"});
    QDir().mkpath(file("t, 1"));
    m.Dir10->setPath(odd);
    ASSERT_TRUE(m.File11->selectName("b.csv"));
    m.Dir3->setPath(file("t, 1"));
    m.Text3[0]->setText(" Field,2 ");
    m.Command10_Click();
    const QStringList written = crlfLines(file("settei.ini"));
    ASSERT_EQ(written.size(), 27);
    EXPECT_EQ(written[0], "\"" + file("t, 1") + "\"");
    EXPECT_EQ(written[2], "\"" + odd + "\"");
    EXPECT_EQ(written[10], "\" Field,2 \"");
    EXPECT_EQ(written[24], odd) << "a line read whole stays as it is";
  }
  home.prompter.asked.clear();
  frm_main& m = start();
  m.Form_Activate();
  EXPECT_EQ(m.Dir3->path(), file("t, 1"));
  EXPECT_EQ(m.Dir4->path(), file("Survey 2026, Hakone"));
  EXPECT_EQ(m.Combo4->currentText(), QString("03"));
  EXPECT_EQ(m.Text3[0]->text(), QString(" Field,2 "));
  EXPECT_EQ(m.Text3[1]->text(), QString("B4"));
  EXPECT_EQ(m.Text10->text(), QString("2000"));
  EXPECT_TRUE(m.Option9->isChecked());
  EXPECT_EQ(programState().point_file, QString("b.csv"));
}

// A data or map folder of settei.ini that is not there at start (an unplugged card) is
// named in a message; the program keeps the stored folder and never takes its working
// folder instead, nor makes chisou_men there.
TEST_F(Settings, MissingFolderAtStartIsNamedAndNeverReplaced) {
  const QString card = file("card/survey");  // never made
  const QString work = QDir::currentPath();
  const bool workHadChisou = QFileInfo::exists(work + "/chisou_men");
  QStringList lines = {"", "", card, "04", "9600", "True", "False", "False", "True", "False", "sheet1", "", "", "", "",
                       "False", "True", "a.csv", "1000", "1000", "500", "100", "6000", "6000", card, "True", "False"};
  writeText("settei.ini", (lines.join("\r\n") + "\r\n").toLocal8Bit());
  struct Case {
    const char* language;
    const char* says;
  } cases[] = {{"English", "cannot be found"}, {"Japanese", "見つかりません"}};
  for (const Case& c : cases) {
    writeLines(file("Language.set"), {c.language});
    home.prompter.asked.clear();
    frm_main& m = start();
    programState().language_mode = c.language;
    m.Form_Activate();
    ASSERT_EQ(messages().size(), 1) << c.language;
    EXPECT_TRUE(messages().first().contains(card)) << messages().first().toStdString();
    EXPECT_TRUE(messages().first().contains(QString::fromUtf8(c.says))) << messages().first().toStdString();
    const ProgramState& st = programState();
    EXPECT_EQ(st.data_folder, card) << c.language;
    EXPECT_EQ(st.map_folder, card) << c.language;
    EXPECT_TRUE(m.File11->names().isEmpty());
    EXPECT_EQ(m.List2->count(), 0) << "no sheets of another folder";
    EXPECT_FALSE(QFileInfo::exists(card)) << "nothing made on the missing card";
    EXPECT_EQ(QFileInfo::exists(work + "/chisou_men"), workHadChisou) << "nothing made in the working folder";
    m.Form_Activate();
    EXPECT_EQ(messages().size(), 1) << c.language << ": told once";
  }
}

// Save refuses a folder or file name that settei.ini (code page 932) cannot store, naming
// it, in the current language; the old file stays as it was.
TEST_F(Settings, SaveRefusesANameTheSettingsFileCannotStore) {
  struct Case {
    const char* language;
    const char* folder;
    const char* pointFile;
    const char* named;
    const char* says;
  } cases[] = {
      {"English", "carte_\xc3\xa9", "a.csv", "carte_\xc3\xa9", "cannot store"},
      {"Japanese", "maps", "\xc3\xa9t\xc3\xa9.csv", "\xc3\xa9t\xc3\xa9.csv", "保存できない"},
  };
  for (const Case& c : cases) {
    const QString folder = makeMapFolder(QString::fromUtf8(c.folder), {QString::fromUtf8(c.pointFile)});
    writeText("settei.ini", "previous\r\n");
    writeLines(file("Language.set"), {c.language});
    frm_main& m = start();
    m.Form_Activate();
    home.prompter.asked.clear();
    m.menu_settei_Click();
    m.Dir10->setPath(folder);
    ASSERT_TRUE(m.File11->selectName(QString::fromUtf8(c.pointFile))) << c.language;
    QTest::mouseClick(m.Command10, Qt::LeftButton);
    ASSERT_EQ(messages().size(), 1) << c.language;
    EXPECT_TRUE(messages().first().contains(QString::fromUtf8(c.named))) << messages().first().toStdString();
    EXPECT_TRUE(messages().first().contains(QString::fromUtf8(c.says))) << messages().first().toStdString();
    EXPECT_EQ(fileBytes(file("settei.ini")), QByteArray("previous\r\n")) << c.language;
    EXPECT_FALSE(m.Frame2->isHidden()) << "the panel stays open";
  }
}

// Every window that reads settei.ini takes line 17's datum the same way: the main window,
// the boring window, the clinometer window and the tile window.
TEST_F(Settings, EveryWindowTakesTheDatumOfLineSeventeenAlike) {
  struct Case {
    const char* line17;
    int flag;
  } cases[] = {{"True", 1}, {"true", 1}, {"#TRUE#", 1}, {"-1", 1}, {"1", 1},
               {"False", 0}, {"0", 0}, {"#FALSE#", 0}, {"maybe", 0}, {"", 0}};
  const QString maps = makeMapFolder("maps", {"a.csv"});
  for (const Case& c : cases) {
    QStringList lines = {"", "", maps, "04", "9600", "True", "False", "False", "True", "False", "sheet1", "", "", "", "",
                         "False", c.line17, "a.csv", "1000", "1000", "500", "100", "6000", "6000", maps, "True",
                         "False"};
    writeText("settei.ini", (lines.join("\r\n") + "\r\n").toLocal8Bit());
    const auto read = readBasicSettings();
    ASSERT_TRUE(read) << c.line17;
    EXPECT_EQ(read->datumFlag(), std::optional<qint16>(static_cast<qint16>(c.flag))) << c.line17;
    const std::vector<std::pair<const char*, std::function<void()>>> readers = {
        {"main window", [&] {
           frm_main& m = start();
           programState().datum_flag = 7;
           m.readSettings();
         }},
        {"boring window", [] { BoringR b; b.Form_Activate(); }},
        {"clinometer window", [] { Tiltrak_Read2 t; t.setAttribute(Qt::WA_DeleteOnClose, false); }},
        {"tile window", [] { frm_chikeizu_bunkatu p; }},
    };
    for (const auto& [who, run] : readers) {
      programState().datum_flag = 7;  // no datum of its own
      run();
      EXPECT_EQ(programState().datum_flag, c.flag) << who << " on \"" << c.line17 << "\"";
    }
  }
}

namespace {
class SavedSettingsInTheExportWindow : public test::ShellTest {};
}  // namespace

TEST_F(SavedSettingsInTheExportWindow, FirstStartSaveMakesThePointFileAndMapFolderCurrent) {
  const QString maps = makeMapFolder("maps", {"points.csv"});
  test::writeFileBytes(maps + "/chisou_men/points.csv",
                       "1,13975500.00,3567000.00,120,sand,bed,N30E,40E,080228-001*1,,o, 2, 0, 0, 0, 0, 0, 0,1,,,,0,\r\n");
  // No settei.ini: the settings are saved in the panel of the first start, and the export
  // window is opened straight after, before any other activation reads settei.ini.
  writeLines(file(QStringLiteral("Language.set")), {QStringLiteral("Japanese")});
  writeCatalogue533946();
  frm_main& m = start();
  m.show();
  m.Form_Activate();
  ASSERT_TRUE(m.Frame2->isVisible());
  m.Dir10->setPath(maps);
  ASSERT_TRUE(m.File11->selectName(QStringLiteral("points.csv")));
  m.Option5[0]->setChecked(true);
  m.Option7->setChecked(true);
  m.Option4[0]->setChecked(true);
  QTest::mouseClick(m.Command10, Qt::LeftButton);  // Save
  ASSERT_TRUE(fileExists(file("settei.ini"))) << messages().join('|').toStdString();
  EXPECT_EQ(programState().map_folder, maps);
  ASSERT_EQ(QDir::cleanPath(programState().data_folder), QDir::cleanPath(maps));
  EXPECT_EQ(QDir::cleanPath(programState().point_file_path), QDir::cleanPath(maps + "/chisou_men/points.csv"));

  const QString card = file("card");
  QDir().mkpath(card);
  QTest::mouseClick(m.Command38, Qt::LeftButton);  // the export window
  auto* sel = qobject_cast<chikeizu_sel*>(m.windows().window("chikeizu_sel", false));
  ASSERT_NE(sel, nullptr);
  sel->Dir1->setPath(card);
  home.prompter.asked.clear();
  QTest::mouseClick(sel->Command10, Qt::LeftButton);  // "観測データを転送"
  ASSERT_EQ(messages().size(), 1);
  EXPECT_EQ(messages()[0], QString::fromUtf8("情報登録の地点データをＳＤカードに転送しました。"));
  EXPECT_TRUE(fileExists(card + "/chisou/20080228_001.csv"));
  sel->close();
}

namespace {

// Random texts for the settings: quotes, commas, blanks and tabs at the edges, Japanese,
// control characters; never a line end (refused before any write, see below).
struct RandomTexts {
  std::mt19937 gen;
  explicit RandomTexts(unsigned seed) : gen(seed) {}
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); }
  QString from(const QString& alphabet, int maxLength) {
    QString t;
    for (int n = below(maxLength + 1); n > 0; --n) t += alphabet.at(below(static_cast<int>(alphabet.size())));
    return t;
  }
  // Any text a line can hold.
  QString any() { return from(QString::fromUtf8("aZ09 \t,\"'#=\\()日本ｱ～-.\x01\x7f"), 9); }
  // A name a folder list or a point-file list can show: no '/', no control character, no
  // leading '.' (a hidden file is not listed).
  QString name() {
    for (;;) {
      QString t = from(QString::fromUtf8("aZ09 ,\"'#=()日本ｱ～-."), 8);
      if (!t.trimmed().isEmpty() && !t.startsWith('.')) return t;
    }
  }
  // A point-file name line 18 can hold: no comma, no blank at an end.
  QString pointName() {
    for (;;) {
      QString t = from(QString::fromUtf8("aZ09 \"'#=()日本ｱ～-."), 6).trimmed();
      if (!t.isEmpty() && !t.startsWith('.')) return t + ".csv";
    }
  }
};

}  // namespace

// Whatever the values, settei.ini written as the panel writes it reads back the same value
// on every line, and line 18's point files come back as the names that were saved.
TEST(BasicSettingsFile, EveryValueComesBackExactly) {
  test::TempHome home;
  const QString path = home.file("settei.ini");
  for (unsigned seed = 1; seed <= 300; ++seed) {
    RandomTexts r(seed);
    QStringList values;
    QStringList names;
    for (int n = 1; n <= 27; ++n) values << r.any();
    for (int k = 1 + r.below(3); k > 0; --k) names << r.pointName();
    values[17] = names.join(',');
    ASSERT_EQ(basicSettingsUnfitLine(values), 0);
    ASSERT_TRUE(writeLines(path, basicSettingsLines(values))) << seed;
    const auto read = readBasicSettings(path);
    ASSERT_TRUE(read) << seed;
    ASSERT_EQ(read->count, 27) << seed;
    for (int n = 1; n <= 27; ++n)
      ASSERT_EQ(read->at(n), values[n - 1]) << "seed " << seed << " line " << n << ": " << values[n - 1].toStdString();
    EXPECT_EQ(read->pointFileNames(), names) << seed;
  }
}

// What the file cannot hold is found before anything is written: a line end in any value,
// and in line 18's names a comma or a blank at an end.
TEST(BasicSettingsFile, WhatNoLineCanHoldIsFoundFirst) {
  QStringList values(27, QStringLiteral("x"));
  EXPECT_EQ(basicSettingsUnfitLine(values), 0);
  for (int n : {1, 12, 18, 25, 27}) {
    for (const char* end : {"\n", "\r", "\r\n"}) {
      QStringList v = values;
      v[n - 1] = QStringLiteral("a") + end + QStringLiteral("b");
      EXPECT_EQ(basicSettingsUnfitLine(v), n) << n;
    }
  }
  struct Name {
    const char* name;
    bool fits, fitsAlone;
  } names[] = {{"a.csv", true, true},     {"a b.csv", true, true},   {"\"q\".csv", true, true},
               {"a,b.csv", false, true},  {" a.csv", false, false},  {"a.csv ", false, false},
               {"a\nb.csv", false, false}, {"", false, false}};
  for (const Name& n : names) {
    EXPECT_EQ(pointFileNameFits(QString::fromUtf8(n.name)), n.fits) << n.name;
    EXPECT_EQ(pointFileNameFits(QString::fromUtf8(n.name), true), n.fitsAlone) << n.name << " alone";
  }
}

// The panel's own fields and folders with any text survive a save and the next start, and
// two point files chosen stay chosen.
TEST_F(Settings, EveryPanelValueComesBackAtTheNextStart) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    RandomTexts r(seed * 7919);
    const QString mapsName = "m" + QString::number(seed) + r.name();
    const QString first = r.pointName();
    QString second = r.pointName();
    while (second.compare(first, Qt::CaseInsensitive) == 0) second = r.pointName();
    const QString maps = makeMapFolder(mapsName, {first, second});
    const QString tmpl = file("t" + QString::number(seed) + r.name());
    QDir().mkpath(tmpl);
    const QString sheet = r.name() + ".xls";
    writeFileBytes(tmpl + "/" + sheet, "x");
    QStringList fields;
    for (int i = 0; i < 9; ++i) fields << r.from(QString::fromUtf8("aZ09 \t,\"'#=\\()日本ｱ～-."), 9);
    // Two point files in use, as an earlier save left them (the list chooses one at a time).
    QStringList before = {"", "", maps, "04", "9600", "True", "False", "False", "True", "False", "sheet1", "", "", "", "",
                          "False", "True", first + "," + second, "1000", "1000", "500", "100", "6000", "6000", maps,
                          "True", "False"};
    ASSERT_TRUE(writeLines(file("settei.ini"), basicSettingsLines(before)));
    {
      frm_main& m = start();
      m.Form_Activate();
      ASSERT_EQ(m.selected_point_file_count, 2) << seed;
      ASSERT_EQ(m.File11->selectedNames().size(), 2) << seed;
      m.menu_settei_Click();
      m.Dir3->setPath(tmpl);
      ASSERT_TRUE(m.File4->selectName(sheet)) << sheet.toStdString();
      m.Combo4->setEditText(fields[0]);
      m.Combo5->setEditText(fields[1]);
      for (int i = 0; i < 5; ++i) m.Text3[static_cast<size_t>(i)]->setText(fields[2 + i]);
      m.Text7->setText(fields[7]);
      m.Text8->setText(fields[8]);
      home.prompter.asked.clear();
      m.Command10_Click();
      ASSERT_TRUE(messages().isEmpty()) << seed << ": " << messages().join('\n').toStdString();
    }
    frm_main& m = start();
    m.Form_Activate();
    EXPECT_TRUE(messages().isEmpty()) << seed << ": " << messages().join('\n').toStdString();
    EXPECT_EQ(m.Dir3->path(), tmpl) << seed;
    EXPECT_EQ(m.File4->fileName(), sheet) << seed;
    EXPECT_EQ(m.Dir4->path(), maps) << seed;
    EXPECT_EQ(m.Dir10->path(), maps) << seed;
    EXPECT_EQ(m.Combo4->currentText(), fields[0]) << seed;
    EXPECT_EQ(m.Combo5->currentText(), fields[1]) << seed;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.Text3[static_cast<size_t>(i)]->text(), fields[2 + i]) << seed << " cell " << i;
    EXPECT_EQ(m.Text7->text(), fields[7]) << seed;
    EXPECT_EQ(m.Text8->text(), fields[8]) << seed;
    EXPECT_EQ(m.selected_point_file_count, 2) << seed;
    QStringList chosen = m.File11->selectedNames();
    chosen.sort();
    QStringList both{first, second};
    both.sort();
    EXPECT_EQ(chosen, both) << seed;
    EXPECT_EQ(programState().data_folder, maps) << seed;
    home.prompter.asked.clear();
  }
}

// The values that lost or shifted every later setting: a cell typed as "B4 with its quote,
// a data folder holding a quote and a comma.
TEST_F(Settings, ValuesWithQuotesComeBackInTheirPlace) {
  const QString maps = makeMapFolder("d\"q,c", {"a.csv"});
  {
    frm_main& m = start();
    m.Form_Activate();
    m.menu_settei_Click();
    m.Dir10->setPath(maps);
    ASSERT_TRUE(m.File11->selectName("a.csv"));
    m.Text3[1]->setText("\"B4");
    m.Text3[2]->setText("C\"4\"");
    m.Combo4->setEditText("03");
    m.Text8->setText("77");
    m.Command10_Click();
    const QStringList written = crlfLines(file("settei.ini"));
    ASSERT_EQ(written.size(), 27);
    EXPECT_EQ(written[2], "\"" + QString(maps).replace("\"", "\"\"") + "\"");
    EXPECT_EQ(written[11], "\"\"\"B4\"");
    EXPECT_EQ(written[24], maps) << "a line read whole stays as it is";
  }
  home.prompter.asked.clear();
  frm_main& m = start();
  m.Form_Activate();
  EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
  EXPECT_EQ(m.Dir4->path(), maps);
  EXPECT_EQ(m.Combo4->currentText(), QString("03"));
  EXPECT_EQ(m.Text3[1]->text(), QString("\"B4"));
  EXPECT_EQ(m.Text3[2]->text(), QString("C\"4\""));
  EXPECT_EQ(m.Text8->text(), QString("77"));
  EXPECT_EQ(programState().point_file, QString("a.csv"));
}

// A value holding a line end, or a point file whose name line 18 cannot hold, is refused
// with a message in the current language; the old file stays and the panel stays open.
TEST_F(Settings, SaveRefusesWhatTheFileCannotHold) {
  struct Case {
    const char* language;
    std::function<void(frm_main&)> fill;
    const char* says;
  } cases[] = {
      {"English", [](frm_main& m) { m.Text3[1]->setText("B\n4"); }, "line end"},
      {"Japanese", [](frm_main& m) { m.Combo4->setEditText("0\r3"); }, "改行"},
      // A comma beside another name would part it; alone, a name is read whole.
      {"English", [](frm_main& m) { ASSERT_TRUE(m.File11->addToSelection("x,y.csv")); }, "comma"},
      {"Japanese", [](frm_main& m) { ASSERT_TRUE(m.File11->addToSelection("x,y.csv")); }, "コンマ"},
      // A cell code page 932 cannot hold would come back with "?" in its place.
      {"English", [](frm_main& m) { m.Text3[0]->setText(QString::fromUtf8("caf\xc3\xa9")); }, "\xc3\xa9"},
  };
  const QString maps = makeMapFolder("maps", {"a.csv", "x,y.csv"});
  for (const Case& c : cases) {
    writeText("settei.ini", "previous\r\n");
    writeLines(file("Language.set"), {c.language});
    frm_main& m = start();
    m.Form_Activate();
    m.menu_settei_Click();
    m.Dir10->setPath(maps);
    m.File11->clearSelection();
    ASSERT_TRUE(m.File11->selectName("a.csv"));
    c.fill(m);
    home.prompter.asked.clear();
    QTest::mouseClick(m.Command10, Qt::LeftButton);
    ASSERT_EQ(messages().size(), 1) << c.says;
    EXPECT_TRUE(messages().first().contains(QString::fromUtf8(c.says))) << messages().first().toStdString();
    EXPECT_EQ(fileBytes(file("settei.ini")), QByteArray("previous\r\n")) << c.says;
    EXPECT_FALSE(m.Frame2->isHidden()) << "the panel stays open";
  }
}
