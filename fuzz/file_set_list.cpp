// The list of a replacement of files that a crash stopped half-way (recoverFileSet), as a
// folder that came back from elsewhere could hold it: the input is the list's lines, taken
// once as they are and once signed for the folder, as if this program had written them
// ("$KEEP" and "$OUT" stand for the identities, device and inode, of a file outside the
// output's folder and of one inside it, "$ROOT" for the folder holding both, so that an
// absolute place can name a place the check below sees). What must hold: nothing outside the output's folder
// is made, changed or removed (a link inside leads out to a file of the user's); a list not
// signed for the folder changes nothing at all.
#include "fuzz_target.h"

#include "core/textfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <map>

#include <sys/stat.h>

using namespace vantrel;

namespace {

using Files = std::map<QString, QByteArray>;

void put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

// Every entry under `root` but those under `skip`, a link as its target, a file as its bytes.
Files snapshot(const QString& root, const QString& skip = QString()) {
  Files out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    if (!skip.isEmpty() && (p == skip || p.startsWith(skip + QLatin1Char('/')))) continue;
    const QFileInfo fi(p);
    if (fi.isSymLink()) out[p] = "->" + fi.symLinkTarget().toUtf8();
    else if (fi.isFile()) {
      QFile f(p);
      out[p] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
    } else {
      out[p] = "<folder>";
    }
  }
  return out;
}

QByteArray identity(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return "0 0";
  return QByteArray::number(static_cast<quint64>(st.st_dev)) + ' ' + QByteArray::number(static_cast<quint64>(st.st_ino));
}

void require(bool holds, const char* what, const QByteArray& input) {
  if (holds) return;
  std::fprintf(stderr, "file_set_list: %s\ninput:\n%s\n", what, input.constData());
  std::abort();
}

}  // namespace

VANTREL_FUZZ_TARGET(file_set_list) {
  fuzz::setUp();
  const QByteArray input = fuzz::bytesOf(data, size);
  for (const bool signedForTheFolder : {false, true}) {
    fuzz::clearFolder(QStringLiteral("file_set"));
    const QString root = fuzz::home() + QStringLiteral("/file_set"), out = root + QStringLiteral("/out"),
                  older = out + QStringLiteral("/.OUT.shp.older");
    put(root + QStringLiteral("/outside/keep"), "the user's");
    put(out + QStringLiteral("/OUT.shp"), "newer shp");
    put(out + QStringLiteral("/sub/OUT.tif"), "newer tif");
    QFile::link(root + QStringLiteral("/outside"), out + QStringLiteral("/away"));
    put(older + QStringLiteral("/0-OUT.shp"), "older shp");
    put(older + QStringLiteral("/1-OUT.tif"), "older tif");
    ::chmod(QFile::encodeName(older).constData(), 0700);
    QByteArray lines = input;
    lines.replace("$KEEP", identity(root + QStringLiteral("/outside/keep")));
    lines.replace("$OUT", identity(out + QStringLiteral("/OUT.shp")));
    lines.replace("$ROOT", QFile::encodeName(root));
    put(older + QStringLiteral("/set"), signedForTheFolder ? signFileSetList(older, lines) : lines);

    const Files outside = snapshot(root, out), inside = snapshot(out);
    const FileSetRecovery r = recoverFileSet(older);
    recoveryText(r, true);
    require(snapshot(root, out) == outside, "something outside the output's folder changed", input);
    if (!signedForTheFolder) {
      require(r.what == Recovery::Refused, "a list not signed for the folder was taken", input);
      require(snapshot(out) == inside, "a list not signed for the folder changed the output's folder", input);
    }
  }
  return 0;
}
