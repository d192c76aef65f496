#pragma once
// Reference pictures kept as small PNG files in tests/<area>/data, for a person to look at
// and for the tests to compare against pixel by pixel. Running a test with
// VANTREL_UPDATE_REFERENCE=1 rewrites the file from what was drawn.
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace vantrel::test {

// Equal size and every pixel equal (alpha ignored). On a difference the drawn picture is
// written beside the test's temporary folder and its path named in the failure.
::testing::AssertionResult matchesReference(const QImage& drawn, const QString& referencePath);

// A picture scaled up by whole pixels, for references a person can see at a glance.
QImage enlarged(const QImage& img, int factor);

}  // namespace vantrel::test
