// What the desktop makes of the files the program writes, with the file kinds the package
// installs: Qt's MIME database (in a fresh process, as a file dialog or file manager built
// on Qt sees them) and GLib's (`gio info`, as GNOME's file manager sees them). A stereonet
// plot file is known by its content though its name ends in .txt, so a double-click opens
// it in Vantrel; a memo stays plain text; and the menu entry claims no kind that Vantrel
// cannot open (point files stay with the desktop's CSV program).
#include "core/textfile.h"
#include "devices/record_exports.h"
#include "devices/record_list.h"
#include "shell/command_line_file.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The file kinds of packaging/ compiled with the system's into one MIME database, as the
// package's trigger does in /usr/share/mime. (Alone in a database of a higher folder, its
// "*.txt" would hide the system's in Qt: every .txt would be a plot file.)
class FileKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
      GTEST_SKIP() << "update-mime-database (shared-mime-info) is not installed";
    share = home.file(QStringLiteral("share"));
    ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/mime/packages")));
    const QDir system(QStringLiteral("/usr/share/mime/packages"));
    const QStringList packages = system.entryList({QStringLiteral("*.xml")}, QDir::Files);
    if (!packages.contains(QStringLiteral("freedesktop.org.xml")))
      GTEST_SKIP() << "the system's MIME packages (shared-mime-info) are not in /usr/share/mime/packages";
    for (const QString& p : packages) {
      if (p == QLatin1String("vantrel.xml")) continue;
      ASSERT_TRUE(QFile::copy(system.filePath(p), share + QStringLiteral("/mime/packages/") + p));
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_PACKAGING_DIR "/vantrel-mime.xml"),
                            share + QStringLiteral("/mime/packages/vantrel.xml")));
    QProcess update;
    update.start(QStringLiteral("update-mime-database"), {share + QStringLiteral("/mime")});
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
  }

  QProcessEnvironment desktopEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_DIRS"), share);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("no-user-data")));
    return env;
  }

  // One line of output per file from `program`.
  QStringList ask(const QString& program, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(desktopEnvironment());
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  // The kinds the menu entry says Vantrel opens.
  static QStringList claimedKinds() {
    const auto lines = readUtf8Lines(QStringLiteral(VANTREL_PACKAGING_DIR "/org.vantrel.Vantrel.desktop"));
    for (const QString& l : lines)
      if (l.startsWith(QLatin1String("MimeType="))) return l.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return {};
  }

  static QStringList readUtf8Lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  }

  test::TempHome home;
  QString share;
};

struct Kind {
  const char* name;
  QString file;         // under the test's folder
  QStringList lines;    // written as the program writes text files (code page 932, CR LF)
  QString type;         // what the desktop calls it
  bool vantrelOpensIt;  // a double-click on it opens Vantrel
};

std::vector<Kind> filesOfEachKind() {
  const tiltrak::RecordList records = tiltrak::tiltrakOutRows(
      {QStringLiteral("7,P,N30E,45E,3,  ,  ,2008/02/28 10:15:30,●,0,0,N23E,45E,3,  ,  ,-7,3539.1234,N,13945.6789,E,-7"),
       QStringLiteral("1234,L,N10W,30W,2,S20W,25N,2008/02/28 10:20:00,1,0,0,N17W,30W,2,S13W,25,-7,,,,,-7")});
  const QString planes =
      tiltrak::stereonetLine(records.lines[0], false, QStringLiteral("●"), QStringLiteral("06"), Qt::red, Qt::red);
  const QString lineations =
      tiltrak::stereonetLine(records.lines[1], true, QStringLiteral("?"), QStringLiteral("x"), Qt::blue, Qt::black);
  const QString point = QStringLiteral("0,1,1, 10 ,Md,,N10E,20E,露頭,,,,,,,,,,,0,");
  return {
      {"stereonet plot file of planes", "Tiltrak/planes.txt", {planes, planes}, "text/x-vantrel-stereonet", true},
      {"stereonet plot file of lineations", "Tiltrak/lineations.txt", {lineations}, "text/x-vantrel-stereonet", true},
      {"stereonet plot file, name in capitals", "Tiltrak/NET.TXT", {planes, lineations}, "text/x-vantrel-stereonet", true},
      {"memo", "chisou_men/txt/1.txt", {QStringLiteral("露頭メモ"), QStringLiteral("砂岩\tL\t泥岩")}, "text/plain", false},
      {"empty memo", "chisou_men/txt/2.txt", {}, "text/plain", false},
      {"TAB-separated text without a plot style", "table.txt", {QStringLiteral("30\t45\tL\tnote\tplain")}, "text/plain",
       false},
      {"point file", "chisou_men/points.csv", {point}, "text/csv", false},
      {"clinometer record file", "Tiltrak/2008-02-28_10-15-30_007-234.csv",
       {tiltrak::savedRecordLine(records.lines[0], QStringLiteral("-7"))}, "text/csv", false},
  };
}

