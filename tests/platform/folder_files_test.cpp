#include "platform/file_lists.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

QStringList qdirFiles(const QString& folder, const QStringList& patterns) {
  return QDir(folder).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

}  // namespace

// The file list's names are the ones QDir gives for the same patterns, in its order: every
// kind of entry (links to files, folders, a FIFO and a socket, a link to nothing, a link to
// a FIFO, hidden files), names that differ only in letter case, letters whose case folds
// outside ASCII, names not in UTF-8, patterns with and without wildcards.
TEST(FolderFiles, AsQDirListsThem) {
  TempHome home;
  const QString d = home.file("f");
  ASSERT_TRUE(QDir().mkpath(d + "/SUB.XML"));
  for (const char* n : {"B-1.XML", "b-1.xml", "B-1.xml", "a.XML", "A.xml", "c.XmL", "x.XMLX", "XML", ".XML", ".hidden.XML",
                        "space name.XML", "k.TXT", "K.txt", "s.sXs", "B.BOR", "b.bor", "no_ext", "trail.", "a.b.XML"})
    writeFileBytes(d + "/" + QString::fromLatin1(n), "x");
  for (const QString& n : {QStringLiteral("日本.XML"), QStringLiteral("ｶﾅ.XML"), QStringLiteral("\u212A.TXT"),
                           QStringLiteral("x.\u212AML"), QStringLiteral("\u017F.TXT"), QStringLiteral("Ä.XML"),
                           QStringLiteral("ä.xml"), QStringLiteral("İ.XML"), QStringLiteral("i.XML")})
    writeFileBytes(d + "/" + n, "x");
  ASSERT_TRUE(QFile::link(d + "/B-1.XML", d + "/LINK.XML"));
  ASSERT_TRUE(QFile::link(d + "/SUB.XML", d + "/DIRLINK.XML"));
  ASSERT_TRUE(QFile::link(d + "/GONE.XML", d + "/DANGLING.XML"));
  ASSERT_EQ(mkfifo(QFile::encodeName(d + "/FIFO.XML").constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(d + "/FIFO.XML", d + "/FIFOLINK.XML"));
  {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(d + "/SOCK.XML");
    if (path.size() < static_cast<qsizetype>(sizeof a.sun_path)) {
      std::copy(path.begin(), path.end(), a.sun_path);
      EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    close(s);
  }
  // A name in Shift_JIS bytes, as a card written on another system holds it.
  const QByteArray sjis = QFile::encodeName(d) + "/\x93\xfa\x96\x7b.XML";
  const int fd = ::open(sjis.constData(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);

  const QList<QStringList> patterns = {
      {"*.XML"}, {"*.BOR"}, {"*"}, {"*.TXT"}, {"*.csv"}, {"*.XML", "*.BOR"}, {"?.XML"}, {"[ab]*"}, {"*.s?s"},
      {"B-1.XML"}, {"*.xml", "*.XML"}, {"*.KML"}, {}, {"*{.XML"}, {"*.XMLX"}, {"LINK.XML"}, {"DANGLING.XML"},
      {"DIRLINK.XML"}, {"FIFO*"}, {"SOCK*"}, {"SUB*"}, {"*本.XML"}, {"*.b.xml", "*1.xml"}, {".*", "*hidden*"}};
  for (const QStringList& p : patterns) {
    EXPECT_EQ(folderFiles(d, p), qdirFiles(d, p)) << p.join(';').toStdString();
  }
  // Names of one case each, so that these are not lists QDir makes.
  EXPECT_EQ(folderFiles(d, {"*LINK*"}), (QStringList{"FIFOLINK.XML", "LINK.XML"}));
  EXPECT_EQ(folderFiles(d, {"*{.XML", "FIFO.*", "SOCK*", "SUB*"}), QStringList{});
  EXPECT_EQ(folderFiles(d, {"*.*ML"}).size(), qdirFiles(d, {"*.*ML"}).size());
  EXPECT_TRUE(folderFiles(home.file("none"), {"*"}).isEmpty());
  EXPECT_TRUE(folderFiles(QString(), {"*"}).isEmpty());
  ::unlink(sjis.constData());  // the temporary folder's removal passes over it
}

// A large folder of names in mixed letter case, then with many names equal but for letter
// case (whose order is the one QDir's sort leaves them in): the same names in the same
// order as QDir's.
TEST(FolderFiles, LargeFoldersWithAndWithoutLetterCaseTwinsInQDirsOrder) {
  TempHome home;
  const QString d = home.file("f");
  ASSERT_TRUE(QDir().mkpath(d));
  for (int i = 0; i < 300; ++i) {
    QString n = QStringLiteral("Log%1_%2.xml").arg(i % 37).arg(i);
    if (i % 3 == 0) n = n.toUpper();
    if (i % 5 == 0) n.prepend(QChar(0x30A2 + i % 20));  // katakana
    writeFileBytes(d + "/" + n, "x");
  }
  const QStringList distinct = folderFiles(d, {"*.XML"});
  EXPECT_EQ(distinct.size(), 300);
  EXPECT_EQ(distinct, qdirFiles(d, {"*.XML"}));
  for (int i = 0; i < 300; ++i) {
    QString n = QStringLiteral("log%1.xml").arg(i % 37);
    for (qsizetype k = 0; k < n.size(); ++k)
      if ((i >> (k % 8)) & 1) n[k] = n[k].toUpper();
    writeFileBytes(d + "/" + n, "x");
  }
  const QStringList names = folderFiles(d, {"*.XML"});
  EXPECT_GT(names.size(), 500);
  EXPECT_EQ(names, qdirFiles(d, {"*.XML"}));
}
