/*
 * Opens document links and starts external programs. openDocument sorts a link into a web address,
 * a local path or a refusal, refusing other schemes and anything that looks like a program, and
 * passes accepted ones to openUrl, which uses the hook set by setDocumentOpenHook instead of the
 * desktop when one is set. launchProgram, startProgram and runProgram start a process detached,
 * owned by the caller, or waited for with a time limit.
 */
#include "platform/opener.h"

#include "core/paths.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

#include <csignal>

namespace vantrel {
namespace {
// When set, every URL openDocument accepts goes here instead of the desktop; openWithHook gives
// false while it is unset.
std::function<bool(const QUrl&)> g_hook;
std::function<void(const QString&, const QStringList&)> g_launchObserver;

bool looksLikeProgram(const QFileInfo& fi) {
  static const QStringList kRunnable = {
      QStringLiteral("desktop"), QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"),
      QStringLiteral("cmd"),     QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("py"),
      QStringLiteral("pl"),      QStringLiteral("msi"), QStringLiteral("lnk"), QStringLiteral("vbs"),
      QStringLiteral("scr"),     QStringLiteral("jar"), QStringLiteral("appimage"), QStringLiteral("run")};
  // The suffix is checked first, case-insensitively, so even a folder named tools.sh counts as a
  // program.
  if (kRunnable.contains(fi.suffix().toLower())) return true;
  if (fi.isDir()) return false;
  // Any file with execute permission counts, whatever its suffix.
  if (fi.isExecutable()) return true;
  const QString mime = QMimeDatabase().mimeTypeForFile(fi).name();
  return mime.startsWith(QLatin1String("application/x-executable")) ||
         mime == QLatin1String("application/x-sharedlib") || mime == QLatin1String("application/x-shellscript") ||
         mime == QLatin1String("application/x-desktop") || mime == QLatin1String("application/x-ms-dos-executable");
}

bool openUrl(const QUrl& url) { return g_hook ? g_hook(url) : QDesktopServices::openUrl(url); }
}  // namespace

bool isProgramFile(const QString& path) { return looksLikeProgram(QFileInfo(path)); }

void setDocumentOpenHook(std::function<bool(const QUrl&)> hook) { g_hook = std::move(hook); }
bool documentOpenHooked() { return static_cast<bool>(g_hook); }
bool openWithHook(const QUrl& url) { return g_hook && g_hook(url); }

OpenRefusal openDocument(const QString& link) {
  const QString t = link.trimmed();
  if (t.isEmpty()) return OpenRefusal::Empty;
  const QString lower = t.toLower();
  if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return OpenRefusal::BadScheme;
    return openUrl(url) ? OpenRefusal::None : OpenRefusal::Failed;
  }
  // A scheme other than http(s) (file:, smb:, javascript: ...) is not a document link;
  // a drive letter such as "C:" is kept as text and the rest is looked up as a path.
  const qsizetype colon = t.indexOf(QLatin1Char(':'));
  if (colon > 1) return OpenRefusal::BadScheme;
  const QFileInfo fi(toSlashes(colon == 1 ? t.mid(2) : t));
  if (!fi.exists()) return OpenRefusal::Missing;
  if (looksLikeProgram(fi)) return OpenRefusal::Program;
  return openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())) ? OpenRefusal::None : OpenRefusal::Failed;
}

void setLaunchObserver(std::function<void(const QString&, const QStringList&)> observer) {
  g_launchObserver = std::move(observer);
}

bool launchProgram(const QString& program, const QStringList& args, const QString& workingFolder, QString* error) {
  if (g_launchObserver) g_launchObserver(program, args);
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setWorkingDirectory(workingFolder);
  // startDetached returns at once and nothing is kept of the process, so only a failure to start
  // is reported.
  if (!p.startDetached()) {
    if (error) *error = p.errorString();
    return false;
  }
  return true;
}

std::unique_ptr<QProcess> startProgram(const QString& program, const QStringList& args, const QString& workingFolder,
                                       QString* error) {
  auto p = std::make_unique<QProcess>();
  p->setProgram(program);
  p->setArguments(args);
  p->setWorkingDirectory(workingFolder);
  p->setStandardInputFile(QProcess::nullDevice());
  // Nobody reads what it prints; its standard error is kept for the reason of a failure.
  p->setStandardOutputFile(QProcess::nullDevice());
  // A program may outlive us (the caller lets it finish): a report written to the pipe we
  // closed on our way out must not end it.
  p->setChildProcessModifier([] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
  });
  p->start();
  // Waits up to 30 seconds for the start; on failure null is returned and the QProcess is
  // destroyed with its unique_ptr.
  if (!p->waitForStarted(30000)) {
    if (error) *error = p->errorString();
    return nullptr;
  }
  return p;
}

}  // namespace vantrel

namespace vantrel {

ProgramRun runProgram(const QString& program, const QStringList& args, const QString& workingFolder, int timeoutMs) {
  ProgramRun r;
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setWorkingDirectory(workingFolder);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  if (!p.waitForStarted(30000)) {
    r.errorOutput = p.errorString();
    return r;
  }
  r.started = true;
  // After timeoutMs the program is killed, given up to 5 seconds to end, and whatever it wrote to
  // standard error is returned with finished left false.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    r.errorOutput = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
  }
  r.finished = p.exitStatus() == QProcess::NormalExit;
  r.exitCode = p.exitCode();
  r.errorOutput = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  return r;
}

}  // namespace vantrel
