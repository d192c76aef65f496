/*
 * Checks the order in which Gamen_out calls its redraw steps. It runs them against a recorder that
 * logs each step, and compares the logs of four runs with a golden text file. The recorder's plane
 * count changes only when readFaultPlanes runs, so a mode-1 redraw sees whatever count the run
 * before it left behind.
 */
#include "maps/full_redraw.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// Records every step the redraw takes.
class RecordingSteps : public FullRedrawSteps {
 public:
  QStringList log;
  // planesOnFile is what the next readFaultPlanes reports; planeCount is what faultPlaneCount
  // returns, and it is copied from planesOnFile only by a read.
  int planesOnFile = 0;
  int planeCount = 0;
  QString gridName;
  QString imageName = QStringLiteral("533946.bmp");

  void clearCanvas() override { log << "clear"; }
  void readReferenceLayers(const QStringList& files, const QList<int>& kinds) override {
    QString line = "read reference layers:";
    // kinds.value(i) gives 0 when kinds is shorter than files, so each file still gets a bracketed
    // kind in the line.
    for (int i = 0; i < files.size(); ++i) line += " " + files[i] + " [" + QString::number(kinds.value(i)) + "]";
    log << line;
  }
  void readPointFiles(const QStringList& files) override { log << "read points: " + files.join(' '); }
  int readFaultPlanes() override {
    planeCount = planesOnFile;
    log << "read fault planes -> " + QString::number(planeCount);
    return planeCount;
  }
  int faultPlaneCount() const override { return planeCount; }
  void drawFaultPlanes() override { log << "draw fault planes"; }
  void clipGridToFaultPlanes() override { log << "clip grid"; }
  QString selectedImageName() const override { return imageName; }
  void setGridName(const QString& name) override {
    gridName = name;
    log << "grid name: \"" + name + "\"";
  }
  void paintSheets() override { log << "paint sheets"; }
  void writeGrid() override { log << "write grid as \"" + gridName + "\""; }
  void drawPoints() override { log << "draw points"; }
};

}  // namespace

TEST(FullRedraw, StepsComeInTheFixedOrder) {
  programState().data_folder = "/d";
  programState().point_file = "p.csv";
  QString scratch = "ignored";
  RecordingSteps steps;
  QStringList all;

  all << "# redraw_mode 0, the sheet has no fault planes";
  // First run: nothing is on file, so the read leaves planeCount at 0.
  Gamen_out(steps, 0, scratch);
  all << steps.log;

  steps.log.clear();
  steps.planesOnFile = 2;
  all << "# redraw_mode 0, the sheet has two fault planes";
  Gamen_out(steps, 0, scratch);
  all << steps.log;

  steps.log.clear();
  steps.planesOnFile = 0;  // the file is gone, but mode 1 does not look
  all << "# redraw_mode 1 after that reading: the planes are neither read nor clipped, no grid is written";
  Gamen_out(steps, 1, scratch);
  all << steps.log;

  steps.log.clear();
  // planeCount is set directly because no read happens in mode 1; this is how "no planes read
  // last" is arranged.
  steps.planeCount = 0;
  steps.gridName = "kept.bmp";
  all << "# redraw_mode 1 with no planes read last: the grid keeps its name and is written";
  Gamen_out(steps, 1, scratch);
  all << steps.log;

  QFile golden(QStringLiteral(VANTREL_TEST_DATA "/full_redraw_order.txt"));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  // SkipEmptyParts drops blank lines and the trailing newline, so the golden file must hold the
  // "#" header lines as well as the step lines.
  const QStringList expected = QString::fromUtf8(golden.readAll()).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(all, expected);
  // None of the four runs wrote to the string argument.
  EXPECT_EQ(scratch, "ignored");
}

TEST(FullRedraw, ASheetWithoutPlanesAndNoImageRowNamesTheGridAfterTheSheet) {
  programState().data_folder = "/d";
  programState().point_file = "p.csv";
  QString scratch;
  RecordingSteps steps;
  steps.imageName.clear();  // no selected row in List1
  steps.planesOnFile = 1;
  Gamen_out(steps, 0, scratch);
  // gridName also starts empty, so the log line below is what shows the grid really was written
  // under the empty name.
  EXPECT_EQ(steps.gridName, "");
  EXPECT_TRUE(steps.log.contains("write grid as \"\""));
}
