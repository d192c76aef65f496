// The field input sheet: the copy of the template, the workbook path through the
// spreadsheet automation, other templates opened as documents, and the refusals that leave
// the point as it was. One test fills a real workbook in Calc (headless) and reads it back.
#include "core/program_folder.h"
#include "platform/opener.h"
#include "points/field_sheet.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/types.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// Stands in for the spreadsheet automation. It records every workbook path and SheetFill it is
// given, and reports `missing` as the unavailable program. With `refuse` set, each fill fails and
// writes "no sheet" into the error when one is passed. Tests reset it with FakeCalc{} so both
// lists start empty again.
struct FakeCalc : SpreadsheetAutomation {
  QString missing;
  bool refuse = false;
  QStringList workbooks;
  std::vector<SheetFill> fills;
  QString unavailable() const override { return missing; }
  bool fill(const QString& workbook, const SheetFill& f, QString* error) override {
    workbooks << workbook;
    fills.push_back(f);
    if (refuse && error) *error = "no sheet";
    return !refuse;
  }
};

// Answers both the field sheet's and the cut-out's questions from plain fields. The folders and
// template name stay empty until SetUp and giveTemplate set them.
struct Host : FieldSheetHost, CutOutHost {
  QString dir3, file4, dir4, map = QString::fromUtf8("東京東北部");
  // cellText(0) is the sheet name. cellText(1..4) are the cells for the map name, latitude,
  // longitude and point number, in the order the fill reports them.
  std::array<QString, 5> cells{"sheet1", "B2", "B3", "B4", "B5"};
  MapView view;
  MapCanvas canvas_;
  MapMarkers markers_;
  // settingText(n) maps n = 5..10 onto texts[n - 5], so setting 5 is texts[0]; other n fall
  // outside the array. texts[4] and texts[5] are the cut-out width and height the size test
  // writes.
  QLineEdit texts[6];
  float left = 0, top = 0;
  QScrollBar h, v;
  Host() {
    view.axis_mode = 2;
    view.view_scale = 1;
    canvas_.resize(200, 200);
    // The last two, 1500 x 1500, are within the cut-out bound, so the workbook tests get their map
    // cut out.
    const char* values[] = {"1000", "1000", "500", "100", "1500", "1500"};
    for (int i = 0; i < 6; ++i) texts[i].setText(values[i]);
  }
  QString templateFolder() const override { return dir3; }
  QString templateName() const override { return file4; }
  QString dataFolder() const override { return dir4; }
  QString cellText(int i) const override { return cells[static_cast<size_t>(i)]; }
  QString mapName() const override { return map; }
  MapView& mapView() override { return view; }
  MapCanvas& canvas() override { return canvas_; }
  MapMarkers& markers() override { return markers_; }
  void markersChanged() override {}
  QLineEdit& settingText(int n) override { return texts[n - 5]; }
  float& frame_left() override { return left; }
  float& frame_top() override { return top; }
  QScrollBar& HScroll1() override { return h; }
  QScrollBar& VScroll1() override { return v; }
  void disarmScrollBars() override {}
  void setDragRectMode(qint16) override {}
  void redrawLight() override {}
};

