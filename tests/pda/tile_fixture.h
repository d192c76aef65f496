#pragma once
// Sheet images for the tile tests: a map-like picture (white ground, tinted areas, thin
// contour lines, a grid, dots) in which every block of every level differs from the others.
#include "platform/imaging.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <cmath>

namespace vantrel::test {

inline QImage mapLikeSheet(int w, int h, bool paletted = false) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Tinted areas.
  for (int k = 0; k < 12; ++k) {
    p.fillRect(QRect((k * 613) % w, (k * 419) % h, w / 5, h / 7), QColor(230 - k * 3, 240, 200 + k * 4));
  }
  // Contours.
  for (int k = 0; k < 40; ++k) {
    QPen pen(QColor(160 + (k % 5) * 10, 90 + (k % 3) * 20, 40), (k % 4 == 0) ? 2 : 1);
    p.setPen(pen);
    QPolygon line;
    for (int x = 0; x <= w; x += 8)
      line << QPoint(x, static_cast<int>(k * h / 40.0 + 25 * std::sin(x / 97.0 + k)));
    p.drawPolyline(line);
  }
  // A grid every 240 x 320 pixels offset by one, so no block looks like its neighbour.
  p.setPen(QColor(0, 0, 255));
  for (int x = 17; x < w; x += 241) p.drawLine(x, 0, x, h);
  for (int y = 23; y < h; y += 321) p.drawLine(0, y, w, y);
  p.end();
  // Dots whose colour encodes the position.
  for (int y = 5; y < h; y += 37)
    for (int x = 3; x < w; x += 41) img.setPixel(x, y, qRgb((x / 41) % 8 * 30, (y / 37) % 8 * 30, 0));
  if (paletted) return imaging::reduceTo256(img);
  return img;
}

// Files left behind by an unfinished write (QSaveFile's temporary names) below `folder`.
inline QStringList unfinishedFiles(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    if (!f.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) && !f.endsWith(QLatin1String("CD_sw.dat")) &&
        !f.endsWith(QLatin1String(".ini")))
      out << f;
  }
  return out;
}

}  // namespace vantrel::test
