// Windows on the screen the tests run on (ctest runs this area once more on a 1024 x 768
// screen): the main window and every registered task window open inside the available area,
// and every enabled control can be reached, on the window or by scrolling. Number boxes and
// captions show their whole text in both languages.
#include "interaction/dms.h"
#include "platform/file_lists.h"
#include "platform/path_label.h"
#include "shell_fixture.h"
#include "strata/frm_SouzyoSet.h"
#include "strata/stratum_files.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTest>

#include <algorithm>

using namespace vantrel;

namespace {

class WindowFit : public test::ShellTest {
 protected:
  frm_main& shown() {
    frm_main& m = start();
    m.show();
    m.Form_Activate();
    QCoreApplication::processEvents();
    home.prompter.asked.clear();
    return m;
  }
};

// A control the user clicks or types into; the parts of composite controls (the editor of a
// combo box, the bars of a list) go with their control.
bool isControl(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
        qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QTabBar*>(p))
      return false;
  // The bars of a scroll area come and go with its page.
  if (qobject_cast<const QScrollArea*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) return false;
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w) ||
         qobject_cast<const QAbstractSlider*>(w);
}

// The page a control can be scrolled into view on: the nearest of its parents that is larger
// than its own parent (a scroll area's page, or a panel the window moves with a scroll bar of
// its own); nullptr when it has none.
const QWidget* scrolledPage(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    const QWidget* viewport = p->parentWidget();
    if (viewport && !viewport->rect().contains(p->geometry()) &&
        (p->width() > viewport->width() || p->height() > viewport->height()))
      return p;
  }
  return nullptr;
}

// Where each enabled control of `window` cannot be reached, "" when all can.
QStringList unreachable(QWidget* window, const QRect& available) {
  QStringList out;
  if (!available.contains(window->frameGeometry()))
    out << QStringLiteral("%1: frame %2,%3 %4x%5 beyond the screen")
               .arg(window->objectName())
               .arg(window->frameGeometry().x())
               .arg(window->frameGeometry().y())
               .arg(window->frameGeometry().width())
               .arg(window->frameGeometry().height());
  for (QWidget* c : window->findChildren<QWidget*>()) {
    if (c->window() != window || !c->isVisibleTo(window) || !c->isEnabled() || !isControl(c)) continue;
    // A control on a scrolled page can be scrolled to when it lies on that page.
    const QWidget* page = scrolledPage(c);
    const QWidget* within = page ? page : window;
    const QRect r(c->mapTo(within, QPoint(0, 0)), c->size());
    if (!within->rect().contains(r))
      out << QStringLiteral("%1 %2 (%3) at %4,%5 %6x%7")
                 .arg(window->objectName(), c->objectName(), QString::fromLatin1(c->metaObject()->className()))
                 .arg(r.x())
                 .arg(r.y())
                 .arg(r.width())
                 .arg(r.height());
  }
  return out;
}

// The width a line edit has for its text.
int textRoom(const QLineEdit* box) {
  QStyleOptionFrame option;
  option.initFrom(box);
  option.rect = box->rect();
  option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
  const QRect r = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
  const QMargins m = box->textMargins();
  return r.width() - m.left() - m.right() - 4;  // the line edit keeps two pixels each side
}

}  // namespace

TEST_F(WindowFit, TheMainWindowAndEveryTaskWindowCanBeWorkedOnThisScreen) {
  frm_main& m = shown();
  const QRect available = m.screen()->availableGeometry();
  SCOPED_TRACE(QStringLiteral("screen %1x%2").arg(available.width()).arg(available.height()).toStdString());
  EXPECT_EQ(unreachable(&m, available), QStringList());
  EXPECT_TRUE(available.contains(m.StatusBar1->geometry().translated(m.geometry().topLeft())))
      << "the status bar lies on the screen";
  ASSERT_FALSE(m.windows().names().isEmpty());
  for (const QString& name : m.windows().names()) {
    SCOPED_TRACE(name.toStdString());
    QWidget* w = m.windows().show(name);
    QCoreApplication::processEvents();
    if (!w) continue;  // a window that refuses to open (its device file held elsewhere)
    EXPECT_EQ(unreachable(w, available), QStringList());
    w->close();
  }
}

