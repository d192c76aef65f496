// A point line read into an observation: its kind, the declination the map applies (and
// none twice), the magnetic values of a true reading, the reasons given in either language,
// and the memo from either folder in either encoding.
#include "points/observation.h"

#include "core/cp932.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

// Builds a readable point at one fixed place whose coordinates are degrees times 100000, so x
// 13975600 and y 3566200 are longitude 139.756 and latitude 35.662, the values declinationOf
// checks; the number keeps a "*3" after the registration number 20260101.
PointRecord point(const char* strike, const char* dip, const char* symbol = "", const char* target = "") {
  PointRecord r;
  r.boundary = 1;
  r.x = 13975600;
  r.y = 3566200;
  r.strike = QString::fromUtf8(strike);
  r.dip = QString::fromUtf8(dip);
  r.symbol = QString::fromUtf8(symbol);
  r.target = QString::fromUtf8(target);
  r.number = QStringLiteral("20260101*3");
  return r;
}

// The returned model gives the same declination d everywhere; when calls is given it counts each
// question, and every question must be for the position point() writes, so a wrong coordinate
// scale fails inside the model.
ObservationContext declinationOf(double d, int* calls = nullptr) {
  ObservationContext c;
  c.declination = [d, calls](double lat, double lon) {
    if (calls) ++*calls;
    EXPECT_NEAR(lat, 35.662, 1e-9);
    EXPECT_NEAR(lon, 139.756, 1e-9);
    return std::optional<double>(d);
  };
  return c;
}

}  // namespace

TEST(Observation, KindOfEveryPoint) {
  struct Case {
    PointRecord rec;
    ObservationKind kind;
  };
  // A record with vertex lists must read as a Line whatever its symbol says.
  PointRecord line = point("", "", "断層");
  line.vx = {1, 2};
  line.vy = {1, 2};
  // boundary 0 makes the point read as None even though its symbol is a mark.
  PointRecord hidden = point("", "", "○");
  hidden.boundary = 0;
  PointRecord both = point("N30E", "45E");
  both.f22 = QStringLiteral("N40E");
  both.f23 = QStringLiteral("20");
  // A trend of "-0-" with no strike, dip or symbol reads as a Mark, not as a lineation.
  PointRecord none22 = point("", "");
  none22.f22 = QStringLiteral("-0-");
  // The last three cases must be Unreadable: a letter O in place of a zero, a dip with no strike,
  // and a lineation whose plunge text "x" is no number.
  const Case cases[] = {
      {point("N30E", "45E"), ObservationKind::Plane},
      {point("S30W", "20", "", "線構造"), ObservationKind::Lineation},
      {both, ObservationKind::PlaneWithLineation},
      {point("", "", "文字"), ObservationKind::Text},
      {point("", "", "Word"), ObservationKind::Text},
      {point("", "", "○"), ObservationKind::Mark},
      {point("", "", "範囲"), ObservationKind::Area},
      {point("", "", "Line"), ObservationKind::Line},
      {line, ObservationKind::Line},
      {hidden, ObservationKind::None},
      {none22, ObservationKind::Mark},
      {point("N3OE", "45E"), ObservationKind::Unreadable},
      {point("", "45E"), ObservationKind::Unreadable},
      {point("S30W", "x", "", "Lineation"), ObservationKind::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.rec.symbol + " [" + c.rec.strike + "] [" + c.rec.dip + "] " + c.rec.target).toStdString());
    const Observation o = readObservation(c.rec);
    EXPECT_EQ(o.kind, c.kind) << kindName(o.kind).toStdString();
    // Reasons are given exactly when the kind is Unreadable; every other kind, None included,
    // reads with no problem.
    EXPECT_EQ(o.problems.isEmpty(), c.kind != ObservationKind::Unreadable);
  }
}

