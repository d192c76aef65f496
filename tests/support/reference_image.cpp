/*
 * Compares a drawn image with a stored PNG pixel by pixel, or rewrites that PNG when
 * VANTREL_UPDATE_REFERENCE is non-empty, and scales images up for viewing.
 */
#include "support/reference_image.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel::test {

::testing::AssertionResult matchesReference(const QImage& drawn, const QString& referencePath) {
  // Both images are brought to RGB32 and masked with 0xFFFFFF so that alpha plays no part.
  const QImage actual = drawn.convertToFormat(QImage::Format_RGB32);
  // In update mode nothing is compared: a successful save counts as a pass.
  if (!qEnvironmentVariableIsEmpty("VANTREL_UPDATE_REFERENCE")) {
    QDir().mkpath(QFileInfo(referencePath).absolutePath());
    if (!actual.save(referencePath, "PNG"))
      return ::testing::AssertionFailure() << "cannot write " << referencePath.toStdString();
    return ::testing::AssertionSuccess();
  }
  QImage expected(referencePath);
  if (expected.isNull()) return ::testing::AssertionFailure() << "no reference " << referencePath.toStdString();
  expected = expected.convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  QPoint first(-1, -1);
  // When the sizes differ the pixel loop is skipped and `differing` stays 0, so control falls
  // through to the failure.
  if (expected.size() == actual.size()) {
    for (int y = 0; y < actual.height(); ++y)
      for (int x = 0; x < actual.width(); ++x)
        if ((actual.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF)) {
          if (differing++ == 0) first = QPoint(x, y);
        }
    if (differing == 0) return ::testing::AssertionSuccess();
  }
  // The drawn image goes to the system temp folder as drawn-<reference file name>.
  const QString out = QDir::temp().filePath(QStringLiteral("drawn-") + QFileInfo(referencePath).fileName());
  actual.save(out, "PNG");
  auto r = ::testing::AssertionFailure() << referencePath.toStdString() << " differs";
  if (expected.size() != actual.size())
    r << " in size (" << expected.width() << "x" << expected.height() << " expected, " << actual.width() << "x"
      << actual.height() << " drawn)";
  else
    r << " in " << differing << " pixels, first at (" << first.x() << ", " << first.y() << ")";
  return r << "; drawn picture written to " << out.toStdString();
}

QImage enlarged(const QImage& img, int factor) {
  // FastTransformation repeats pixels, so each pixel becomes a factor×factor block: a 10×10 image
  // at factor 4 becomes 40×40.
  return img.scaled(img.width() * factor, img.height() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace vantrel::test