namespace {
// Where a control is covered: by the edge of any widget it lies in up to its window (a scroll
// area's viewport leaves out the bars, the stratum rows' view clips the rows); "" when whole.
QString coveredAt(const QWidget* c) {
  const QWidget* top = c->window();
  const QRect r(c->mapTo(top, QPoint(0, 0)), c->size());
  for (const QWidget* p = c->parentWidget(); p && p != top; p = p->parentWidget()) {
    const QRect clip(p->mapTo(top, QPoint(0, 0)), p->size());
    if (!clip.contains(r))
      return QStringLiteral("%1 (%2) at %3,%4 %5x%6 beyond %7")
          .arg(c->objectName(), QString::fromLatin1(c->metaObject()->className()))
          .arg(r.x())
          .arg(r.y())
          .arg(r.width())
          .arg(r.height())
          .arg(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
  }
  return QString();
}
}  // namespace

// The stratum window is wider and taller than a small screen holds: each control Tab reaches
// comes into view whole, clear of the scroll bars, the lowest rows and the last column too.
TEST_F(WindowFit, TheStratumWindowShowsEachControlThatGetsTheFocus) {
  frm_main& m = shown();
  programState().data_folder = makeMapFolder("survey");
  auto* w = qobject_cast<frm_SouzyoSet*>(m.windows().show("frm_SouzyoSet"));
  ASSERT_NE(w, nullptr);
  const QRect available = w->screen()->availableGeometry();
  SCOPED_TRACE(QStringLiteral("screen %1x%2").arg(available.width()).arg(available.height()).toStdString());
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QSet<const QWidget*> seen;
  QStringList covered;
  for (int i = 0; i < 2000; ++i) {
    QTest::keyClick(w->windowHandle(), Qt::Key_Tab);
    const QWidget* f = QApplication::focusWidget();
    if (!f || seen.contains(f)) break;
    seen.insert(f);
    if (const QString at = coveredAt(f); !at.isEmpty()) covered << at;
  }
  EXPECT_EQ(covered, QStringList());
  for (const QWidget* c : {static_cast<QWidget*>(w->Command3), static_cast<QWidget*>(w->nori_sw[kSurfaceRows - 1]),
                           static_cast<QWidget*>(w->Combo1[kSurfaceRows - 1])})
    EXPECT_TRUE(seen.contains(c)) << c->objectName().toStdString() << " never had the focus";

  // "詳細設定" widens the window, never beyond the screen.
  const QPoint details = w->Command2->mapTo(w, w->Command2->rect().center());
  ASSERT_EQ(coveredAt(w->Command2), QString());
  QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, details);
  QCoreApplication::processEvents();
  EXPECT_TRUE(available.contains(w->frameGeometry()))
      << w->frameGeometry().width() << "x" << w->frameGeometry().height();
  w->close();
}

TEST_F(WindowFit, The3DPanelsCornerBoxesShowTheirLongestValuesWhole) {
  // The widest texts each box takes: degrees, minutes and seconds of a range corner.
  const DmsTexts widest = dmsTexts((179 * 3600 + 59 * 60 + 58.888) / 3600 * 100000);
  ASSERT_EQ(widest, (DmsTexts{"179", "59", "58.888"}));
  for (const char* language : {"Japanese", "English"}) {
    SCOPED_TRACE(language);
    writeLines(file("Language.set"), {language});
    frm_main& m = shown();
    for (size_t i = 0; i < 4; ++i) {
      for (auto [box, text] : {std::pair{m.G_do[i], widest.degrees}, {m.G_fun[i], widest.minutes},
                               {m.G_byo[i], widest.seconds}, {m.G_byo[i], QStringLiteral("34.063")}}) {
        box->setText(text);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(text), textRoom(box))
            << box->objectName().toStdString() << " " << text.toStdString();
      }
      QLabel* label = m.Label12[i];
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
          << label->text().toStdString();
      // The label and its boxes stay on the panel, side by side.
      EXPECT_LE(label->geometry().right(), m.G_do[i]->geometry().left());
      EXPECT_LE(m.G_byo[i]->geometry().right(), m.Solidum3D->contentsRect().right());
    }
  }
}

namespace {
// Where a label's caption is wider than the label.
QString cutLabel(const QLabel* l) {
  const int need = l->fontMetrics().horizontalAdvance(l->text());
  if (need <= l->contentsRect().width()) return QString();
  return QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(l->objectName(), l->text()).arg(need).arg(l->contentsRect().width());
}
}  // namespace