TEST_F(FileKinds, QtAndGlibKnowEachFileTheProgramWrites) {
  const std::vector<Kind> kinds = filesOfEachKind();
  QStringList paths;
  for (const Kind& k : kinds) {
    const QString path = home.file(k.file);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (k.lines.isEmpty()) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    } else {
      ASSERT_TRUE(writeLines(path, k.lines));
    }
    paths << path;
  }
  const QStringList byQt = ask(QStringLiteral(MIME_PROBE), paths);
  ASSERT_EQ(byQt.size(), static_cast<qsizetype>(kinds.size())) << byQt.join(' ').toStdString();
  const bool haveGio = !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty();
  if (!haveGio) std::printf("gio is not installed: GLib's view is left out\n");
  const QStringList claimed = claimedKinds();
  ASSERT_FALSE(claimed.isEmpty());
  for (size_t i = 0; i < kinds.size(); ++i) {
    const Kind& k = kinds[i];
    SCOPED_TRACE(k.name);
    EXPECT_EQ(byQt[i], k.type);
    if (haveGio) {
      const QStringList info = ask(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                                           QStringLiteral("standard::content-type"), paths[i]});
      EXPECT_TRUE(info.contains(QStringLiteral("  standard::content-type: ") + k.type)) << info.join('\n').toStdString();
    }
    // The menu entry is offered for the file exactly when Vantrel opens it, and the program
    // agrees with the desktop about what a stereonet plot file is.
    EXPECT_EQ(claimed.contains(k.type), k.vantrelOpensIt);
    EXPECT_EQ(isStereonetPlotFile(paths[i]), k.type == QLatin1String("text/x-vantrel-stereonet"));
  }
}

// A session without a desktop that xdg-utils knows (a bare window manager, a remote X
// session): xdg-open asks xdg-mime, which asks File::MimeInfo's `mimetype` (else `file`,
// which knows nothing of the system's MIME database). With `mimetype` installed, each file is
// of the kind the desktop's own libraries say, so a plot file opens in Vantrel there too.
TEST_F(FileKinds, APlainSessionsXdgOpenKnowsEachFile) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
    GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
  if (QStandardPaths::findExecutable(QStringLiteral("mimetype")).isEmpty())
    GTEST_SKIP() << "mimetype (libfile-mimeinfo-perl) is not installed";
  for (const Kind& k : filesOfEachKind()) {
    SCOPED_TRACE(k.name);
    const QString path = home.file(k.file);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (k.lines.isEmpty()) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    } else {
      ASSERT_TRUE(writeLines(path, k.lines));
    }
    QProcessEnvironment env = desktopEnvironment();
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
      env.remove(QString::fromLatin1(desktop));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString type = QString::fromUtf8(p.readAllStandardOutput()).trimmed().section(QLatin1Char(';'), 0, 0);
    EXPECT_EQ(type, k.type);
  }
}

}  // namespace
}  // namespace vantrel
