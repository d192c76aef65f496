/*
 * Lists the map folder's BMP files by name and fills the two parallel sheet lists from them, List1
 * with each file name and List2, at the same row, with the catalogue's name for that file.
 */
#include "maps/sheet_lists.h"

#include <QDir>
#include <QListWidget>
#include <QSignalBlocker>

namespace vantrel {

QStringList sheetImageFiles(const QString& mapFolder) {
  if (mapFolder.isEmpty()) return {};
  QDir dir(mapFolder);
  // Name filters match without regard to case, so .BMP files are listed as well.
  return dir.entryList({QStringLiteral("*.bmp")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

void fillSheetLists(QListWidget* List1, QListWidget* List2, const QString& mapFolder, const ZumeiTable& table) {
  const QStringList files = sheetImageFiles(mapFolder);
  const QSignalBlocker b1(List1);
  const QSignalBlocker b2(List2);
  List1->clear();
  List2->clear();
  for (const QString& f : files) {
    QString name = f;
    QString display;
    chikeizu_name_get(table, name, display);
    List1->addItem(f);
    // With no catalogue name, List2 shows the text before the first dot, so "a.b.bmp" shows as
    // "a".
    List2->addItem(display.isEmpty() ? f.section(QLatin1Char('.'), 0, 0) : display);
  }
}

}  // namespace vantrel
