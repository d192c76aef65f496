// The photo, memo and sound window of a point: choosing, turning and registering photos,
// the media record, reopening, sounds, and the faults mended (imageSlots of another point,
// unreadable photos, stale turned pictures, names from a record that leave the folder).
#include "core/program_folder.h"
#include "core/textfile.h"
#include "platform/opener.h"
#include "platform/twips.h"
#include "points/photo_window.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QFile>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// The corner of a picture that holds the blue mark: "upper left", "upper right",
// "lower left", "lower right", or "" when none or more than one does.
std::string markedCorner(const QImage& img) {
  // Each corner is sampled three pixels in from its edges, inside the 12 x 12 mark the fixture
  // paints. A mark carried round by a quarter turn of the 40 x 30 photo therefore covers exactly
  // one sample point.
  const int w = img.width(), h = img.height();
  const struct {
    const char* name;
    int x, y;
  } corners[] = {{"upper left", 3, 3}, {"upper right", w - 4, 3}, {"lower left", 3, h - 4}, {"lower right", w - 4, h - 4}};
  std::string found;
  for (const auto& c : corners) {
    const QColor p = img.pixelColor(c.x, c.y);
    // The photos pass through lossy JPEG, so exact colours are not compared. Thresholds keep the
    // painted blue (20, 40, 220) and the red fill (200, 40, 40) well apart.
    if (p.blue() > 150 && p.red() < 100) {
      // A second matching corner means the picture is no plain turn of the marked photo, so the
      // answer is empty rather than the first match.
      if (!found.empty()) return "";
      found = c.name;
    }
  }
  return found;
}

// Press, then release, at the widget's centre, each delivered at once by sendEvent. Whatever the
// click triggers has run by the time click returns. The release holds no button, as a real one
// does.
void click(QWidget* w) {
  const QPointF at = w->rect().center();
  QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &up);
}

class PhotoWindow : public ::testing::Test {
 protected:
  // The language and map folder are set and the folders made before the window is created on the
  // last line. Every file the window writes below lies under home's maps folder, where image()
  // looks.
  void SetUp() override {
    programState().language_mode = "Japanese";
    programState().map_folder = home.file("maps");
    QDir().mkpath(home.file("maps"));
    photos = home.file("photos");
    QDir().mkpath(photos);
    // Two photos 40 x 30, wider than high, their upper-left corner marked blue, and a file
    // that only looks like one.
    for (const char* name : {"a.jpg", "b.jpg"}) {
      QImage img(40, 30, QImage::Format_RGB32);
      img.fill(QColor(200, 40, 40));
      QPainter(&img).fillRect(0, 0, 12, 12, QColor(20, 40, 220));
      ASSERT_TRUE(img.save(photos + "/" + name, "JPG"));
    }
    // c.jpg carries the photo suffix but holds plain text, so it is listed beside the real photos
    // yet cannot be read as an image.
    writeFileBytes(photos + "/c.jpg", "not a photo");
    // The hook stands in for the desktop opener. Each URL the window would open is kept as a local
    // path in opened and reported as a success, so sounds and memos are checked without launching
    // another program.
    setDocumentOpenHook([this](const QUrl& u) {
      opened << u.toLocalFile();
      return true;
    });
    w = std::make_unique<frm_sel_picture>();
  }
  // The hook captures this fixture, so it is cleared before the fixture goes, and no later test
  // can reach a destroyed opened list.
  void TearDown() override { setDocumentOpenHook(nullptr); }

  // The window takes the point first, then loads, then shows. The default coordinates are the ones
  // whose record line MediaRecord checks.
  void open(const QString& name, const QString& x = "13974567", const QString& y = "3568123") {
    w->setPoint(name, x, y);
    w->Form_Load();
    w->show();
  }
  // An item is selected only when its text before the first space is one of names, so a list entry
  // may carry more after the file name. Command2 then takes the selection into the photo slots.
  void choose(const QStringList& names) {
    w->Dir1->setPath(photos);
    for (int i = 0; i < w->List1->count(); ++i)
      w->List1->item(i)->setSelected(names.contains(w->List1->item(i)->text().section(' ', 0, 0)));
    click(w->Command2);
  }
  QString image(const QString& name) const { return home.file("maps/image/" + name); }
  QStringList messages() const { return home.prompter.messages(); }

  TempHome home;
  QString photos;
  QStringList opened;
  std::unique_ptr<frm_sel_picture> w;
};

}  // namespace

TEST(MediaRecord, LinesOfTheRecord) {
  EXPECT_EQ(mediaRecordLine1("080605-001", "13974567", "3568123"), "080605-001, 139 , 44 ,44.41200, 35 , 40 ,52.42800");
  EXPECT_EQ(mediaRecordLine1("p", "-13974567", "x"), "p,-140 , 15 ,15.58800, 0 , 0 ,0.00000");
  EXPECT_EQ(mediaRecordLine2({{0, "a_1.bmp"}, {-90, "a_2.bmp"}}), " 0 ,a_1.bmp,-90 ,a_2.bmp");
}

