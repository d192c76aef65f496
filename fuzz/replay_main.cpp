// Runs every file of the given folders through one fuzz target's entry function:
//   fuzz_replay <target> <folder>...
// A crash or undefined behaviour aborts under the sanitizers. Fails when the target is
// unknown or the folders hold no input at all.
#include "fuzz_target.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_replay <target> <folder>...\n");
    return 2;
  }
  vantrel::fuzz::setUp();
  const auto entry = vantrel::fuzz::findTarget(QString::fromLocal8Bit(argv[1]));
  if (!entry) {
    std::fprintf(stderr, "unknown fuzz target %s\n", argv[1]);
    return 2;
  }
  int inputs = 0;
  for (int i = 2; i < argc; ++i) {
    QDirIterator it(QString::fromLocal8Bit(argv[i]), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (QFileInfo(path).fileName() == QLatin1String(".gitkeep")) continue;
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
      }
      const QByteArray bytes = f.readAll();
      std::fprintf(stderr, "%s\n", qPrintable(path));
      entry(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
      ++inputs;
    }
  }
  std::fprintf(stderr, "%d inputs through %s\n", inputs, argv[1]);
  return inputs > 0 ? 0 : 1;
}