// N30E dipping 45E has its dip direction at 30 + 90 = 120 magnetic; with a declination of -7.9 the
// true values are 120 - 7.9 = 112.1 and 30 - 7.9 = 22.1, and magnetic() adds the 7.9 back to give
// 120. The model is asked once although both true values use it.
TEST(Observation, TheDeclinationIsAppliedOnceAndTurnedBackForMagnetic) {
  int calls = 0;
  PointRecord magnetic = point("N30E", "45E");
  const Observation m = readObservation(magnetic, declinationOf(-7.9, &calls));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(m.declination && m.dipDirectionTrue && m.strikeTrue);
  EXPECT_DOUBLE_EQ(*m.declination, -7.9);
  EXPECT_NEAR(*m.dipDirectionTrue, 112.1, 1e-9);
  EXPECT_NEAR(*m.strikeTrue, 22.1, 1e-9);
  EXPECT_NEAR(*m.magnetic(m.dipDirection), 120, 1e-9);

  // Field 19: already true north; the declination at the point is known but not added, and
  // the magnetic value turns back by it.
  PointRecord already = magnetic;
  // Traced: the declination used is 0, so the true dip direction stays 120, while magnetic()
  // subtracts the point's -7.9 to give 127.9.
  already.f19 = QStringLiteral("1");
  const Observation t = readObservation(already, declinationOf(-7.9));
  EXPECT_TRUE(t.trueReading);
  EXPECT_DOUBLE_EQ(*t.declination, 0);
  EXPECT_DOUBLE_EQ(*t.declinationAtPoint, -7.9);
  EXPECT_NEAR(*t.dipDirectionTrue, 120, 1e-9);
  EXPECT_NEAR(*t.magnetic(t.dipDirection), 127.9, 1e-9);

  // No model: no true-north values, and no declination asked for a point without attitude.
  ObservationContext none;
  none.declination = [](double, double) { return std::optional<double>(); };
  const Observation n = readObservation(magnetic, none);
  EXPECT_FALSE(n.declination);
  EXPECT_FALSE(n.dipDirectionTrue);
  EXPECT_TRUE(n.dipDirection);
  calls = 0;
  readObservation(point("", "", "○"), declinationOf(-7.9, &calls));
  EXPECT_EQ(calls, 0);

  // A model that gives no finite number gives no declination either.
  ObservationContext broken;
  broken.declination = [](double, double) { return std::optional<double>(std::nan("")); };
  // Only a true reading keeps a declination and a true strike, and magnetic() never gives NaN,
  // with or without field 19.
  for (const char* trueNorth : {"", "1"}) {
    PointRecord r = magnetic;
    r.f19 = QString::fromLatin1(trueNorth);
    const Observation b = readObservation(r, broken);
    EXPECT_FALSE(b.declinationAtPoint) << trueNorth;
    EXPECT_EQ(b.declination.has_value(), b.trueReading) << trueNorth;
    EXPECT_EQ(b.strikeTrue.has_value(), b.trueReading) << trueNorth;
    EXPECT_FALSE(b.magnetic(b.strike) && std::isnan(*b.magnetic(b.strike))) << trueNorth;
  }
}

