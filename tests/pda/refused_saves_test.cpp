// Every kind of file the program writes whole goes through the one save and its disk seam:
// refused there, the save says so and the file already on disk keeps every byte.
#include "core/textfile.h"
#include "maps/sheet_files.h"
#include "pda/sd_card.h"
#include "platform/bmp_save.h"
#include "platform/image_io.h"
#include "platform/imaging.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// A small solid-colour image, enough for every picture saver to make a file.
QImage smallPicture() {
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(qRgb(200, 40, 10));
  return img;
}

// One entry per kind of file: `kind` labels the trace and `name` is the target inside out/. `save`
// writes the file and returns true on success; only the copying savers use `source`.
struct Saver {
  const char* kind;
  const char* name;
  std::function<bool(const QString& path, const QString& source)> save;
};

TEST(RefusedSaves, EveryKindOfFileKeepsTheOldOneAndSaysSo) {
  const std::vector<Saver> savers = {
      {"text", "settei.ini", [](const QString& p, const QString&) { return writeLines(p, {"a", "b"}); }},
      {"picture as its format", "map.png", [](const QString& p, const QString&) { return saveImage(smallPicture(), p); }},
      {"8-bit BMP of the map image", "map.bmp",
       [](const QString& p, const QString&) { return BMPSave::picture_save_bmp(smallPicture(), p, false) == 0; }},
      {"BMP of the field terminal", "tile.bmp", [](const QString& p, const QString&) { return imaging::saveBmp(smallPicture(), p); }},
      {"sheet image copied", "sheet.BMP", [](const QString& p, const QString& s) { return copyFileReplacing(s, p); }},
      {"card file", "pdata.txt",
       [](const QString& p, const QString&) {
         pda::CardWriter w;
         return w.write(p, "new bytes\r\n", nullptr);
       }},
      {"card tile written in a batch", "00.bmp",
       [](const QString& p, const QString&) {
         pda::CardWriter w;
         // The batched mode of the card writer has its own entry, so it too must meet the refusal.
         w.setBatched(true);
         return w.write(p, "new tile", nullptr);
       }},
      {"card tile copied in the kernel into its folder", "0000.bmp",
       [](const QString& p, const QString& s) {
         pda::CardWriter w(true, true);
         w.setBatched(true);
         pda::CardFolder folder(QFileInfo(p).absolutePath());
         // The source is opened read-only, and copyFileInto gets the descriptor with its size, the
         // 5000 bytes written below.
         const int fd = ::open(QFile::encodeName(s).constData(), O_RDONLY | O_CLOEXEC);
         bool sourceFailed = false;
         const bool ok = w.copyFileInto(fd, 5000, folder, "0000.bmp", &sourceFailed, nullptr);
         ::close(fd);
         return ok;
       }},
  };
  TempHome home;
  const QString source = home.file("source.bin");
  writeFileBytes(source, QByteArray(5000, 'S'));
  // Each saver first meets an existing file while saves are refused, then again with saves
  // allowed.
  for (const Saver& s : savers) {
    SCOPED_TRACE(s.kind);
    const QString target = home.file(QStringLiteral("out/") + s.name);
    const QByteArray old("the old file, kept");
    writeFileBytes(target, old);
    {
      // Saves are refused only within this block; refusals() above zero shows the save reached the
      // seam.
      const test::RefusedSaves refused(target);
      EXPECT_FALSE(s.save(target, source));
      EXPECT_GT(refused.refusals(), 0) << "the save went around the disk seam";
    }
    EXPECT_EQ(fileBytes(target), old);
    // Hidden files are listed too, so a dot-named temporary file left behind would show.
    EXPECT_EQ(QDir(home.file("out")).entryList(QDir::Files | QDir::Hidden), QStringList{s.name}) << "a temporary file left";
    // Allowed, the same save replaces the file.
    EXPECT_TRUE(s.save(target, source));
    EXPECT_NE(fileBytes(target), old);
    // Removing out/ gives the next saver an empty folder.
    QDir(home.file("out")).removeRecursively();
  }
}

}  // namespace
