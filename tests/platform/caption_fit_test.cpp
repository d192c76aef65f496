#include "platform/caption_fit.h"

#include <QCheckBox>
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
