// Stored paths of either system as paths on this machine.
#include "core/paths.h"
#include "support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(LocalPath, PathsOfEitherSystemFindTheFolderOnThisMachine) {
  test::TempHome home;
  const QString survey = home.file("survey");
  const QString data = survey + "/area1";
  QDir().mkpath(data + "/chisou_men");
  QDir().mkpath(survey + "/models/model2");
  QDir().mkpath(data + "/m3");
  const struct {
    QString stored, local;
  } cases[] = {
      {survey + "/models/model2", survey + "/models/model2"},          // written here
      {"C:\\survey\\models\\model2", survey + "/models/model2"},       // its tail beneath a folder above
      {"D:\\old\\place\\m3", data + "/m3"},                            // its last part beneath the data folder
      {"C:/survey/models/model2", survey + "/models/model2"},          // the other system with "/"
      {"C:\\nowhere\\at\\all", "/nowhere/at/all"},                     // not found: the drive dropped
      {"m3", data + "/m3"},                                            // relative: beneath the data folder
      {"sub\\m3", data + "/sub/m3"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(localPath(c.stored, data), c.local) << c.stored.toStdString();
}
