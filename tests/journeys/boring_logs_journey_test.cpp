// Journey: boring logs as survey points. A folder of logs (exchange XML with layer data, a
// .BOR log, names that differ only in letter case, a log of another datum, one of broken
// bytes, Japanese names) listed and filtered in the boring-log registration window, and
// the chosen logs appended to the point file that the point panel wrote, then seen on the map.
#include "day.h"

#include "borings/boring_window.h"
#include "core/cp932.h"
#include "core/textfile.h"

#include <QFile>
#include <QTest>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// An exchange XML log at 35°39'(latS)" N, 139°45'(lonS)" E with two layers.
QByteArray xmlLog(const QString& name, const QString& datum, const QString& latS, const QString& lonS,
                  const QString& elevation, const QString& address) {
  const QString text =
      u("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<ボーリング情報>\r\n<標題情報>\r\n<調査基本情報>\r\n"
        "<調査名>護岸調査</調査名>\r\n<ボーリング名>") + name +
      u("</ボーリング名>\r\n<調査位置住所>") + address +
      u("</調査位置住所>\r\n<経度緯度情報>\r\n<経度_度>139</経度_度>\r\n<経度_分>45</経度_分>\r\n<経度_秒>") + lonS +
      u("</経度_秒>\r\n<緯度_度>35</緯度_度>\r\n<緯度_分>39</緯度_分>\r\n<緯度_秒>") + latS +
      u("</緯度_秒>\r\n<測地系>") + datum + u("</測地系>\r\n</経度緯度情報>\r\n<孔口標高>") + elevation +
      u("</孔口標高>\r\n<総掘進長>25.00</総掘進長>\r\n</調査基本情報>\r\n</標題情報>\r\n<コア情報>\r\n<岩石土区分>\r\n"
        "<岩石土区分_下端深度>3.50</岩石土区分_下端深度>\r\n<岩石土区分_岩石土名>砂</岩石土区分_岩石土名>\r\n</岩石土区分>\r\n"
        "<岩石土区分>\r\n<岩石土区分_下端深度>25.00</岩石土区分_下端深度>\r\n<岩石土区分_岩石土名>泥岩</岩石土区分_岩石土名>\r\n"
        "</岩石土区分>\r\n</コア情報>\r\n</ボーリング情報>\r\n");
  return toCp932(text);
}

class BoringLogsJourney : public Day {
 protected:
  // A check box ticked on its box, where the user clicks.
  void tick(QCheckBox* c) { click(c, Qt::LeftButton, QPoint(8, c->height() / 2)); }
  static QStringList lines(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
  }
};