// Attitudes at the ends of their ranges: a horizontal bed keeps the strike as written, a
// vertical lineation its plunge of 90, a trend from the south its quadrant.
TEST(Observation, AttitudesAtTheEndsOfTheirRanges) {
  // Each case lists the expected strike, dip direction, dip, trend and plunge; none means the
  // value must be absent.
  struct Case {
    const char *strike, *dip, *target, *trend, *plunge;
    std::optional<double> strikeAz, dipDirection, dipDeg, trendAz, plungeDeg;
    PlaneForm form;
  };
  const std::optional<double> none;
  // Traced: N30E with 90E is vertical with dip direction 120; with a lineation target the same
  // strike gives trend 30 and dip 90 a plunge of 90, while 91 leaves the plunge empty without a
  // problem; S30W gives 210, and a field-22 trend of S30E gives 180 - 30 = 150.
  const Case cases[] = {
      {"N30E", "0", "", "", "", 30, 120, 0, none, none, PlaneForm::Horizontal},
      {"N30E", "45E", "", "", "", 30, 120, 45, none, none, PlaneForm::Inclined},
      {"N30E", "90E", "", "", "", 30, 120, 90, none, none, PlaneForm::Vertical},
      {"N30E", "90", "線構造", "", "", none, none, none, 30, 90, PlaneForm::None},
      {"N30E", "91", "線構造", "", "", none, none, none, 30, none, PlaneForm::None},
      {"S30W", "20", "線構造", "", "", none, none, none, 210, 20, PlaneForm::None},
      {"N30E", "45E", "", "S30W", "0", 30, 120, 45, 210, 0, PlaneForm::Inclined},
      {"N30E", "45E", "", "S30E", "90", 30, 120, 45, 150, 90, PlaneForm::Inclined},
  };
  for (const Case& c : cases) {
    PointRecord r = point(c.strike, c.dip, "", c.target);
    r.f22 = QString::fromUtf8(c.trend);
    r.f23 = QString::fromUtf8(c.plunge);
    SCOPED_TRACE((r.strike + " " + r.dip + " " + r.target + " " + r.f22 + " " + r.f23).toStdString());
    const Observation o = readObservation(r);
    EXPECT_TRUE(o.problems.isEmpty()) << o.problems.join(" ").toStdString();
    EXPECT_EQ(o.strike, c.strikeAz);
    EXPECT_EQ(o.dipDirection, c.dipDirection);
    EXPECT_EQ(o.dip, c.dipDeg);
    EXPECT_EQ(o.trend, c.trendAz);
    EXPECT_EQ(o.plunge, c.plungeDeg);
    EXPECT_EQ(o.form, c.form);
  }
}

// Every azimuth in 0..360, 360 itself and what rounds to it (and -0) written 0.
TEST(Observation, AzimuthsLieFromZeroBelow360) {
  // azimuth360 folds any angle into [0, 360): -90 becomes 270, 450 and 720 wrap to 90 and 0, and a
  // value just under 360 such as 360 - 1e-10 is written 0 rather than 360.
  const struct {
    double in, out;
  } cases[] = {{0, 0}, {-0.0, 0}, {-1e-15, 0}, {360 - 1e-10, 0}, {360, 0}, {720, 0},
               {-90, 270}, {359.5, 359.5}, {0.5, 0.5}, {450, 90}};
  for (const auto& c : cases) {
    const double a = azimuth360(c.in);
    EXPECT_EQ(a, c.out) << c.in;
    // A result of -0 compares equal to 0, so the sign bit is checked on its own.
    EXPECT_FALSE(std::signbit(a)) << c.in;
  }
}

// Reasons follow language_mode at the moment of reading, and placedProblem puts the file name and
// line number before the text in that language's pattern.
TEST(Observation, ReasonsInTheLanguageOfTheWindow) {
  programState().language_mode = QStringLiteral("English");
  EXPECT_EQ(readObservation(point("N3OE", "45E")).problems, QStringList{"strike \"N3OE\" cannot be read"});
  // The expected reason holds because NS has no east or west side to compare with N.
  EXPECT_EQ(readObservation(point("NS", "45N")).problems, QStringList{"dip \"45N\" names no side of strike \"NS\""});
  // A dip above 90 is overturned: the dip is left empty and its reason goes into leftEmpty rather
  // than problems, so the point is not Unreadable.
  const Observation overturned = readObservation(point("N30E", "120E"));
  EXPECT_EQ(overturned.form, PlaneForm::Overturned);
  EXPECT_FALSE(overturned.dip);
  EXPECT_EQ(overturned.leftEmpty, QStringList{"dip \"120E\" is above 90 (overturned) and is left empty"});
  EXPECT_EQ(placedProblem("survey.csv", 12, "x"), QStringLiteral("survey.csv line 12: x"));
  programState().language_mode = QStringLiteral("Japanese");
  EXPECT_EQ(readObservation(point("abc", "45")).problems, QStringList{QStringLiteral("走向「abc」が読めません")});
  EXPECT_EQ(placedProblem("survey.csv", 12, "x"), QStringLiteral("survey.csv 12行目: x"));
}

