#include "core/folders.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Folders the program makes are the user's alone; folders that exist keep the mode the user
// gave them, whatever the umask says.
TEST(MakeFolders, NewFoldersAreTheUsersAloneAndOldOnesKeepTheirMode) {
  test::TempHome home;
  const mode_t umaskWas = ::umask(022);
  const QString root = home.file("root");
  ASSERT_EQ(::mkdir(QFile::encodeName(root).constData(), 0755), 0);
  ASSERT_EQ(::mkdir(QFile::encodeName(root + "/shared").constData(), 0775), 0);
  ::chmod(QFile::encodeName(root + "/shared").constData(), 0775);
  test::writeFileBytes(root + "/file", "x");
  struct Case {
    QString path;
    bool made;
    // Each level below root and its mode afterwards.
    std::vector<std::pair<QString, mode_t>> levels;
  };
  const std::vector<Case> cases = {
      {root + "/a/b/c", true, {{root + "/a", 0700}, {root + "/a/b", 0700}, {root + "/a/b/c", 0700}}},
      {root + "/shared/chisou_men", true, {{root + "/shared", 0775}, {root + "/shared/chisou_men", 0700}}},
      {root + "/shared", true, {{root + "/shared", 0775}}},
      {root + "/shared/./x/../y/", true, {{root + "/shared/y", 0700}}},
      {root + "/file/sub", false, {}},
      {root + "/file", false, {}},
      {QString(), false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(makeFolders(c.path), c.made) << c.path.toStdString();
    for (const auto& [level, mode] : c.levels) EXPECT_EQ(modeOf(level), mode) << level.toStdString();
  }
  EXPECT_EQ(modeOf(root), 0755u) << "a folder above was left as it was";
  // A relative path is made from the current folder.
  const QString was = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(root));
  const bool made = makeFolders("rel/sub");
  QDir::setCurrent(was);
  EXPECT_TRUE(made);
  EXPECT_EQ(modeOf(root + "/rel/sub"), 0700u);
  ::umask(umaskWas);
}

}  // namespace
