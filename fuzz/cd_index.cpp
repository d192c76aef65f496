// The index files of the digital-map CD (kanri.csv, KANRI2KN.CSV, KANRI2KW.CSV, the input
// cut at "%%"), the corners they give each image, the frame made of them and a small
// picture warped by it.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "pda/cd_import.h"
#include "pda/cd_index.h"

#include <QFile>
#include <QImage>

using namespace vantrel;
using namespace vantrel::pda;

VANTREL_FUZZ_TARGET(cd_index) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QList<QByteArray> parts = fuzz::splitInput(bytes);
  const char* names[] = {"kanri.csv", "KANRI2KN.CSV", "KANRI2KW.CSV"};
  for (int i = 0; i < 3; ++i) {
    const QString path = fuzz::home() + QStringLiteral("/cd/") + QLatin1String(names[i]);
    if (i < parts.size()) fuzz::writeInput(QStringLiteral("cd/") + QLatin1String(names[i]), parts[i]);
    else QFile::remove(path);
  }
  fuzz::writeInput(QStringLiteral("cd/5339/.keep"), "x");
  const CdIndex index = readCdIndex(fuzz::home() + QStringLiteral("/cd/5339"));
  cdIndexMessage(index, true);
  cdIndexMessage(index, false);
  static const QImage picture = [] {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::gray);
    return img;
  }();
  QStringList names2;
  for (const CdIndexRecord& r : index.table1) names2 << r.name;
  for (const CdIndexRecord& r : index.table2) names2 << r.name;
  for (const QString& name : names2) {
    cdBaseName(name + QStringLiteral(".tif"));
    const auto corners = lookupCorners(index, name);
    if (!corners) continue;
    cdFrameCorners(*corners);
    warpCdSheet(picture, *corners, QSize(48, 38));
  }
  for (const QString& line : fromCp932(parts.value(0)).split(QStringLiteral("\r\n")).mid(0, 50))
    for (const QString& f : dmid(line)) cornerValue(f);
  return 0;
}