namespace {
// Where a caption of `window` is cut: every label and check box that is not hidden of its own
// (those on a panel that opens later included, not those the window keeps out of view), in
// the window's present language. A single-line caption needs its width; a wrapped one may
// lose less than half a line at the foot (the leading of its last line).
bool outOfView(const QWidget* c, QWidget* window) {
  return !window->rect().intersects(QRect(c->mapTo(window, QPoint(0, 0)), c->size()));
}

QStringList cutCaptions(QWidget* window) {
  QStringList out;
  for (const QLabel* l : window->findChildren<QLabel*>()) {
    if (l->isHidden() || l->text().isEmpty() || l->window() != window || l->width() == 0 || outOfView(l, window))
      continue;
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
      continue;
    if (l->wordWrap()) {
      const int need = l->heightForWidth(l->width());
      if (need > l->height() + l->fontMetrics().lineSpacing() / 2)
        out << QStringLiteral("%1 \"%2\" needs %3 px high, has %4").arg(l->objectName(), l->text()).arg(need).arg(l->height());
      continue;
    }
    const int need = l->fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, l->text()).width();
    if (need > l->contentsRect().width())
      out << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(l->objectName(), l->text()).arg(need).arg(l->contentsRect().width());
  }
  for (const QCheckBox* c : window->findChildren<QCheckBox*>()) {
    if (c->isHidden() || c->text().isEmpty() || c->window() != window || outOfView(c, window)) continue;
    if (c->sizeHint().width() > c->width())
      out << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(c->objectName(), c->text()).arg(c->sizeHint().width()).arg(c->width());
  }
  return out;
}
}  // namespace

// Every label and check box of every window shows its whole caption in both languages.
TEST_F(WindowFit, EveryCaptionOfEveryWindowIsShownWhole) {
  for (const char* language : {"Japanese", "English"}) {
    SCOPED_TRACE(language);
    writeLines(file("Language.set"), {language});
    frm_main& m = shown();
    EXPECT_EQ(cutCaptions(&m), QStringList());
    for (const QString& name : m.windows().names()) {
      SCOPED_TRACE(name.toStdString());
      QWidget* w = m.windows().show(name);
      QCoreApplication::processEvents();
      if (!w) continue;
      EXPECT_EQ(cutCaptions(w), QStringList());
      w->close();
    }
  }
}

// The fit checks measure captions in the Latin font the install script puts in; with another
// font picked by fontconfig they would pass or fail by the machine.
TEST_F(WindowFit, CaptionsAreMeasuredInTheInstalledLatinFont) {
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"))
      << "fonts-dejavu-core (scripts/install-deps.sh) is not what the captions are drawn in";
}

TEST_F(WindowFit, CaptionsAreShownWhole) {
  for (const char* language : {"Japanese", "English"}) {
    SCOPED_TRACE(language);
    writeLines(file("Language.set"), {language});
    frm_main& m = shown();
    for (const QLabel* l : {m.Label1[0], m.Label1[1], m.Label12[0], m.Label12[1], m.Label12[2], m.Label12[3]})
      EXPECT_EQ(cutLabel(l), QString());
    // No folder button of the main window stands empty before a folder is chosen.
    for (const DriveList* drive : m.findChildren<DriveList*>())
      EXPECT_FALSE(drive->text().isEmpty()) << drive->objectName().toStdString();
    // The map row's check boxes: box and caption within the check box.
    for (const QCheckBox* c : {m.Check8, m.Check5, m.Check2, m.Check3, m.Check6})
      EXPECT_LE(c->sizeHint().width(), c->width()) << c->objectName().toStdString() << " " << c->text().toStdString();

    // The corner-editing window's title, beside the title bar's icon and buttons.
    QWidget* h = m.windows().show("frm_hensyu");
    ASSERT_NE(h, nullptr);
    EXPECT_LE(h->fontMetrics().horizontalAdvance(h->windowTitle()) + 120, h->width())
        << h->windowTitle().toStdString();
    h->close();

    // The registration window's drive buttons say what they do before a folder is chosen.
    QWidget* g = m.windows().show("frmGazouGet");
    ASSERT_NE(g, nullptr);
    for (const char* name : {"Drive1", "Drive2"}) {
      auto* drive = g->findChild<QPushButton*>(name);
      ASSERT_NE(drive, nullptr) << name;
      EXPECT_FALSE(drive->text().isEmpty()) << name;
      EXPECT_LE(drive->fontMetrics().horizontalAdvance(drive->text()) + 8, drive->width()) << name;
    }
    g->close();
  }
}

TEST_F(WindowFit, EveryBoxShowsTheValueItOpensWithWhole) {
  for (const char* language : {"Japanese", "English"}) {
    SCOPED_TRACE(language);
    writeLines(file("Language.set"), {language});
    frm_main& m = shown();
    for (const QString& name : m.windows().names()) {
      QWidget* w = m.windows().show(name);
      QCoreApplication::processEvents();
      if (!w) continue;
      for (const QLineEdit* box : w->findChildren<QLineEdit*>()) {
        if (!box->isVisibleTo(w) || box->text().isEmpty() || !isControl(box)) continue;
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), textRoom(box))
            << name.toStdString() << " " << box->objectName().toStdString() << " \"" << box->text().toStdString() << "\"";
      }
      w->close();
    }
  }
}