TEST_F(PhotoWindow, ChosenPhotosTurnedRegisteredAndReadBack) {
  open("080605-001");
  EXPECT_FALSE(w->Command9->isEnabled()) << "no record yet";
  EXPECT_FALSE(QFile::exists(programFile("psettei.dat")));
  choose({"a.jpg", "b.jpg"});
  ASSERT_EQ(w->chosenCount, 2);
  EXPECT_TRUE(w->Image1[0]->isVisible());
  EXPECT_EQ(w->Label1[1]->text(), "b.jpg");
  EXPECT_EQ(w->imageSlots[1].stored, "080605-001_2.bmp");

  // The turn buttons act on selectedSlot, so the slot is chosen by clicking its picture first.
  click(w->Image1[1]);
  EXPECT_EQ(w->selectedSlot, 1);
  click(w->Command3);  // "９０度回転": setting -90
  EXPECT_EQ(w->imageSlots[1].rotation, -90);
  EXPECT_EQ(w->Image1[1]->width(), twipsToPx(1215 * 1.05));
  EXPECT_EQ(QImage(programFile("tmp.bmp")).size(), QSize(30, 40));
  EXPECT_EQ(markedCorner(QImage(programFile("tmp.bmp"))), "upper right") << "a quarter turn clockwise";
  click(w->Command4);  // pressed again: restored
  EXPECT_EQ(w->imageSlots[1].rotation, 0);
  EXPECT_EQ(w->Image1[1]->width(), twipsToPx(1575));
  click(w->Command4);  // "ー９０度回転": setting 90
  EXPECT_EQ(w->imageSlots[1].rotation, 90);

  home.prompter.asked.clear();
  // The prompter's list is emptied first, so the only message counted is the registration's own.
  // Command5_Click returns whether it went through.
  ASSERT_TRUE(w->Command5_Click()) << messages().join('|').toStdString();
  EXPECT_EQ(messages(), QStringList{"登録が完了しました。"});
  // Each slot is written as a bmp named after the point and the slot number, with its turn
  // applied. Setting 90 stores a quarter turn anticlockwise, the reverse of the -90 preview.
  EXPECT_EQ(QImage(image("080605-001_1.bmp")).size(), QSize(40, 30));
  EXPECT_EQ(QImage(image("080605-001_2.bmp")).size(), QSize(30, 40)) << "stored turned";
  EXPECT_EQ(markedCorner(QImage(image("080605-001_1.bmp"))), "upper left");
  EXPECT_EQ(markedCorner(QImage(image("080605-001_2.bmp"))), "lower left") << "a quarter turn anticlockwise";
  // The record holds the two MediaRecord lines with CRLF ends, the second photo's turn stored as
  // 90. The memo starts as the point name. psettei.dat keeps the cleaned photo folder, then the
  // sound folder.
  EXPECT_EQ(test::fileBytes(image("080605-001.dat")),
            "080605-001, 139 , 44 ,44.41200, 35 , 40 ,52.42800\r\n 0 ,080605-001_1.bmp, 90 ,080605-001_2.bmp\r\n");
  EXPECT_EQ(test::fileBytes(image("080605-001.txt")), "080605-001\r\n");
  EXPECT_EQ(test::fileBytes(programFile("psettei.dat")), (QDir::cleanPath(photos) + "\r\n").toUtf8() +
                                                             (w->Dir2->path() + "\r\n").toUtf8());

  // A sound for the stored second photo, after reopening.
  w->close();
  // The sound is written before reopening. Reading the record back on reopening enables Command9,
  // which was off while no record existed.
  writeFileBytes(home.file("sounds/s.wav"), "RIFF");
  open("080605-001");
  EXPECT_TRUE(w->Command9->isEnabled());
  EXPECT_TRUE(w->Image1[0]->isVisible());
  EXPECT_TRUE(w->Image1[1]->isVisible());
  EXPECT_EQ(w->Image1[1]->width(), twipsToPx(1215)) << "a turned photo is shown upright";
  EXPECT_EQ(w->Dir1->path(), QDir::cleanPath(photos)) << "psettei.dat brings the folder back";
  // Sounds act on the selected slot. Command11 copies the chosen wav under the point name and slot
  // number, and Image3 marks the slot. Command10 opens the copy through the hook, and Command12
  // removes it.
  click(w->Image1[1]);
  click(w->Command9);
  EXPECT_TRUE(w->Frame2->isVisible());
  w->Dir2->setPath(home.file("sounds"));
  ASSERT_TRUE(w->File2->selectName("s.wav"));
  click(w->Command11);
  EXPECT_EQ(test::fileBytes(image("080605-001_2.wav")), "RIFF");
  EXPECT_TRUE(w->Image3[1]->isVisible());
  click(w->Command10);
  EXPECT_EQ(opened, QStringList{image("080605-001_2.wav")});
  click(w->Command12);
  EXPECT_FALSE(QFile::exists(image("080605-001_2.wav")));

  // The memo opens in the desktop's editor; an existing one is left as it is.
  opened.clear();
  // The memo written at registration already exists, so Command7 only opens it, and its bytes stay
  // the one line of the point name.
  click(w->Command7);
  EXPECT_EQ(opened, QStringList{image("080605-001.txt")});
  EXPECT_EQ(test::fileBytes(image("080605-001.txt")), "080605-001\r\n");
}