class FieldSheetTest : public ::testing::Test {
 protected:
  // Hooks installed here keep every test away from a real spreadsheet program and the desktop
  // opener; `opened` collects the local path of each document that would have been opened. The
  // panel's 3550000 is 35.5 degrees, which reads as 35度30分. The 13980000 is 139.8 degrees, which
  // gives the 139度48分 the workbook test expects. PointSaved starts at 1 so a drop to 0 shows.
  // cutOut is made before sheet because FieldSheet takes it.
  void SetUp() override {
    programState().language_mode = "Japanese";
    host.dir3 = home.file("templates");
    host.dir4 = home.file("data");
    QDir().mkpath(host.dir3);
    QDir().mkpath(host.dir4);
    setSpreadsheetAutomation(&calc);
    setDocumentOpenHook([this](const QUrl& u) {
      opened << u.toLocalFile();
      return true;
    });
    panel = std::make_unique<PointPanel>();
    panel->Text14[0]->setText("13980000");
    panel->Text14[1]->setText("3550000");
    panel->Text14[7]->setText("080605-001");
    panel->Label3->setPath("old-link");
    panel->PointSaved = 1;
    cutOut = std::make_unique<MapCutOut>(*panel, host);
    sheet = std::make_unique<FieldSheet>(*panel, *cutOut, host);
  }
  // Both hooks are process-wide; leaving them set would let later tests call this fixture's
  // destroyed calc and a lambda holding a dangling `this`.
  void TearDown() override {
    setSpreadsheetAutomation(nullptr);
    setDocumentOpenHook(nullptr);
  }
  // Writes the template into the template folder and makes it the chosen template name.
  void giveTemplate(const QString& name, const QByteArray& bytes = "template") {
    writeFileBytes(host.dir3 + "/" + name, bytes);
    host.file4 = name;
  }
  QStringList messages() const { return home.prompter.messages(); }

  // Members are destroyed in reverse order, so sheet, cutOut and panel go before host and home,
  // which they refer to.
  TempHome home;
  Host host;
  FakeCalc calc;
  QStringList opened;
  std::unique_ptr<PointPanel> panel;
  std::unique_ptr<MapCutOut> cutOut;
  std::unique_ptr<FieldSheet> sheet;
};

}  // namespace

