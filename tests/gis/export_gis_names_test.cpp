// `vantrel export-gis` with folders named in code page 932 bytes (from a card or an old
// archive), which are no UTF-8: the survey is found and the output made where named.
#include "core/cp932.h"
#include "core/textfile.h"
#include "gis/export_gis_cli.h"
#include "gis/import_gis_cli.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include <sys/stat.h>
#include <memory>
#include <vector>

using namespace vantrel;

namespace {

int runBytes(std::vector<QByteArray> args, std::string* err, const char* command = "export-gis") {
  args.insert(args.begin(), {QByteArray("vantrel"), QByteArray(command)});
  std::vector<char*> argv;
  for (QByteArray& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  testing::internal::CaptureStderr();
  const int status = std::string_view(command) == "export-gis"      ? runExportGisCommand(argc, argv.data())
                     : std::string_view(command) == "export-sheets" ? runExportSheetsCommand(argc, argv.data())
                                                                    : runImportGisCommand(argc, argv.data());
  *err = testing::internal::GetCapturedStderr();
  return status;
}

TEST(GisCommandLine, FoldersNamedInAnyBytesAreTheOnesNamed) {
  test::TempHome home;
  programState().language_mode = QStringLiteral("English");
  const QString plain = home.file(QStringLiteral("survey"));
  test::writeFileBytes(plain + QStringLiteral("/chisou_men/survey.csv"),
                       toCp932(QString::fromUtf8("1,13800000,3600000,,礫岩,,N10E,10E,1*1,,走向傾斜,2,0,0,0,0,0,0,,,,,,0,\r\n")));
  // A registered sheet, for the sheets' command.
  QImage sheet(40, 30, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  ASSERT_TRUE(sheet.save(plain + QStringLiteral("/bay.BMP"), "BMP"));
  test::writeFileBytes(plain + QStringLiteral("/bay.set"), "E,138,0,0,N,36,0,10,E,138,0,20,N,36,0,0\r\n");
  const QByteArray folder = QFile::encodeName(home.path()) + "/" + toCp932(QString::fromUtf8("調査"));
  ASSERT_EQ(std::rename(QFile::encodeName(plain).constData(), folder.constData()), 0);
  const QByteArray out = folder + "/" + "out.gpkg";
  std::string err;
  ASSERT_EQ(runBytes({"--data-folder", folder, "--points", "survey", "--datum", "jgd2000", "-o", out}, &err), 0) << err;
  GDALAllRegister();
  std::unique_ptr<GDALDataset> d(GDALDataset::Open(out.constData(), GDAL_OF_VECTOR));
  ASSERT_TRUE(d) << "the output is in the folder named";
  ASSERT_TRUE(d->GetLayerByName("points"));
  EXPECT_EQ(d->GetLayerByName("points")->GetFeatureCount(), 1);

  // The sheets' command and the way back take such folders too.
  const QByteArray sheets = folder + "/" + toCp932(QString::fromUtf8("図葉"));
  ASSERT_EQ(mkdir(sheets.constData(), 0700), 0);
  ASSERT_EQ(runBytes({"--data-folder", folder, "-o", sheets}, &err, "export-sheets"), 0) << err;
  struct stat written {};
  EXPECT_EQ(stat((sheets + "/bay.tif").constData(), &written), 0) << "the GeoTIFF is in the folder named: " << err;
  EXPECT_GT(written.st_size, 0);
  const QByteArray field = folder + "/field";
  ASSERT_EQ(runBytes({"--data-folder", folder, "--points", "survey", "--field-package", field}, &err), 0) << err;
  EXPECT_EQ(runBytes({"--data-folder", folder, "--points", "survey", "--dry-run", field + "/survey.gpkg"}, &err, "import-gis"), 0)
      << err;

  // A folder that is not there is named as given.
  const QByteArray none = QFile::encodeName(home.path()) + "/" + toCp932(QString::fromUtf8("無"));
  EXPECT_NE(runBytes({"--data-folder", none, "--all", "-o", out}, &err), 0);
  EXPECT_NE(QString::fromStdString(err).indexOf(QString::fromUtf8("無")), -1) << err;
  // An output that cannot be made there is refused before anything is written.
  EXPECT_NE(runBytes({"--data-folder", folder, "--all", "-o", none + "/x.gpkg"}, &err), 0);
  EXPECT_NE(err.find("no file of this output name can be made"), std::string::npos) << err;
}

}  // namespace
