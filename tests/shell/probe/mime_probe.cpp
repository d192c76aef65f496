// Prints the file kind Qt's MIME database gives each file named on the command line, one
// line per file, as any Qt program on the desktop sees it (a fresh process reads the MIME
// database of its XDG_DATA_DIRS).
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QMimeDatabase db;
  for (const QString& path : QCoreApplication::arguments().mid(1))
    std::printf("%s\n", qPrintable(db.mimeTypeForFile(path).name()));
  return 0;
}
