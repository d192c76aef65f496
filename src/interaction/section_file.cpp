/*
 * Builds the section line file text in memory and hands it to writeBytes, which replaces the file.
 */
#include "interaction/section_file.h"

#include "core/basic_number.h"
#include "core/textfile.h"

namespace vantrel {

QByteArray danmenBytes(double startX, double startY, double endX, double endY) {
  // The X values of both ends share one line and the Y values the next, matching the order the
  // readers expect.
  const QString text = QStringLiteral("A-A',2\r\n") + printForm(startX) + QLatin1Char(',') + printForm(endX) +
                       QStringLiteral("\r\n") + printForm(startY) + QLatin1Char(',') + printForm(endY) +
                       QStringLiteral("\r\n");
  return text.toLatin1();
}

bool writeDanmen(const QString& path, double startX, double startY, double endX, double endY, QString* error) {
  return writeBytes(path, danmenBytes(startX, startY, endX, endY), error);
}

}  // namespace vantrel