namespace {
// Where a path label of `window` that shows a path is not whole on the window, or shows more
// than its width; each label seen is added to `seen` as "window/label".
QStringList pathLabelsOutOfRoom(QWidget* window, QStringList& seen) {
  QStringList out;
  for (const PathLabel* l : window->findChildren<PathLabel*>()) {
    if (l->window() != window || !l->isVisibleTo(window) || l->path().isEmpty()) continue;
    const QString name = window->objectName() + QLatin1Char('/') + l->objectName();
    seen << name;
    const QWidget* page = scrolledPage(l);
    const QWidget* within = page ? page : window;
    const QRect r(l->mapTo(within, QPoint(0, 0)), l->size());
    if (!within->rect().contains(r))
      out << QStringLiteral("%1 at %2,%3 %4x%5 beyond its window").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    const int need = l->fontMetrics().horizontalAdvance(l->text());
    if (need > l->contentsRect().width())
      out << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(name, l->text()).arg(need).arg(l->contentsRect().width());
    if (l->toolTip() != l->path()) out << name + QStringLiteral(": the tool tip is not the whole path");
  }
  return out;
}
}  // namespace

// Folders deep in the disk (about 300 characters, Japanese names): every label that shows a
// folder shows it cut to its width and stays on its window, which keeps the whole path.
TEST_F(WindowFit, LongFolderPathsAreCutToFitTheirLabels) {
  const QString data = test::makeLongFolder(file("surveys"));
  const QString tiles = test::makeLongFolder(file("pyramids"));
  QDir().mkpath(data + "/chisou_men/gps");
  test::writeFileBytes(data + "/chisou_men/points.csv", QByteArray());
  QStringList settei;
  for (int i = 1; i <= 27; ++i) settei << QString();
  settei[2] = data;
  settei[17] = QStringLiteral("points.csv");
  settei[24] = data;
  ASSERT_TRUE(writeLines(file("settei.ini"), settei));
  ASSERT_TRUE(writeLines(file("pdasettei.ini"), {tiles}));

  for (const char* language : {"Japanese", "English"}) {
    SCOPED_TRACE(language);
    writeLines(file("Language.set"), {language});
    frm_main& m = shown();
    ASSERT_EQ(QDir::cleanPath(programState().data_folder), QDir::cleanPath(data));
    EXPECT_EQ(m.Label11->path(), data);
    QStringList seen;
    EXPECT_EQ(pathLabelsOutOfRoom(&m, seen), QStringList());
    for (const QString& name : m.windows().names()) {
      SCOPED_TRACE(name.toStdString());
      QWidget* w = m.windows().show(name);
      QCoreApplication::processEvents();
      if (!w) continue;
      EXPECT_EQ(pathLabelsOutOfRoom(w, seen), QStringList());
      w->close();
    }
    for (const char* label : {"/Label11", "BoringR/Label3", "frm_keiro/Label2", "chikeizu_sel/Label6"})
      EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const QString& s) { return s.endsWith(QLatin1String(label)); }))
          << label << " not seen in " << seen.join(' ').toStdString();
  }
}

// The 3D panel opened from its menu lies above the status bar: its buttons, 中止 the last
// of them, can be clicked, also while the wait for the modeller shows.
TEST_F(WindowFit, The3DPanelLiesAboveTheStatusBar) {
  frm_main& m = shown();
  m.resize(m.screen()->availableGeometry().size());
  QCoreApplication::processEvents();
  m.menu_3D_make_Click();
  QCoreApplication::processEvents();
  ASSERT_TRUE(m.Solidum3D->isVisible());
  const int statusTop = m.StatusBar1->mapTo(&m, QPoint(0, 0)).y();
  for (bool waiting : {false, true}) {
    if (waiting) m.showModelWait();
    for (QWidget* c : {static_cast<QWidget*>(m.Command48), static_cast<QWidget*>(m.Command47),
                       static_cast<QWidget*>(m.Command49)}) {
      if (!c->isVisibleTo(&m)) continue;
      EXPECT_EQ(coveredAt(c), QString()) << waiting;
      EXPECT_LE(c->mapTo(&m, QPoint(0, c->height())).y(), statusTop) << c->objectName().toStdString() << waiting;
    }
  }
}
