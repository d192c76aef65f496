#pragma once
// A main window started in a private program folder, with helpers to read the files it writes.
#include "core/textfile.h"
#include "platform/twips.h"
#include "shell/frm_main.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::test {

// The lines of a file written with CR LF ("" entries for empty lines); the final line end
// adds no entry.
inline QStringList crlfLines(const QString& path) {
  const QByteArray b = fileBytes(path);
  QStringList out = QString::fromLatin1(b).split(QStringLiteral("\r\n"));
  if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
  return out;
}

class ShellTest : public ::testing::Test {
 protected:
  TempHome home;
  std::unique_ptr<frm_main> w;

  // A start of the program: fresh program-wide state and a new main window.
  frm_main& start() {
    w.reset();
    resetProgramState();
    w = std::make_unique<frm_main>();
    return *w;
  }
  QString file(const QString& name) const { return home.file(name); }
  void writeText(const QString& name, const QByteArray& bytes) const { writeFileBytes(file(name), bytes); }
  // A map folder under the program folder with chisou_men holding the given point files.
  QString makeMapFolder(const QString& name, const QStringList& pointFiles = {}) const {
    const QString folder = file(name);
    QDir().mkpath(folder + QStringLiteral("/chisou_men"));
    for (const QString& f : pointFiles) writeFileBytes(folder + QStringLiteral("/chisou_men/") + f, QByteArray());
    return folder;
  }
  QStringList messages() const { return home.prompter.messages(); }
  // A line of ZUMEI.CSV: code, name, and the WGS-84 corners in fields 10, 11, 15 and 16.
  static QString catalogueRow(const QString& code, const QString& name, const QString& south, const QString& east,
                              const QString& north, const QString& west) {
    QStringList f(16);
    f[0] = code;
    f[1] = name;
    f[9] = south;
    f[10] = east;
    f[14] = north;
    f[15] = west;
    return f.join(QLatin1Char(','));
  }
  // A first start in `language` with the basic settings saved: map folder `maps` holding
  // sheet 533946 (a grey 96 x 80 image named `sheetName` in the catalogue), the point file
  // points.csv, numbering by date, WGS-84.
  frm_main& startWithSheet533946(const QString& maps, const QString& sheetName = QStringLiteral("533946"),
                                 const QString& language = QStringLiteral("Japanese")) {
    writeLines(file(QStringLiteral("Language.set")), {language});
    writeCatalogue533946(sheetName);
    QImage img(96, 80, QImage::Format_Indexed8);
    img.setColorTable({qRgb(230, 230, 230), qRgb(0, 0, 0)});
    img.fill(0);
    EXPECT_TRUE(img.save(maps + QStringLiteral("/533946.bmp"), "BMP"));
    frm_main& m = start();
    m.show();
    m.Form_Activate();
    m.Dir10->setPath(maps);
    EXPECT_TRUE(m.File11->selectName(QStringLiteral("points.csv")));
    m.Option5[0]->setChecked(true);
    m.Option7->setChecked(true);
    m.Option4[0]->setChecked(true);
    m.Command10_Click();
    m.Form_Activate();
    return m;
  }
  // The sheet listed as `sheetName` opened on a 1000 x 800 canvas.
  static void openSheetOnCanvas(frm_main& m, const QString& sheetName) {
    m.Picture1->resize(1000, 800);
    m.setList2Text(sheetName);
  }
  // The canvas pixel of a map position (degrees x 100000).
  static QPoint pixelOf(frm_main& m, double x, double y) {
    float px = 0, py = 0;
    m.map_view.henkan_px(x, y, px, py);
    return QPoint(twipsToPx(7.5 * px), twipsToPx(7.5 * py));
  }
  // ZUMEI.CSV holding sheet 533946 alone.
  void writeCatalogue533946(const QString& name = QStringLiteral("533946")) const {
    writeLines(file(QStringLiteral("ZUMEI.CSV")),
               {catalogueRow(QStringLiteral("533946"), name, QStringLiteral("354000.0"), QStringLiteral("1395230.0"),
                             QStringLiteral("354500.0"), QStringLiteral("1394500.0"))});
  }
};

}  // namespace vantrel::test
