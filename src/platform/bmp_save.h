#pragma once
// Writes a picture as an 8-bit BMP with its own palette: colours are numbered in the order
// they first appear, scanning from the top row, each row from left to right.
#include <QImage>
#include <QString>

namespace vantrel::BMPSave {

enum Result : int {
  kWritten = 0,
  kNoBitmap = 1,        // no width, height or colour depth
  kPaletted = 2,        // the picture already has 8 or fewer bits per pixel
  kTooManyColours = 3,  // more colours than the palette holds; nothing written
};

// Writes `picture` to `path` (whole, through a temporary file). With `reservePalette`
// entries 0 to 9 stay empty and colours start at entry 10. Returns a Result, or on a failed
// write the error number after telling the user (in English when `english`).
int picture_save_bmp(const QImage& picture, const QString& path, bool reservePalette, bool english = false);

// The file bytes picture_save_bmp writes; `result` gets the Result (empty bytes unless 0).
QByteArray bmpBytes(const QImage& picture, bool reservePalette, int* result);

}  // namespace vantrel::BMPSave
