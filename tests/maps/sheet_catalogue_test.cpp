/*
 * These tests drive zumei_read, which loads a sheet catalogue from a temporary home folder into a
 * ZumeiTable, and chikeizu_name_get, which turns a map file name into a sheet name and a display
 * title. Each test writes ZUMEI.CSV, map50000/50000.CSV or Language.set, then reads into a fresh
 * or reused table. They check which corner columns are kept for each programState().datum_flag,
 * how the language changes titles, and how bad rows, a missing file and overlong files are
 * handled. Rows are read back from index 1, and find returns 0 for a code that is not catalogued.
 */
#include "core/program_folder.h"
#include "core/textfile.h"
#include "maps/sheet_catalogue.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// A ZUMEI.CSV line: Tokyo corners in fields 13, 14, 8, 9 and WGS-84 ones in 15, 16, 10, 11.
QString zumeiLine(const QString& code, const QString& name) {
  // Sixteen empty fields, so field n of the line is f[n - 1] and the unset fields stay empty
  // between commas.
  QStringList f(16);
  f[0] = code;
  f[1] = name;
  f[7] = QStringLiteral("354000.0");    // 8 south, Tokyo
  f[8] = QStringLiteral("1394500.0");   // 9 east, Tokyo
  f[9] = QStringLiteral("354011.6");    // 10 south, WGS
  f[10] = QStringLiteral("1394448.2");  // 11 east, WGS
  f[12] = QStringLiteral("354500.0");   // 13 north, Tokyo
  f[13] = QStringLiteral("1393730.0");  // 14 west, Tokyo
  f[14] = QStringLiteral("354511.6");   // 15 north, WGS
  f[15] = QStringLiteral("1393718.2");  // 16 west, WGS
  return f.join(QLatin1Char(','));
}

// zumei_read takes the language from this one-line file, so a test must write it before each read
// it depends on.
void writeLanguage(const test::TempHome& home, const char* lang) {
  writeLines(home.file(QStringLiteral("Language.set")), {QString::fromLatin1(lang)});
}

}  // namespace

TEST(SheetCatalogue, ZumeiCornersFollowTheDatum) {
  test::TempHome home;
  writeLanguage(home, "Japanese");
  writeLines(home.file(QStringLiteral("ZUMEI.CSV")), {zumeiLine(QStringLiteral("533945"), QStringLiteral("東京西北部"))});
  struct Case {
    qint16 datum;
    std::array<QString, 4> corners;
    bool ok;
  } cases[] = {
      {0, {"354500.0", "1393730.0", "354000.0", "1394500.0"}, true},
      {1, {"354511.6", "1393718.2", "354011.6", "1394448.2"}, true},
      {2, {"", "", "", ""}, false},
  };
  for (const auto& c : cases) {
    // The datum is set before each read because the table keeps only the corner set chosen at load
    // time: 0 gives the Tokyo set, 1 the WGS set, and 2 neither.
    programState().datum_flag = c.datum;
    ZumeiTable t;
    // Empty options read ZUMEI.CSV; the third test passes {false, true} to read the 1:50,000
    // catalogue instead.
    zumei_read(t, {});
    ASSERT_EQ(t.zumei_count, 1);
    EXPECT_EQ(t.rows[1].zumei_code, "533945");
    EXPECT_EQ(t.rows[1].zumei_name, "東京西北部");
    // Expected corners run north, west, south, east; for datum 0 that is fields 13, 14, 8, 9.
    EXPECT_EQ(t.rows[1].zumei_corner, c.corners) << "datum " << c.datum;
    EXPECT_EQ(t.rows[1].corners_ok, c.ok);
  }
  EXPECT_EQ(programState().language_mode, "Japanese");
}