TEST(FieldSheetText, CellReferencesAndDegreeTexts) {
  const std::pair<const char*, const char*> refs[] = {
      {"B4", "B4"}, {"b4", "B4"}, {"Ｂ４", "B4"}, {" AA10 ", "AA10"}, {"$C$3", "$C$3"},
      {"B", ""},    {"4", ""},    {"B0", ""},     {"A1:B2", ""},     {"Sheet1.A1", ""}, {"ABCD1", ""}};
  for (const auto& [in, out] : refs) EXPECT_EQ(cellReference(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  EXPECT_EQ(dmsWords(QString::fromUtf8("北緯 "), 3550000), QString::fromUtf8("北緯 35度30分0.00秒"));
  EXPECT_EQ(dmsWords(QString::fromUtf8("東経 "), 13974567), QString::fromUtf8("東経 139度44分44.41秒"));
}

TEST_F(FieldSheetTest, AWorkbookIsCopiedOnceFilledThroughTheAutomationAndBecomesTheLink) {
  // The copy keeps the template's extension as written; mid(5) drops "input", leaving ".XLS" or
  // ".xls".
  for (const char* name : {"input.XLS", "input.xls"}) {
    SCOPED_TRACE(name);
    calc.fills.clear();
    giveTemplate(name);
    // The longitude cell is given in full-width form to show it is normalised before it is filled.
    host.cells[3] = QString::fromUtf8("Ｂ４");
    ASSERT_TRUE(sheet->Command1_Click()) << messages().join('|').toStdString();
    // The copy is the data folder plus the point number plus the template's extension.
    const QString copy = host.dir4 + "/080605-001" + QString(name).mid(5);
    EXPECT_EQ(fileBytes(copy), "template");
    EXPECT_EQ(panel->Label3->path(), "080605-001" + QString(name).mid(5));
    EXPECT_EQ(panel->PointSaved, 0);
    ASSERT_EQ(calc.fills.size(), 1u);
    EXPECT_EQ(calc.workbooks.last(), copy);
    const SheetFill& f = calc.fills[0];
    EXPECT_EQ(f.sheet, "sheet1");
    ASSERT_EQ(f.cells.size(), 4u);
    EXPECT_EQ(f.cells[0], std::make_pair(QString("B2"), QString::fromUtf8("東京東北部")));
    EXPECT_EQ(f.cells[1], std::make_pair(QString("B3"), QString::fromUtf8("北緯 35度30分0.00秒")));
    EXPECT_EQ(f.cells[2].first, "B4") << "the full-width example form is taken";
    EXPECT_TRUE(f.cells[2].second.startsWith(QString::fromUtf8("東経 139度48分")));
    EXPECT_EQ(f.cells[3], std::make_pair(QString("B5"), QString("080605-001")));
    EXPECT_TRUE(opened.isEmpty()) << "a workbook is never opened as a document";
    EXPECT_TRUE(host.markers_.Shape8.visible) << "the map is cut out around the point";
  }
  // A second press keeps the filled copy and writes the cells again.
  writeFileBytes(host.dir4 + "/080605-001.xls", "filled by the user");
  host.cells = {"", "", "", "", ""};
  ASSERT_TRUE(sheet->Command1_Click());
  EXPECT_EQ(fileBytes(host.dir4 + "/080605-001.xls"), "filled by the user");
  EXPECT_EQ(calc.fills.back().sheet, "");
  EXPECT_TRUE(calc.fills.back().cells.empty());
}

// The extension is taken from the first dot: "a.b.xls" is copied as "080605-001.b.xls". None of
// these is filled; each copy goes to the document hook.
TEST_F(FieldSheetTest, OtherTemplatesOpenAsDocuments) {
  for (const char* name : {"a.b.xls", "input.xlsx", "sheet.txt"}) {
    opened.clear();
    giveTemplate(name);
    ASSERT_TRUE(sheet->Command1_Click()) << name << messages().join('|').toStdString();
    const QString copy = host.dir4 + "/080605-001" + QString(name).mid(QString(name).indexOf('.'));
    EXPECT_EQ(opened, QStringList{copy}) << name;
    EXPECT_TRUE(calc.fills.empty()) << name;
  }
}

// Each case must refuse with exactly one message and keep the old link. Every case starts from a
// fresh FakeCalc, the standard cells and the valid point number, so only its own arrangement
// differs.
TEST_F(FieldSheetTest, RefusalsTellAndLeaveThePointAndTheDataFolderAlone) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no template", [&] { host.file4.clear(); }},
      {"a program template", [&] { giveTemplate("run.sh", "#!/bin/sh\n"); }},
      {"an invalid cell", [&] { giveTemplate("in.xls"); host.cells[2] = "B"; }},
      {"no spreadsheet program", [&] { giveTemplate("in.xls"); calc.missing = "soffice"; }},
      {"the program refuses", [&] { giveTemplate("in.xls"); calc.refuse = true; }},
      {"a number that is no file name", [&] { giveTemplate("in.xls"); panel->Text14[7]->setText("../x"); }},
      {"an empty number", [&] { giveTemplate("in.xls"); panel->Text14[7]->setText(" "); }},
      {"a missing template", [&] { host.file4 = "gone.xls"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    home.prompter.asked.clear();
    calc = FakeCalc{};
    host.cells = {"sheet1", "B2", "B3", "B4", "B5"};
    panel->Text14[7]->setText("080605-001");
    c.arrange();
    EXPECT_FALSE(sheet->Command1_Click());
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(panel->Label3->path(), "old-link");
    EXPECT_EQ(panel->PointSaved, 0);
    if (QString(c.what) != "the program refuses") {
      QDir(host.dir4).removeRecursively();
      QDir().mkpath(host.dir4);
    }
  }
  // With the number "../x", data/../x.xls would be home/x.xls; its absence shows the number was
  // never used as a path.
  EXPECT_FALSE(QFile::exists(home.file("x.xls")));
  // In English mode, a missing template gives the English prompt.
  programState().language_mode = "English";
  host.file4.clear();
  home.prompter.asked.clear();
  sheet->Command1_Click();
  EXPECT_EQ(messages(), QStringList{"Please Basic Setting"});
}

// Calc itself: one headless start fills a workbook the test writes, and the cells are read
// back over the same UNO connection before Calc is ended.
TEST(CalcAutomationTest, FillsTheNamedSheetOfARealWorkbook) {
  TempHome home;
  CalcAutomation calc;
  // Skips, rather than fails, where Calc or Python's UNO binding is absent.
  if (!calc.unavailable().isEmpty()) GTEST_SKIP() << "LibreOffice Calc is not installed: " << calc.unavailable().toStdString();
  QProcess probe;
  probe.start("/usr/bin/python3", {"-c", "import uno"});
  if (!probe.waitForFinished(30000) || probe.exitCode() != 0) GTEST_SKIP() << "python3-uno is not installed";

  // A two-sheet workbook in the Excel 2003 XML form, which Calc reads by its content.
  const QString book = home.file("input.xls");
  writeFileBytes(book, R"(<?xml version="1.0"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
<Worksheet ss:Name="first"><Table><Row><Cell><Data ss:Type="String">a</Data></Cell></Row></Table></Worksheet>
<Worksheet ss:Name="sheet1"><Table><Row><Cell><Data ss:Type="String">b</Data></Cell></Row></Table></Worksheet>
</Workbook>
)");
  // The unique pipe name means the reader below connects only to this Calc, and the /proc search
  // matches only its processes. The profile lives in the temporary home.
  calc.headless = true;
  calc.pipe = "vantrel_test_" + QUuid::createUuid().toString(QUuid::Id128);
  calc.profile = home.file("profile");
  SheetFill f;
  f.sheet = "sheet1";
  f.cells = {{"B4", QString::fromUtf8("北緯 35度30分0.00秒")}, {"C2", "080605-001"}};
  QString error;
  // The result is checked only after Calc has been ended, so a failed fill cannot leave Calc
  // running.
  const bool filled = calc.fill(book, f, &error);

  // Read back and end Calc, also when the fill failed.
  const QString reader = QString(R"(
import uno, sys
local = uno.getComponentContext()
r = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
try:
    ctx = r.resolve("uno:pipe,name=%1;urp;StarOffice.ComponentContext")
except Exception as e:
    print("no connection", e)
    sys.exit(0)
d = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
e = d.Components.createEnumeration()
while e.hasMoreElements():
    c = e.nextElement()
    s = c.Sheets.getByName("sheet1")
    print(c.CurrentController.ActiveSheet.Name)
    print(s.getCellRangeByName("B4").String)
    print(s.getCellRangeByName("C2").String)
    print(c.Sheets.getByName("first").getCellRangeByName("B4").String == "")
    c.close(True)
try:
    d.terminate()
except Exception:
    pass
# Calc is gone once its pipe no longer answers; then its profile may be removed.
import time
for _ in range(150):
    try:
        r.resolve("uno:pipe,name=%1;urp;StarOffice.ComponentContext")
        time.sleep(0.2)
    except Exception:
        break
)").arg(calc.pipe);
  QProcess read;
  read.start("/usr/bin/python3", {"-c", reader});
  ASSERT_TRUE(read.waitForFinished(60000));
  // Calc writes its profile as it ends: wait for the process before the folder goes.
  auto calcProcesses = [&] {
    QList<pid_t> pids;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
      bool number = false;
      const pid_t pid = name.toInt(&number);
      if (number && pid > 0 && test::fileBytes("/proc/" + name + "/cmdline").contains(calc.pipe.toUtf8())) pids << pid;
    }
    return pids;
  };
  // Waits up to 200 x 100 ms = 20 s for Calc to leave on its own.
  for (int i = 0; i < 200 && !calcProcesses().isEmpty(); ++i) QThread::msleep(100);
  // On a busy machine Calc may still be ending, or stuck without its profile: no test leaves
  // it running (its pipe name is this test's own).
  for (int signal : {SIGTERM, SIGKILL}) {
    for (pid_t pid : calcProcesses()) ::kill(pid, signal);
    for (int i = 0; i < 50 && !calcProcesses().isEmpty(); ++i) QThread::msleep(100);
  }
  EXPECT_TRUE(calcProcesses().isEmpty()) << "Calc is still running";
  ASSERT_TRUE(filled) << error.toStdString();
  const QStringList out = QString::fromUtf8(read.readAllStandardOutput()).split('\n');
  ASSERT_GE(out.size(), 4) << out.join('|').toStdString() << read.readAllStandardError().toStdString();
  EXPECT_EQ(out[0], "sheet1") << "the named sheet is selected";
  EXPECT_EQ(out[1], QString::fromUtf8("北緯 35度30分0.00秒"));
  EXPECT_EQ(out[2], "080605-001");
  EXPECT_EQ(out[3], "True") << "the other sheet is untouched";
  // The file still starting as XML shows the fill changed cells in memory only.
  EXPECT_TRUE(fileBytes(book).startsWith("<?xml")) << "nothing was saved";
}

// The bound is 120000 twips, 8000 pixels, for each side; 120000 x 15 makes an 8000 x 1 picture.
// One twip more, or 1e12 on either side, is refused with the texts quoted as typed.
TEST_F(FieldSheetTest, ACutOutSizeBeyondItsBoundIsRefusedBeforeThePictureIsMade) {
  struct Case {
    const char* width;
    const char* height;
    bool made;
    QSize size;
  } cases[] = {{"120000", "15", true, QSize(8000, 1)},
               {"600000", "600000", false, {}},
               {"120001", "15", false, {}},
               {"15", "1e12", false, {}},
               {"1e12", "1500", false, {}}};
  for (const Case& c : cases) {
    home.prompter.asked.clear();
    // Cleared so that a picture present afterwards can only come from this case.
    cutOut->Picture7 = QImage();
    host.texts[4].setText(c.width);
    host.texts[5].setText(c.height);
    EXPECT_EQ(cutOut->chikeizu_kiritori(), c.made) << c.width << " x " << c.height;
    if (c.made) {
      EXPECT_EQ(cutOut->Picture7.size(), c.size) << c.width << " x " << c.height;
      continue;
    }
    EXPECT_TRUE(cutOut->Picture7.isNull()) << c.width << " x " << c.height;
    ASSERT_EQ(messages().size(), 1) << c.width << " x " << c.height;
    EXPECT_EQ(messages()[0], QString::fromUtf8("切り取り図の画像大きさ(%1 x %2)が大きすぎます。基本設定の[画像大きさ]を幅・高さ"
                                               "とも120000 twips(8000画素)までにして下さい。")
                                 .arg(c.width, c.height));
  }
}

// The template shipped with the program, read by Calc itself: its first sheet is laid out
// with the labels beside the cells B3 to B6 that the basic settings offer.
TEST(ShippedFieldSheet, CalcReadsItsLabelsBesideTheOfferedCells) {
  TempHome home;
  const QString shipped = shippedFile("field_sheet/field_sheet.xls");
  ASSERT_TRUE(QFileInfo(shipped).isFile()) << shipped.toStdString();
  const QString soffice = QStandardPaths::findExecutable("soffice");
  if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  QProcess convert;
  // A profile in the temporary home keeps the conversion off the user's own LibreOffice settings.
  convert.start(soffice, {"-env:UserInstallation=file://" + home.file("profile"), "--headless", "--convert-to",
                          "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", home.path(), shipped});
  ASSERT_TRUE(convert.waitForFinished(120000));
  // rows[2..5] are sheet rows 3 to 6. cells[0] is column A's label and cells.value(1) is column B,
  // empty when the row has no second field.
  const QStringList rows = QString::fromUtf8(fileBytes(home.file("field_sheet.csv"))).split('\n');
  ASSERT_GE(rows.size(), 6) << rows.join('|').toStdString();
  const char* labels[] = {"地図名", "緯度", "経度", "観測点番号"};
  for (int i = 0; i < 4; ++i) {
    const QStringList cells = rows[2 + i].trimmed().split(',');
    ASSERT_GE(cells.size(), 1) << i;
    EXPECT_TRUE(cells[0].startsWith(QString::fromUtf8(labels[i]))) << rows[2 + i].toStdString();
    EXPECT_TRUE(cells.value(1).isEmpty()) << "B" << 3 + i << " is left for the program";
  }
}
