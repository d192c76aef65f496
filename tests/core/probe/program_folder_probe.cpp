// Prints where the program would keep its files when run from where it lies: the script
// test installed_layout.sh copies it into an installed tree and into a build-tree layout.
#include "core/program_folder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("installed=%d\n", vantrel::isInstalled() ? 1 : 0);
  std::printf("home=%s\n", qPrintable(vantrel::programFolder()));
  std::printf("shipped=%s\n", qPrintable(vantrel::shippedFile(QStringLiteral("igrf10.coef"))));
  return 0;
}