TEST(SheetCatalogue, EnglishNamesAreCodesAndQuartersAreDigits) {
  test::TempHome home;
  writeLines(home.file(QStringLiteral("ZUMEI.CSV")),
             {zumeiLine(QStringLiteral("533945"), QStringLiteral("東京西北部")),
              zumeiLine(QStringLiteral("533946"), QStringLiteral("東京東北部"))});
  struct Case {
    const char* lang;
    QString file, name, display;
  } cases[] = {
      {"Japanese", "53394505.bmp", "53394505", "東京西北部南東部"},
      {"Japanese", "53394500.bmp", "53394500", "東京西北部南西部"},
      {"Japanese", "53394650.bmp", "53394650", "東京東北部北西部"},
      {"Japanese", "53394555", "53394555", "東京西北部北東部"},
      {"Japanese", "53394512.bmp", "53394512", "東京西北部"},  // other digits: plain name
      {"Japanese", "5339451.bmp", "5339451", "東京西北部"},    // seven characters: plain name
      {"Japanese", "533946.bmp", "533946", "東京東北部"},
      {"Japanese", "tokyo_area.bmp", "tokyo_area", "tokyo_area"},  // not catalogued
      {"Japanese", "a.bmp", "a.bmp", "a.bmp"},                      // dot as second character stays
      {"Japanese", "plain", "plain", "plain"},                      // no dot
      {"English", "53394605.bmp", "53394605", "53394605"},
      {"English", "533946.BMP", "533946", "533946"},
  };
  for (const auto& c : cases) {
    writeLanguage(home, c.lang);
    ZumeiTable t;
    zumei_read(t, {});
    // display starts as "old" so each case shows that chikeizu_name_get overwrites it, including
    // names that are not catalogued.
    QString name = c.file, display = QStringLiteral("old");
    // A trailing .bmp is dropped in any letter case unless the dot is the second character. The
    // first six characters are looked up. In Japanese, an eight-character name ending 00, 05, 50
    // or 55 gets a quarter suffix, e.g. 53394505 gives 東京西北部 plus 南東部. In English the title is the
    // bare name.
    chikeizu_name_get(t, name, display);
    EXPECT_EQ(name, c.name) << c.lang << " " << c.file.toStdString();
    EXPECT_EQ(display, c.display) << c.lang << " " << c.file.toStdString();
  }
}

TEST(SheetCatalogue, FiftyThousandRowsHoldNumbersAndNoTexts) {
  test::TempHome home;
  QStringList f(29);
  f[0] = QStringLiteral("5339");
  f[1] = QStringLiteral("東京");
  // Tokyo bounds as degree, minute and second triples. "45abc" must read as 45 and the empty last
  // field as 0.
  const char* nums[12] = {"35", "50", "0", "139", "30", "0", "35", "40", "0", "139", "45abc", ""};
  // One-based field numbers, 12 to 17 and 24 to 29, turned into indices on the next line.
  const int at[12] = {12, 13, 14, 15, 16, 17, 24, 25, 26, 27, 28, 29};
  for (int i = 0; i < 12; ++i) f[at[i] - 1] = QString::fromLatin1(nums[i]);
  QDir().mkpath(home.file(QStringLiteral("map50000")));
  writeLines(home.file(QStringLiteral("map50000/50000.CSV")), {f.join(QLatin1Char(','))});
  // ZUMEI.CSV is present too; the single row with code 5339 shows only the 1:50,000 file was read.
  writeLines(home.file(QStringLiteral("ZUMEI.CSV")), {zumeiLine(QStringLiteral("533945"), QStringLiteral("x"))});
  writeLanguage(home, "English");

  ZumeiTable t;
  zumei_read(t, {false, true});
  ASSERT_EQ(t.zumei_count, 1);
  EXPECT_EQ(t.rows[1].zumei_code, "5339");
  EXPECT_EQ(t.rows[1].zumei_name, "東京") << "the 1:50,000 name stays in English";
  const std::array<double, 12> want{35, 50, 0, 139, 30, 0, 35, 40, 0, 139, 45, 0};
  EXPECT_EQ(t.rows[1].zumei_dms, want);
  for (const QString& c : t.rows[1].zumei_corner) EXPECT_TRUE(c.isEmpty());
  // The expected zeros in zumei_dms show that the empty seconds field is stored as 0 while
  // corners_ok still reports it.
  EXPECT_FALSE(t.rows[1].corners_ok) << "an empty seconds field";
}

TEST(SheetCatalogue, ShortAndNonNumericRowsAreMarked) {
  test::TempHome home;
  // The Japanese name column is read in Japanese; a missing Language.set is English.
  test::writeFileBytes(home.file(QStringLiteral("Language.set")), "Japanese\r\n");
  QString bad = zumeiLine(QStringLiteral("533947"), QStringLiteral("y"));
  // Only the Tokyo east field becomes non-numeric, so this row fails on one corner alone.
  bad.replace(QStringLiteral("1394500.0"), QStringLiteral("abc"));
  writeLines(home.file(QStringLiteral("ZUMEI.CSV")),
             {zumeiLine(QStringLiteral("533945"), QStringLiteral("x")), QStringLiteral("533946,short"), bad});
  ZumeiTable t;
  zumei_read(t, {});
  ASSERT_EQ(t.zumei_count, 3);
  EXPECT_TRUE(t.rows[1].corners_ok);
  EXPECT_FALSE(t.rows[2].corners_ok);
  EXPECT_EQ(t.rows[2].zumei_name, "short");
  EXPECT_FALSE(t.rows[3].corners_ok);
  // Bad rows are only marked at load; no question is put to the user.
  EXPECT_TRUE(home.prompter.asked.empty()) << "rows are checked when a sheet is opened";
}