// A photo chosen for p1 and never registered is dropped when the window opens for p2. p2's record
// therefore has its first line only, and no file named after p1 appears.
TEST_F(PhotoWindow, SlotsDoNotCarryOverToAnotherPoint) {
  open("p1");
  choose({"a.jpg"});
  ASSERT_EQ(w->chosenCount, 1);
  w->close();
  open("p2");
  EXPECT_EQ(w->chosenCount, 0);
  ASSERT_TRUE(w->Command5_Click());
  EXPECT_EQ(test::fileBytes(image("p2.dat")).count('\n'), 1) << "line 1 only: no photo of p1";
  EXPECT_FALSE(QFile::exists(image("p1_1.bmp")));
}

TEST_F(PhotoWindow, AnUnreadablePhotoStoresNothingAndAStaleTurnIsNeverUsed) {
  open("080605-001");
  // c.jpg is reported while choosing, before any turn or registration.
  choose({"a.jpg", "c.jpg"});
  ASSERT_EQ(messages().size(), 1) << "told at once that c.jpg cannot be read";
  // Turning the unreadable photo: refused, and no picture of an earlier turn is left.
  click(w->Image1[0]);
  click(w->Command3);
  ASSERT_TRUE(QFile::exists(programFile("tmp.bmp")));
  click(w->Image1[1]);
  home.prompter.asked.clear();
  click(w->Command3);
  EXPECT_EQ(messages().size(), 1);
  EXPECT_FALSE(QFile::exists(programFile("tmp.bmp")));
  home.prompter.asked.clear();
  // Registration is refused as a whole. Neither the record nor the readable photo's bmp is
  // written, and the one message names the unreadable file.
  EXPECT_FALSE(w->Command5_Click());
  EXPECT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].contains("c.jpg"));
  EXPECT_FALSE(QFile::exists(image("080605-001.dat")));
  EXPECT_FALSE(QFile::exists(image("080605-001_1.bmp")));

  // A blank point name stores nothing.
  w->Text1->setText("  ");
  home.prompter.asked.clear();
  EXPECT_FALSE(w->Command5_Click());
  EXPECT_EQ(messages(), QStringList{"地点名称を必ず入力して下さい。"});
}

TEST_F(PhotoWindow, NamesFromARecordStayInsideTheImageFolder) {
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(home.file("maps/secret.bmp"), "BMP"));
  // The first save fails while maps/image does not yet exist, so the folder is made and the save
  // tried again.
  ASSERT_TRUE(img.save(image("p_1.bmp"), "BMP") || (QDir().mkpath(home.file("maps/image")) && img.save(image("p_1.bmp"), "BMP")));
  // The record names three photos: one path that climbs out of the image folder to secret.bmp, one
  // present and one absent. Only p_1.bmp takes a slot, and it takes the first one.
  writeFileBytes(image("p.dat"), "p, 139 , 0 ,0.00000, 35 , 0 ,0.00000\r\n 0 ,../secret.bmp, 0 ,p_1.bmp, 0 ,missing.bmp\r\n");
  open("p");
  EXPECT_EQ(w->imageSlots[0].source, image("p_1.bmp")) << "the name leaving the folder takes no slot";
  EXPECT_TRUE(w->Image1[0]->isVisible());
  EXPECT_FALSE(w->Image1[1]->isVisible()) << "a missing photo takes no slot";
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].contains("../secret.bmp"));
}

TEST_F(PhotoWindow, ATurnSettingBeyondOneTurnShowsThePhotoUnturnedAndIsTold) {
  QDir().mkpath(home.file("maps/image"));
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::blue);
  for (const char* name : {"p_1.bmp", "p_2.bmp", "p_3.bmp"}) ASSERT_TRUE(img.save(image(name), "BMP"));
  // 9e99 and -1e10 lie outside -360 to 360, so those photos are shown as stored, 20 x 10 and wide.
  // The 90 of the second photo stands it upright. The single message names the record, its second
  // line and both values in order.
  writeFileBytes(image("p.dat"), "p, 139 , 0 ,0.00000, 35 , 0 ,0.00000\r\n 9e99 ,p_1.bmp, 90 ,p_2.bmp, -1e10 ,p_3.bmp\r\n");
  open("p");
  for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(w->Image1[slot]->isVisible()) << "every photo keeps its slot";
  const auto wide = [&](int slot) { return w->Image1[slot]->width() > w->Image1[slot]->height(); };
  EXPECT_TRUE(wide(0)) << "unturned";
  EXPECT_FALSE(wide(1)) << "a quarter turn stands";
  EXPECT_TRUE(wide(2));
  ASSERT_EQ(messages().size(), 1);
  EXPECT_EQ(messages()[0], image("p.dat") +
                               " の2行目の回転の設定 9e99, -1e10 は-360から360の数ではありません。写真は回転せずに表示します。");
}
