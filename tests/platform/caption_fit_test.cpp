#include "platform/caption_fit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace vantrel;

namespace {

// A control fitted again after a switch to another caption and back gets the font of its
// first fitting, the same as a new control of the same room fitted once.
template <typename Control>
void fitsAsAFreshControl(int width) {
  const QString longer = QStringLiteral("Make geographical features with the altitude point.");
  const QString shorter = QStringLiteral("地形を標高点で作成する。");
  auto control = std::make_unique<Control>(longer);
  control->resize(width, 20);
  const bool fitted = fitCaption(control.get());
  const QFont first = control->font();
  control->setText(shorter);
  fitCaption(control.get());
  if (width >= 300) {
    EXPECT_EQ(control->font().pointSizeF(), QFont().pointSizeF()) << "a short caption has the window's font";
  }
  control->setText(longer);
  EXPECT_EQ(fitCaption(control.get()), fitted);
  EXPECT_EQ(control->font(), first);
  auto fresh = std::make_unique<Control>(longer);
  fresh->resize(width, 20);
  EXPECT_EQ(fitCaption(fresh.get()), fitted);
  EXPECT_EQ(fresh->font(), control->font());
  EXPECT_EQ(fresh->grab().toImage(), control->grab().toImage());
}

}  // namespace

TEST(CaptionFit, AFittingRepeatedGivesTheFirstFont) {
  // Room for the caption at a smaller size, and room too small even at the floor.
  for (int width : {300, 330, 360, 60}) {
    SCOPED_TRACE(width);
    fitsAsAFreshControl<QCheckBox>(width);
    fitsAsAFreshControl<QLabel>(width);
  }
}

TEST(CaptionFit, AShrunkCaptionIsSmallerThanTheWindowFont) {
  QCheckBox box(QStringLiteral("Make geographical features with the altitude point."));
  box.resize(box.sizeHint().width() - 20, 20);
  EXPECT_TRUE(fitCaption(&box));
  EXPECT_LT(box.font().pointSizeF(), QFont().pointSizeF());
  EXPECT_LE(box.sizeHint().width(), box.width());
  box.resize(box.width() + 200, 20);
  EXPECT_TRUE(fitCaption(&box)) << "more room: fitted again, not taken from before";
  EXPECT_EQ(box.font().pointSizeF(), QFont().pointSizeF());
}

namespace {

// Records a control's point size at its first painting.
class FirstPaintFont : public QObject {
 public:
  double size = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint && size < 0) size = static_cast<QWidget*>(watched)->font().pointSizeF();
    return false;
  }
};

// A panel hidden at the start with a Japanese caption too wide for its box, beside a twin
// fitted at once.
struct HiddenPanel {
  QWidget panel;
  QLabel* label = new QLabel(QStringLiteral("記入例例：Ｂ４"), &panel);
  QWidget twinPanel;
  QLabel* twin = new QLabel(QStringLiteral("記入例例：Ｂ４"), &twinPanel);
  HiddenPanel() {
    for (QLabel* l : {label, twin}) l->setGeometry(10, 10, 72, 17);
    panel.resize(100, 40);
    twinPanel.resize(100, 40);
    EXPECT_TRUE(fitCaption(twin));
    EXPECT_LT(twin->font().pointSizeF(), QFont().pointSizeF()) << "the caption needs a smaller font";
  }
};

}  // namespace

TEST(CaptionFit, AHiddenCaptionIsFittedWhenFirstShownBeforeItIsPainted) {
  HiddenPanel p;
  fitCaptionWhenShown(p.label);
  EXPECT_EQ(p.label->font().pointSizeF(), QFont().pointSizeF()) << "nothing measured while hidden";
  FirstPaintFont painted;
  p.label->installEventFilter(&painted);
  p.panel.show();
  EXPECT_EQ(p.label->font(), p.twin->font()) << "fitted as the panel was shown";
  p.twinPanel.show();
  for (int i = 0; i < 20 && painted.size < 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(painted.size, p.twin->font().pointSizeF()) << "the first painting had the fitted font";
  EXPECT_EQ(p.label->grab().toImage(), p.twin->grab().toImage());
  fitDeferredCaptions();  // nothing left waiting: the caption keeps its font
  EXPECT_EQ(p.label->font(), p.twin->font());
}

TEST(CaptionFit, CaptionsStillHiddenAreFittedWhenAsked) {
  HiddenPanel p;
  fitCaptionWhenShown(p.label);
  auto gone = std::make_unique<QLabel>(QStringLiteral("記入例例：Ｂ４"), &p.panel);
  fitCaptionWhenShown(gone.get());
  gone.reset();  // a control destroyed while waiting is passed over
  fitDeferredCaptions();
  EXPECT_TRUE(p.panel.isHidden());
  EXPECT_EQ(p.label->font(), p.twin->font());
  // A control already shown is fitted at once.
  HiddenPanel shown;
  shown.panel.show();
  fitCaptionWhenShown(shown.label);
  EXPECT_EQ(shown.label->font(), shown.twin->font());
}
