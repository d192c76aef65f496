// The main window as a set-up program folder starts it, in each language, pixel for pixel
// against the pictures kept in data/: the start may get cheaper, never different.
// VANTREL_WRITE_PICTURES=1 writes the pictures instead (only from a program known right).
#include "day.h"


#include <QPainter>

#include <utility>
#include <vector>

namespace vantrel::journey {
namespace {

class FirstWindowPixels : public Day, public ::testing::WithParamInterface<bool> {
 protected:
  const Words& words() const { return GetParam() ? englishWords() : japaneseWords(); }
};

// The window as drawn, with the data folder's path (a new temporary folder every run)
// painted over.
QImage firstWindow(frm_main& m) {
  QImage shot = m.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QPainter p(&shot);
  p.fillRect(QRect(m.Label11->mapTo(&m, QPoint(0, 0)), m.Label11->size()), Qt::magenta);
  return shot;
}

// Each picture against the one kept in data/ (or written there), pixel for pixel.
void expectAsKept(const std::vector<std::pair<QString, QImage>>& shots, const QString& language) {
  for (const auto& [part, shot] : shots) {
    SCOPED_TRACE(part.toStdString());
    const QString picture = QStringLiteral(VANTREL_TEST_DATA "/first_%1_%2.png").arg(part, language.toLower());
    if (qEnvironmentVariableIntValue("VANTREL_WRITE_PICTURES") == 1) {
      ASSERT_TRUE(shot.save(picture, "PNG"));
      continue;
    }
    const QImage kept = QImage(picture).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(kept.isNull()) << picture.toStdString();
    ASSERT_EQ(shot.size(), kept.size());
    int differ = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) differ += shot.pixel(x, y) != kept.pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels differ from the window as it was drawn";
  }
}

TEST_P(FirstWindowPixels, SecondStartDrawsAsBefore) {
  firstStart(words());
  basicSettings(words(), data(), "points");
  endProgram();
  frm_main& m = startProgram();
  EXPECT_TRUE(newMessages().isEmpty());
  m.resize(1024, 768);
  QCoreApplication::processEvents();
  // The window, and the panels hidden at the start as they will be drawn when shown (the
  // 3D panel's caption shrunk to fit, the point panel).
  const std::vector<std::pair<QString, QImage>> shots = {
      {QStringLiteral("window"), firstWindow(m)},
      {QStringLiteral("3d"), m.Solidum3D->grab().toImage().convertToFormat(QImage::Format_RGB32)},
      {QStringLiteral("point"), m.Frame22->grab().toImage().convertToFormat(QImage::Format_RGB32)}};
  expectAsKept(shots, words().language);
}

// The base-frame panel, opened from the settings panel as the user opens it (in Japanese: the
// English window greys its button): its example caption, fitted to its box, is drawn as before.
class BaseFramePixels : public Day {};

TEST_F(BaseFramePixels, OpenedPanelDrawsAsBefore) {
  firstStart(japaneseWords());
  basicSettings(japaneseWords(), data(), "points");
  endProgram();
  frm_main& m = startProgram();
  m.resize(1024, 768);
  QCoreApplication::processEvents();
  chooseMenu({m.menu_file}, m.menu_settei);
  click(m.Command24);
  ASSERT_TRUE(m.kihon_waku->isVisible());
  QCoreApplication::processEvents();
  // The template folder's path (where the program is) painted over.
  QImage shot = m.kihon_waku->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QPainter p(&shot);
  for (QWidget* path : {static_cast<QWidget*>(m.Drive3), static_cast<QWidget*>(m.Dir3)})
    p.fillRect(QRect(path->mapTo(m.kihon_waku, QPoint(0, 0)), path->size()), Qt::magenta);
  p.end();
  expectAsKept({{QStringLiteral("kihon"), shot}}, japaneseWords().language);
}

INSTANTIATE_TEST_SUITE_P(Languages, FirstWindowPixels, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Japanese"; });

}  // namespace
}  // namespace vantrel::journey
