// Number boxes and captions show their whole text in both languages.
#include "interaction/dms.h"
#include "platform/file_lists.h"
#include "shell_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTest>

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
