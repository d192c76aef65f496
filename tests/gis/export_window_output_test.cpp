// The export window's output box, as the user meets it: ticking "For the field" makes the
// last export's GeoPackage name a folder, a folder typed by name in Browse is made by the
// export, Export with no output asks for it and goes on at once, a folder holding field work
// not yet imported is not exported over, and the result, however long, stays in its own box
// below the buttons.
#include "core/cp932.h"
#include "gis/gis_export_window.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::gis;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// A click where the user makes it: on the window, at the control's mark.
void clickOn(QWidget* control) {
  ASSERT_TRUE(control->isVisible() && control->isEnabled()) << control->objectName().toStdString();
  QWidget* top = control->window();
  const QPoint local = qobject_cast<QAbstractButton*>(control) && !qobject_cast<QPushButton*>(control)
                           ? QPoint(8, control->height() / 2)
                           : control->rect().center();
  const QPoint at = control->mapTo(top, local);
  ASSERT_EQ(top->childAt(at), control) << "covered: " << control->objectName().toStdString();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
}

// A survey of a few points, so the result names several layers and a left-out record.
struct Survey {
  TempHome home;
  QString data = home.file(QStringLiteral("survey"));
  Survey() {
    QByteArray bytes;
    for (const char* l : {"1,13912345.67,3512345.89,120.5,砂岩層,層理面,N30E,45SE,20080605*12,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,",
                          "1,13912000,3512000,,泥岩層,,N60W,30SW,20080605*13,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,",
                          "1,0,0,,,,N30E,45E,20080605*15,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,",
                          "1,13910000,3510000,,,,,,20080605*17,,断層,2,0,0,0,0,0,0,,,,,,2,13910000,3510000,13910200,3510200,"})
      bytes += toCp932(QString::fromUtf8(l)) + "\r\n";
    writeFileBytes(data + QStringLiteral("/chisou_men/survey.csv"), bytes);
    ProgramState& st = programState();
    st.language_mode = QStringLiteral("English");
    st.data_folder = data;
    st.map_folder = data;
    st.point_file = QStringLiteral("survey.csv");
    st.point_file_path = data + QStringLiteral("/chisou_men/survey.csv");
    st.datum_flag = 1;
  }
};

TEST(ExportWindowOutput, TickingForTheFieldMakesTheOutputAFolder) {
  Survey s;
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"/home/g/survey/survey.gpkg", "/home/g/survey/survey"},
      {"/home/g/survey/season.SHP", "/home/g/survey/season"},
      {"/home/g/survey/field", "/home/g/survey/field"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    GisExportWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.output->setText(QString::fromUtf8(c.before));
    clickOn(w.forField);
    ASSERT_TRUE(w.forField->isChecked());
    EXPECT_EQ(w.output->text(), QString::fromUtf8(c.after));
    EXPECT_EQ(w.outputLabel->text(), QStringLiteral("Output folder"));
  }
}

// The last export's GeoPackage is in the box; the user ticks "For the field" and presses
// Export: the package goes into the folder of that name. Then with an empty box: Export asks
// for the folder, the user types a new one, and the export goes on at once.
TEST(ExportWindowOutput, TheFieldPackageGoesIntoTheFolderGivenOrTypedByName) {
  Survey s;
  GisExportWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QString last = s.home.file(QStringLiteral("out/survey.gpkg"));
  ASSERT_TRUE(QDir().mkpath(s.home.file(QStringLiteral("out"))));
  w.output->setText(last);
  clickOn(w.forField);
  clickOn(w.exportButton);
  EXPECT_TRUE(QFileInfo::exists(s.home.file(QStringLiteral("out/survey/survey.qgz"))))
      << s.home.prompter.messages().join('|').toStdString();
  ASSERT_FALSE(s.home.prompter.messages().isEmpty());
  EXPECT_FALSE(s.home.prompter.messages().back().contains(QStringLiteral("cannot be made")))
      << s.home.prompter.messages().back().toStdString();

  w.output->clear();
  const QString typed = s.home.file(QStringLiteral("out/field_may"));
  ASSERT_FALSE(QFileInfo::exists(typed));
  s.home.prompter.fileAnswers.push_back(typed);
  s.home.prompter.asked.clear();
  clickOn(w.exportButton);
  ASSERT_FALSE(s.home.prompter.asked.empty());
  EXPECT_EQ(s.home.prompter.asked.front().kind, QStringLiteral("chooseFolder"));
  EXPECT_TRUE(QFileInfo::exists(typed + QStringLiteral("/survey.qgz"))) << "nothing was exported after the choice";
  EXPECT_EQ(w.output->text(), typed);
}

// A point corrected on the phone and not yet imported: Export into that folder again asks
// nothing, names the point and the way out, and leaves the package as it was.
TEST(ExportWindowOutput, AFolderHoldingFieldWorkNotYetImportedIsNotExportedOver) {
  Survey s;
  GisExportWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QString folder = s.home.file(QStringLiteral("field"));
  w.output->setText(folder);
  clickOn(w.forField);
  clickOn(w.exportButton);
  const QString gpkg = folder + QStringLiteral("/survey.gpkg");
  ASSERT_TRUE(QFileInfo::exists(gpkg)) << s.home.prompter.messages().join('|').toStdString();
  {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(gpkg).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    ds->ExecuteSQL("UPDATE points SET strike_txt = 'N50E' WHERE meas_no = '12'", nullptr, nullptr);
  }
  const QByteArray held = fileBytes(gpkg);
  const qsizetype before = s.home.prompter.messages().size();
  s.home.prompter.messageAnswers.push_back(MsgAnswer::Yes);
  clickOn(w.exportButton);
  const QStringList said = s.home.prompter.messages().mid(before);
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
  EXPECT_TRUE(said[0].contains(QStringLiteral("not yet imported")) && said[0].contains(QStringLiteral("20080605*12")) &&
              said[0].contains(QStringLiteral("Import it first")))
      << said[0].toStdString();
  EXPECT_EQ(fileBytes(gpkg), held);
  EXPECT_EQ(w.result->text(), QStringLiteral("Nothing was written."));
}

// However long the result, it stays below the buttons, in its own box, laid out whole.
TEST(ExportWindowOutput, TheResultStaysInItsBoxBelowTheButtons) {
  Survey s;
  // A long result: every record left out (the same bad line many times).
  QByteArray bad;
  for (int i = 0; i < 40; ++i) bad += "1,0,0,,,,N30E,45E,x,,\r\n";
  writeFileBytes(s.data + QStringLiteral("/chisou_men/survey.csv"), bad);
  GisExportWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  s.home.prompter.fileAnswers.push_back(s.home.file(QStringLiteral("long.gpkg")));
  clickOn(w.exportButton);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.result->text().contains(QStringLiteral("could not be exported"))) << w.result->text().toStdString();
  const auto inWindow = [&w](QWidget* c) { return QRect(c->mapTo(&w, QPoint(0, 0)), c->size()); };
  const QRect box = inWindow(w.resultArea);
  for (QWidget* above : std::initializer_list<QWidget*>{w.datumNote, w.output, w.exportButton, w.closeButton}) {
    SCOPED_TRACE(above->objectName().toStdString());
    EXPECT_FALSE(box.intersects(inWindow(above))) << "the result lies over a control above it";
    EXPECT_GE(box.top(), inWindow(above).bottom());
  }
  EXPECT_LE(box.bottom(), w.rect().bottom()) << "the result's box goes below the window";
  // The text is laid out whole in its box (which scrolls), not cut off.
  EXPECT_GE(w.result->height(), w.result->heightForWidth(w.result->width()));
}

}  // namespace