// A memo is found under map/image or under data/chisou_men/txt, with folder and file names in any
// case, in code page 932 or UTF-8; a UTF-8 byte-order mark and a trailing line end never reach the
// text.
TEST(Observation, MemosFromBothFoldersInBothEncodings) {
  TempHome home;
  const QString map = home.file("map"), data = home.file("data");
  const QString text = QStringLiteral("露頭の北側、転石あり");
  struct Case {
    const char* file;  // under the home folder
    QByteArray bytes;
    MemoEncoding encoding;
  };
  const Case cases[] = {
      {"map/image/20260101.txt", toCp932(text), MemoEncoding::Cp932},
      {"map/image/20260101.txt", text.toUtf8(), MemoEncoding::Utf8},
      {"map/image/20260101.txt", "\xEF\xBB\xBF" + text.toUtf8() + "\r\n", MemoEncoding::Utf8},
      {"data/chisou_men/txt/20260101.txt", toCp932(text) + "\r\n", MemoEncoding::Cp932},
      {"data/Chisou_Men/TXT/20260101.TXT", text.toUtf8(), MemoEncoding::Utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The home folder is emptied before each case so only that case's memo file exists.
    QDir(home.path()).removeRecursively();
    writeFileBytes(home.file(c.file), c.bytes);
    const MemoIndex memos(memoFolders(map, data));
    ObservationContext context;
    context.memos = &memos;
    // The memo is named after the registration number, not field 9 with its "*3".
    const Observation o = readObservation(point("", "", "○"), context);
    EXPECT_EQ(o.memo.text, text);
    EXPECT_EQ(o.memo.encoding, c.encoding);
    ASSERT_EQ(o.memo.paths.size(), 1);
    EXPECT_TRUE(o.memo.paths[0].endsWith(QString::fromLatin1(c.file))) << o.memo.paths[0].toStdString();
  }
  // Both places: both texts, each once.
  writeFileBytes(home.file("map/image/20260101.txt"), toCp932(QStringLiteral("写真 3 枚")));
  const MemoIndex memos(memoFolders(map, data));
  EXPECT_EQ(memos.of(QStringLiteral("20260101")).text, QStringLiteral("写真 3 枚\n\n") + text);
  // readMemo, reading the folders directly, must give the same joined text as the index.
  EXPECT_EQ(readMemo(memoFolders(map, data), QStringLiteral("20260101")).text, memos.of(QStringLiteral("20260101")).text);
  // A name that is no single file name finds nothing, not even a memo where it leads.
  EXPECT_TRUE(memos.of(QStringLiteral("../20260101")).text.isEmpty());
  EXPECT_TRUE(memos.of(QString()).paths.isEmpty());
  // This file sits one folder above the txt folder, where "../20260101" would lead, and must still
  // not be found.
  writeFileBytes(home.file("data/Chisou_Men/20260101.txt"), toCp932(QStringLiteral("上の階")));
  EXPECT_TRUE(readMemo(memoFolders(map, data), QStringLiteral("../20260101")).paths.isEmpty());
  // The same memo in both places is shown once.
  writeFileBytes(home.file("map/image/20260101.txt"), text.toUtf8() + "\r\n");
  const MemoIndex same(memoFolders(map, data));
  EXPECT_EQ(same.of(QStringLiteral("20260101")).text, text);
  // Equal texts are merged into one, but both files are still listed in paths.
  EXPECT_EQ(same.of(QStringLiteral("20260101")).paths.size(), 2);
  EXPECT_EQ(readMemo(memoFolders(map, data), QStringLiteral("20260101")).text, text);
}
