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
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <map>

#include <sys/stat.h>

using namespace vantrel;

namespace {

QByteArray identity(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return "0 0";
  return QByteArray::number(static_cast<quint64>(st.st_dev)) + ' ' + QByteArray::number(static_cast<quint64>(st.st_ino));
}

}  // namespace

VANTREL_FUZZ_TARGET(file_set_list) {
  fuzz::setUp();
  const QByteArray input = fuzz::bytesOf(data, size);
  for (const bool signedForTheFolder : {false, true}) {
    fuzz::clearFolder(QStringLiteral("file_set"));
    const QString root = fuzz::home() + QStringLiteral("/file_set"), out = root + QStringLiteral("/out"),
                  older = out + QStringLiteral("/.OUT.shp.older");
    fuzz::writeFile(root + QStringLiteral("/outside/keep"), "the user's");
    fuzz::writeFile(out + QStringLiteral("/OUT.shp"), "newer shp");
    fuzz::writeFile(out + QStringLiteral("/sub/OUT.tif"), "newer tif");
    QFile::link(root + QStringLiteral("/outside"), out + QStringLiteral("/away"));
    fuzz::writeFile(older + QStringLiteral("/0-OUT.shp"), "older shp");
    fuzz::writeFile(older + QStringLiteral("/1-OUT.tif"), "older tif");
    ::chmod(QFile::encodeName(older).constData(), 0700);
    QByteArray lines = input;
    lines.replace("$KEEP", identity(root + QStringLiteral("/outside/keep")));
    lines.replace("$OUT", identity(out + QStringLiteral("/OUT.shp")));
    lines.replace("$ROOT", QFile::encodeName(root));
    fuzz::writeFile(older + QStringLiteral("/set"), signedForTheFolder ? signFileSetList(older, lines) : lines);

    const auto beside = [&](const QString& p) { return p != out && !p.startsWith(out + QLatin1Char('/')); };
    const auto check = [&](bool holds, const char* what) { fuzz::require("file_set_list", holds, what, input); };
    const fuzz::Files outside = fuzz::snapshot(root, beside), inside = fuzz::snapshot(out);
    const FileSetRecovery r = recoverFileSet(older);
    recoveryText(r, true);
    check(fuzz::snapshot(root, beside) == outside, "something outside the output's folder changed");
    if (!signedForTheFolder) {
      check(r.what == Recovery::Refused, "a list not signed for the folder was taken");
      check(fuzz::snapshot(out) == inside, "a list not signed for the folder changed the output's folder");
    }
  }
  return 0;
}