TEST_F(BoringLogsJourney, ListFilterAppendToThePointFile) {
  frm_main& m = startOnSheet("coast",
                             {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  // A point saved in the point panel first.
  newPoint(canvasPixel(13975200, 3566500), m.mnu_sinki,
           {"120", QString(), u("地層境界面"), "N30E", "40E", "7"});
  newMessages();
  const QStringList pointsBefore = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(pointsBefore.size(), 1);
  // Point symbols shown (the box is read at the next drawing).
  if (!m.Check5->isChecked()) tick(m.Check5);
  const QImage before = canvas();

  const QString logs = data("logs");
  QDir().mkpath(logs);
  auto put = [&](const QString& name, const QByteArray& bytes) { test::writeFileBytes(logs + "/" + name, bytes); };
  put("B1.xml", xmlLog("B-1", "1", "40", "20", "12.50", u("東京都港区")));
  put("b2.XML", xmlLog("B-2", "1", "50", "40", "3.20", u("東京都港区")));
  put(u("護岸3.XML"), xmlLog(u("護岸３"), "1", "55", "10", "8.00", u("神奈川県川崎市")));
  put("W4.XML", xmlLog("W-4", "0", "45", "30", "5.00", u("東京都港区")));  // Tokyo datum
  put("BAD5.XML", QByteArray("<\x81\xff\xfe><測地系>zz</測地系>\x82"));        // broken bytes

  BoringR* w = openBorings();
  answerFolder(logs);
  click(w->Drive1);
  click(w->Command6);
  newMessages();
  EXPECT_EQ(w->Label9->text(), "5");
  const QStringList all = lines(w->List1);
  ASSERT_EQ(all.size(), 5) << all.join('\n').toStdString();

  // Only the logs of Minato ward.
  tick(w->Check1);
  tick(w->Check5);
  typeInto(w->Text7, u("港区"));
  click(w->Command6);
  const QStringList minato = lines(w->List1);
  ASSERT_EQ(minato.size(), 3) << minato.join('\n').toStdString();

  // Appended to the point file the point panel wrote: the logs of the map's datum (WGS-84).
  tick(w->Check1);
  click(w->Command6);
  chooseRow(w->File2, "points.csv");
  for (const QString& name : {QStringLiteral("B1.xml"), QStringLiteral("b2.XML"), u("護岸3.XML")}) {
    for (int i = 0; i < w->List1->count(); ++i)
      if (w->List1->item(i)->text().startsWith(name + " ")) w->List1->item(i)->setSelected(true);
  }
  answerMessage(MsgAnswer::Ok);
  click(w->Command5);
  const QStringList told = newMessages();
  ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
  EXPECT_TRUE(told[1].startsWith(u("ボーリング柱状図を登録しました。"))) << told[1].toStdString();
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 4) << points.join('\n').toStdString();
  EXPECT_EQ(points[0], pointsBefore[0]) << "the point of the panel stays";
  EXPECT_TRUE(points[1].contains(",B-1," + logs + "/B1.xml,")) << points[1].toStdString();
  EXPECT_TRUE(points[3].contains(u(",護岸３,") + logs + u("/護岸3.XML,"))) << points[3].toStdString();

  // A second append of the same logs adds nothing.
  answerMessage(MsgAnswer::Ok);
  click(w->Command5);
  newMessages();
  EXPECT_EQ(cp932Lines(pointFile("points.csv")), points);

  // The log of another datum stops the registration and changes nothing.
  for (int i = 0; i < w->List1->count(); ++i) w->List1->item(i)->setSelected(w->List1->item(i)->text().startsWith("W4"));
  answerMessage(MsgAnswer::Ok);
  click(w->Command5);
  const QStringList datum = newMessages();
  ASSERT_EQ(datum.size(), 2);
  EXPECT_TRUE(datum[1].startsWith(u("柱状図の測地系が異なりますので登録を中止します。"))) << datum[1].toStdString();
  EXPECT_EQ(cp932Lines(pointFile("points.csv")), points);
  closeByTitleBar(w);

  // The registered logs on the map as soon as they are registered: the blue mark of B-1.
  const QPoint b1 = canvasPixel(13975555.556, 3566111.111);
  EXPECT_GT(changedNear(before, canvas(), b1, 6), 0) << "B-1 is drawn";
  EXPECT_EQ(newMessages(), QStringList{});

  // A new point waits in the panel while another log is registered; its Save keeps them all.
  click(m.Picture1, Qt::RightButton, canvasPixel(13975800, 3565600));
  choosePopupItem(m.mnuPopup1, m.mnu_sinki);
  PointPanel& panel = *m.Frame22;
  ASSERT_TRUE(panel.isVisible());
  typeInto(panel.Text14[5], "N20W");
  typeInto(panel.Text14[6], "30W");
  put("B7.XML", xmlLog("B-7", "1", "30", "50", "4.00", u("東京都港区")));
  w = openBorings();
  click(w->Dir1);  // the folder list shows the logs' folder, as restored
  answerFolder(data());
  click(w->Drive1);
  answerFolder(logs);
  click(w->Drive1);  // moved away and back: the new log is read
  click(w->Command6);
  chooseRow(w->File2, "points.csv");
  for (int i = 0; i < w->List1->count(); ++i) w->List1->item(i)->setSelected(w->List1->item(i)->text().startsWith("B7"));
  answerMessage(MsgAnswer::Ok);
  click(w->Command5);
  newMessages();
  closeByTitleBar(w);
  ASSERT_TRUE(panel.isVisible()) << "the new point still waits";
  click(panel.Command9);
  const QStringList last = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(last.size(), 6) << last.join('\n').toStdString();
  // The Save writes every record in the point file's own form; each one is still there.
  for (const QString& name : {QStringLiteral(",B-1,"), QStringLiteral(",B-2,"), u(",護岸３,"), QStringLiteral(",B-7,"),
                              QStringLiteral(",N30E,")})
    EXPECT_EQ(last.filter(name).size(), 1) << name.toStdString() << "\n" << last.join('\n').toStdString();
  EXPECT_EQ(last.filter("N20W").size(), 1) << last.join('\n').toStdString();
}

// A .BOR log of the world datum at 35°39'45" N, 139°45'50" E, 18.5 m deep.
QByteArray borLog(const QString& name) {
  QStringList l;
  l << u("基礎地盤形式") << u("護岸調査") << "x" << "x" << "x" << name << u("東京都港区芝") << "35 39 45" << "139 45 50"
    << "client" << u("西暦 2004 5 1 2004 5 3") << "company" << "03-0000-0000" << "x" << u("H=6.20m 孔口標高");
  while (l.size() < 21) l << "x";
  l << "3.00 sand" << "-1" << "18.50 mudstone" << "-1" << "-1" << "1100 soku 2";
  return toCp932(l.join("\r\n") + "\r\n");
}

TEST_F(BoringLogsJourney, ChoosingTheOtherFormatListsItsLogs) {
  startOnSheet("coast", {{{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}}});
  newMessages();
  const QString logs = data("logs");
  QDir().mkpath(logs);
  auto put = [&](const QString& name, const QByteArray& bytes) { test::writeFileBytes(logs + "/" + name, bytes); };
  put("B1.XML", xmlLog("B-1", "1", "40", "20", "12.50", u("東京都港区")));
  put("S9.bor", borLog("S-9"));
  // A name written in Shift-JIS bytes by another system: listed and reported, never fatal.


  const QByteArray sjisPath = QFile::encodeName(logs) + "/\x8c\xec\x8a\xdd.XML";
  struct Gone {
    QByteArray path;
    ~Gone() { std::remove(path.constData()); }
  } gone{sjisPath};
  {
    FILE* f = std::fopen(sjisPath.constData(), "wb");
    ASSERT_TRUE(f);
    const QByteArray b = xmlLog("B-8", "1", "41", "0", "1.0", u("東京都港区"));
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fclose(f);
  }

  BoringR* w = openBorings();
  answerFolder(logs);
  click(w->Drive1);
  click(w->Command6);
  const QStringList listed = newMessages();
  ASSERT_EQ(listed.size(), 1) << "the log that cannot be opened is named";
  EXPECT_TRUE(listed[0].contains(u("護岸.XML"))) << listed[0].toStdString();
  EXPECT_EQ(lines(w->List1).size(), 1) << lines(w->List1).join('\n').toStdString();
  // A new point file for the logs, then chosen in the basic settings.
  typeInto(w->Text1, "borings");
  click(w->Command1);
  EXPECT_TRUE(w->File2->names().contains("borings.csv"));
  chooseMenu({main->menu_file}, main->menu_settei);
  ASSERT_TRUE(main->Frame2->isVisible());
  EXPECT_TRUE(main->File11->names().contains("borings.csv")) << main->File11->names().join(' ').toStdString();
  EXPECT_EQ(main->File11->selectedNames(), QStringList{"points.csv"}) << "the chosen point file stays chosen";
  click(main->Command11);  // closed without saving
  click(w->Label9);  // back to the boring window, which restores its saved state
  // The .BOR format: its logs, not the XML list of before.
  click(w->Option2);
  click(w->Command6);
  newMessages();
  const QStringList bor = lines(w->List1);
  ASSERT_EQ(bor.size(), 1) << bor.join('\n').toStdString();
  EXPECT_TRUE(bor[0].startsWith("S9.bor ")) << bor[0].toStdString();
  EXPECT_TRUE(bor[0].contains("6.200")) << bor[0].toStdString();
  EXPECT_TRUE(bor[0].contains("18.5")) << bor[0].toStdString();
  chooseRow(w->File2, "points.csv");
  chooseRow(w->List1, bor[0]);
  answerMessage(MsgAnswer::Ok);
  click(w->Command2);  // a new registration: the file holds this log alone
  const QStringList told = newMessages();
  ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
  EXPECT_TRUE(told[1].startsWith(u("ボーリング柱状図を登録しました。"))) << told[1].toStdString();
  const QStringList points = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(points.size(), 1);
  EXPECT_TRUE(points[0].startsWith("1,13976388.889,3566250.000, , , , , ,S-9," + logs + "/S9.bor,")) << points[0].toStdString();

  // A log whose name is longer than the list's name column is registered all the same.
  const QString longName = u("ボーリング柱状図_芝浦三丁目_No12_本孔.XML");
  put(longName, xmlLog("No12", "1", "35", "0", "2.0", u("東京都港区芝浦")));
  click(w->Option1);
  click(w->Command6);
  newMessages();
  const QStringList xml = lines(w->List1);
  ASSERT_EQ(xml.size(), 2) << xml.join('\n').toStdString();
  chooseRow(w->List1, xml.filter(u("芝浦")).value(0));
  answerMessage(MsgAnswer::Ok);
  click(w->Command5);
  const QStringList appended = newMessages();
  ASSERT_EQ(appended.size(), 2);
  EXPECT_EQ(appended[1], u("ボーリング柱状図を登録しました。\n登録した柱状図: 1件")) << appended[1].toStdString();
  const QStringList after = cp932Lines(pointFile("points.csv"));
  ASSERT_EQ(after.size(), 2);
  EXPECT_TRUE(after[1].contains(",No12," + logs + "/" + longName + ",")) << after[1].toStdString();
}

}  // namespace
