#include "platform/path_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// A path of about 300 characters through Japanese folder names.
QString longPath() {
  QString p = QStringLiteral("/media/card");
  for (int i = 0; p.size() < 290; ++i) p += QStringLiteral("/調査地点フォルダ%1_露頭記録").arg(i);
  return p + QStringLiteral("/chisou_men");
}

int shownWidth(const PathLabel& l) { return l.fontMetrics().horizontalAdvance(l.text()); }

struct LabelCase {
  const char* name;
  QString path;
  int width;
  bool cut;  // the shown text is shorter than the path
};

}  // namespace

TEST(PathLabel, ShowsThePathCutToItsWidthAndKeepsItWhole) {
  const LabelCase cases[] = {
      {"short path, wide label", QStringLiteral("/home/geo/survey"), 400, false},
      {"long path, narrow label", longPath(), 300, true},
      {"long path, wide label", longPath(), 6000, false},
      {"one long name", QString(200, QLatin1Char('a')), 150, true},
      {"empty path", QString(), 300, false},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathLabel l;
    l.resize(c.width, 20);
    l.setPath(c.path);
    EXPECT_EQ(l.path(), c.path);
    EXPECT_EQ(l.toolTip(), c.path);
    EXPECT_LE(shownWidth(l), l.contentsRect().width());
    if (c.cut) {
      EXPECT_NE(l.text(), c.path);
      EXPECT_TRUE(l.text().contains(QChar(0x2026))) << l.text().toStdString();
      // Cut in the middle: its start and its last name are still there.
      EXPECT_TRUE(c.path.startsWith(l.text().section(QChar(0x2026), 0, 0)));
      EXPECT_TRUE(c.path.endsWith(l.text().section(QChar(0x2026), 1)));
    } else {
      EXPECT_EQ(l.text(), c.path);
    }
  }
}

TEST(PathLabel, CutsAgainWhenResizedOrGivenAnotherFont) {
  PathLabel l;
  l.resize(200, 20);
  l.show();
  l.setPath(longPath());
  const QString narrow = l.text();
  EXPECT_LE(shownWidth(l), 200);

  l.resize(500, 20);
  EXPECT_GT(l.text().size(), narrow.size());
  EXPECT_LE(shownWidth(l), 500);

  l.resize(100000, 20);
  EXPECT_EQ(l.text(), longPath());

  l.resize(200, 20);
  EXPECT_EQ(l.text(), narrow);

  QFont big = l.font();
  big.setPointSizeF(big.pointSizeF() * 2);
  l.setFont(big);
  EXPECT_LT(l.text().size(), narrow.size());
  EXPECT_LE(shownWidth(l), 200);
  EXPECT_EQ(l.path(), longPath());
}

TEST(PathLabel, APathIsPlainTextAndNeverWidensALayout) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* l = new PathLabel(&window);
  layout->addWidget(l);
  window.resize(300, 40);
  window.show();
  QApplication::processEvents();
  const QString markup = QStringLiteral("/data/<b>bold</b>/a&amp;b");
  l->setPath(markup);
  EXPECT_EQ(l->textFormat(), Qt::PlainText);
  EXPECT_EQ(l->text(), markup);
  l->setPath(longPath());
  QApplication::processEvents();
  EXPECT_EQ(window.width(), 300);
  EXPECT_LE(window.minimumSizeHint().width(), 300);
  EXPECT_LE(l->geometry().right(), window.rect().right());
  EXPECT_LE(shownWidth(*l), l->contentsRect().width());
  EXPECT_EQ(l->path(), longPath());
}

TEST(PathLabel, ANoteIsShownWithoutTakingThePlaceOfThePath) {
  PathLabel l;
  l.resize(400, 20);
  l.setPath(QStringLiteral("docs/outcrop.pdf"));
  l.setNote(QStringLiteral("ファイルが見つかりません。"));
  EXPECT_EQ(l.text(), QStringLiteral("ファイルが見つかりません。"));
  EXPECT_EQ(l.path(), QStringLiteral("docs/outcrop.pdf")) << "a Save reads the path, never the note";
  EXPECT_EQ(l.toolTip(), QStringLiteral("ファイルが見つかりません。\ndocs/outcrop.pdf"));

  // A long note is cut at its end to the label's width.
  l.setNote(longPath());
  EXPECT_LE(shownWidth(l), l.contentsRect().width());
  EXPECT_TRUE(l.text().startsWith(QStringLiteral("/media/card")));

  // The next path ends the note; a note over no path is its own tool tip.
  l.setPath(QStringLiteral("docs/map.pdf"));
  EXPECT_EQ(l.text(), QStringLiteral("docs/map.pdf"));
  EXPECT_TRUE(l.note().isEmpty());
  l.setPath(QString());
  l.setNote(QStringLiteral("no link"));
  EXPECT_EQ(l.toolTip(), QStringLiteral("no link"));
}

// Qt measures the cut text in pieces (start, ellipsis, end) while the label draws it whole,
// so the pieces' rounding, kerning and fallback faces could leave the shown text a pixel or two
// wider than the label: every width and temporary-folder-like start must fit.
TEST(PathLabel, TheCutTextFitsAtEveryWidth) {
  const QString names[] = {QStringLiteral("/tmp/test_shell-GynsTq"), QStringLiteral("/tmp/test_shell-aVWxyz"),
                           QStringLiteral("/tmp/AT-To_fi.ffi"), QStringLiteral("/media/card")};
  QStringList over;
  for (const QString& start : names) {
    QString path = start;
    for (int i = 1; path.size() < 300; ++i) path += QStringLiteral("/調査地点%1_露頭記録フォルダ").arg(i);
    for (int width = 40; width <= 600; ++width) {
      PathLabel l;
      l.resize(width, 20);
      l.setPath(path);
      if (shownWidth(l) > l.contentsRect().width())
        over << QStringLiteral("%1 at %2: %3 px").arg(start).arg(width).arg(shownWidth(l));
    }
  }
  EXPECT_EQ(over, QStringList());
}
