/*
 * Keeps a registry of named target entries and one process-wide environment made on first use: a
 * temporary folder exported as VANTREL_HOME and, unless an application already exists, an
 * offscreen QApplication. The helpers write inputs under that folder and take snapshots of folders
 * as path-to-bytes maps for before-and-after checks. When a check fails they print a message and
 * abort, so the fuzzer keeps the input and a replay fails. home() and setUp() both go through
 * environment(), so either may be called first.
 */
#include "fuzz_target.h"

#include "core/prompter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace vantrel::fuzz {
namespace {

// A function-local static, so registrations made from other files' static initializers find the
// map built on first use, whatever order the files are initialized in.
std::map<std::string, Entry>& registry() {
  static std::map<std::string, Entry> r;
  return r;
}

struct Environment {
  QTemporaryDir dir;
  std::unique_ptr<QApplication> app;
};

Environment& environment() {
  // Built once and never deleted, so the folder and the application outlive every target's calls.
  static Environment* env = [] {
    // Widgets are drawn offscreen; fonts and images need an application object.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* e = new Environment;
    // Set before any target runs, so the program folder is the temporary one.
    qputenv("VANTREL_HOME", e->dir.path().toLocal8Bit());
    if (!QCoreApplication::instance()) {
      // Static because QApplication keeps argc and argv by reference for as long as it lives.
      static int argc = 1;
      static char name[] = "vantrel_fuzz";
      static char* argv[] = {name, nullptr};
      e->app = std::make_unique<QApplication>(argc, argv);
    }
    return e;
  }();
  return *env;
}

}  // namespace

// A second registration of the same name replaces the first. The true return lets the macro
// initialize a static bool.
bool registerTarget(const char* name, Entry entry) {
  registry()[name] = entry;
  return true;
}

Entry findTarget(const QString& name) {
  const auto it = registry().find(name.toStdString());
  return it == registry().end() ? nullptr : it->second;
}

void setUp() { environment(); }

QString home() { return environment().dir.path(); }

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

QString writeInput(const QString& relative, const QByteArray& bytes) {
  const QString path = home() + QLatin1Char('/') + relative;
  writeFile(path, bytes);
  return path;
}

Files snapshot(const QString& root, const std::function<bool(const QString&)>& counts) {
  Files out;
  // Hidden and System take in dot files and links. Links to folders are listed, not followed.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    if (counts && !counts(p)) continue;
    const QFileInfo fi(p);
    // Links are tested first because isDir and isFile follow them.
    if (fi.isSymLink()) {
      out[p] = "<link> " + fi.symLinkTarget().toUtf8();
    } else if (fi.isDir()) {
      out[p] = "<folder>";
    } else if (fi.isFile()) {
      QFile f(p);
      out[p] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    } else {
      out[p] = "<special>";
    }
  }
  return out;
}

void require(const char* target, bool holds, const char* what, const QByteArray& input) {
  if (holds) return;
  std::fprintf(stderr, "%s: %s\ninput:\n%s\n", target, what, input.constData());
  std::abort();
}

QList<QByteArray> splitInput(const QByteArray& bytes) {
  QList<QByteArray> parts;
  for (qsizetype at = 0;;) {
    // "a%%b%%" gives "a", "b" and an empty last part. An input with no mark gives itself as the
    // only part.
    const qsizetype cut = bytes.indexOf("%%", at);
    parts << bytes.mid(at, cut < 0 ? -1 : cut - at);
    if (cut < 0) break;
    at = cut + 2;
  }
  return parts;
}

MapView geographicView() {
  MapView view;
  view.view_scale = 0.5;
  view.axis_mode = 2;
  view.view_ymax = 300;
  view.frame.geo_flag = true;
  view.frame.frame_ref_lon = 13900000.0f;
  view.frame.frame_ref_lat = 3500000.0f;
  view.frame.m_per_sec_lon = 25;
  view.frame.m_per_sec_lat = 31;
  return view;
}

void requireSame(const char* target, const QString& what, const QStringList& first, const QStringList& again) {
  if (first == again) return;
  std::fprintf(stderr, "%s: %s read back differs\n", target, qPrintable(what));
  for (qsizetype i = 0; i < std::max(first.size(), again.size()); ++i) {
    const QString a = first.value(i, QStringLiteral("<none>")), b = again.value(i, QStringLiteral("<none>"));
    if (a == b) continue;
    std::fprintf(stderr, "  [%lld] first: %s\n  [%lld] again: %s\n", static_cast<long long>(i), qPrintable(a),
                 static_cast<long long>(i), qPrintable(b));
  }
  std::abort();
}

void clearFolder(const QString& relative) { QDir(home() + QLatin1Char('/') + relative).removeRecursively(); }

}  // namespace vantrel::fuzz
