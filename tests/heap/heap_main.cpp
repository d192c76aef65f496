// The allocator settings' own test program: built without the sanitizers, whose allocator
// would replace the one tuned here, so it takes neither the shared test main nor the
// program's libraries; Qt's event loop serves the waits.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