TEST(SheetCatalogue, MissingCatalogueKeepsTheTableAndLongOnesAreCut) {
  test::TempHome home;
  ZumeiTable t;
  // Preset state that a read with no ZUMEI.CSV must leave untouched.
  t.zumei_count = 2;
  t.rows[2].zumei_code = QStringLiteral("keep");
  zumei_read(t, {});
  EXPECT_EQ(t.zumei_count, 2);
  EXPECT_EQ(t.find(QStringLiteral("keep")), 2);

  QStringList lines;
  // kCapacity + 3 lines, so three are past the limit.
  for (int i = 0; i < ZumeiTable::kCapacity + 3; ++i) lines << QStringLiteral("%1,n").arg(100000 + i);
  writeLines(home.file(QStringLiteral("ZUMEI.CSV")), lines);
  zumei_read(t, {});
  EXPECT_EQ(t.zumei_count, ZumeiTable::kCapacity);
  // Line i goes to row i + 1, so the last kept row, kCapacity, holds code 100000 + kCapacity - 1.
  EXPECT_EQ(t.rows[ZumeiTable::kCapacity].zumei_code, QString::number(100000 + ZumeiTable::kCapacity - 1));
  // Cutting the file gives exactly one message, naming the file and the number 5000.
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_TRUE(home.prompter.messages()[0].contains("ZUMEI.CSV"));
  EXPECT_TRUE(home.prompter.messages()[0].contains("5000"));
}

TEST(SheetCatalogue, ATableWithRowsMadeAtItsFirstLoadReadsLikeAFullOne) {
  test::TempHome home;
  // This table is built without rows and must behave like a default one both before and after
  // loading.
  ZumeiTable lazy{ZumeiTable::RowsAtFirstLoad{}};
  QString name = QStringLiteral("53394505.bmp"), display;
  chikeizu_name_get(lazy, name, display);
  EXPECT_EQ(display, "53394505") << "nothing is catalogued before the first load";
  EXPECT_EQ(lazy.find(QStringLiteral("533945")), 0);

  // Three rows, then one: the second load overwrites row 1 only, in both tables.
  ZumeiTable full;
  const QStringList loads[] = {{zumeiLine(QStringLiteral("533945"), QStringLiteral("東京西北部")),
                                zumeiLine(QStringLiteral("533946"), QStringLiteral("東京東北部")),
                                zumeiLine(QStringLiteral("533947"), QStringLiteral("船橋"))},
                               {zumeiLine(QStringLiteral("533936"), QStringLiteral("東京東南部"))}};
  for (const QStringList& lines : loads) {
    writeLines(home.file(QStringLiteral("ZUMEI.CSV")), lines);
    zumei_read(full, {});
    zumei_read(lazy, {});
    ASSERT_EQ(lazy.zumei_count, full.zumei_count);
    // Besides matching contents, the lazy table must reach the same row count as the full one once
    // it has loaded.
    ASSERT_EQ(lazy.rows.size(), full.rows.size());
    for (size_t i = 0; i < full.rows.size(); ++i) {
      EXPECT_EQ(lazy.rows[i].zumei_code, full.rows[i].zumei_code) << i;
      EXPECT_EQ(lazy.rows[i].zumei_name, full.rows[i].zumei_name) << i;
      EXPECT_EQ(lazy.rows[i].zumei_corner, full.rows[i].zumei_corner) << i;
    }
    for (const char* code : {"533945", "533946", "533947", "533936"})
      EXPECT_EQ(lazy.find(QString::fromLatin1(code)), full.find(QString::fromLatin1(code))) << code;
  }
  // The second load writes only row 1 and sets the count to 1; row 2 still holds 533946 from the
  // first load.
  EXPECT_EQ(lazy.rows[2].zumei_code, "533946") << "rows past the count keep the earlier load";
}
