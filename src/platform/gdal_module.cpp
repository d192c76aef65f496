#include "platform/gdal_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>
#include <mutex>

namespace vantrel {

namespace {

constexpr const char* kModuleFile = "libvantrel_gdal.so";

// The first candidate that loads; `errors` gathers why the others did not.
std::unique_ptr<QLibrary> loadFirst(const QStringList& candidates, QStringList* errors) {
  for (const QString& path : candidates) {
    if (!QFileInfo::exists(path)) continue;
    auto lib = std::make_unique<QLibrary>(path);
    if (lib->load()) return lib;
    errors->append(lib->errorString());
  }
  return nullptr;
}

QString notLoaded(bool japanese, const QStringList& candidates, const QStringList& errors) {
  QString text = japanese ? QStringLiteral("GDAL のモジュールを読み込めません: ")
                          : QStringLiteral("The GDAL module could not be loaded: ");
  text += errors.isEmpty() ? QDir::toNativeSeparators(candidates.join(QStringLiteral(", "))) +
                                 (japanese ? QStringLiteral(" がありません。") : QStringLiteral(" not found."))
                           : errors.join(QLatin1Char('\n'));
  return text;
}

QString noFunction(bool japanese, const char* name) {
  return (japanese ? QStringLiteral("GDAL のモジュールに %1 がありません。")
                   : QStringLiteral("The GDAL module has no %1."))
      .arg(QLatin1String(name));
}

// `name` from the loaded module, or null with the reason in *why.
QFunctionPointer resolveIn(QLibrary* lib, const QStringList& candidates, const QStringList& errors, const char* name,
                           bool japanese, QString* why) {
  if (!lib) {
    if (why) *why = notLoaded(japanese, candidates, errors);
    return nullptr;
  }
  QFunctionPointer f = lib->resolve(name);
  if (!f && why) *why = noFunction(japanese, name);
  return f;
}

}  // namespace

QStringList gdalModuleCandidates() {
  // The command-line commands run before there is an application object.
  const QString bin = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  return {QDir(bin).filePath(QLatin1String(kModuleFile)),
          QDir::cleanPath(bin + QStringLiteral("/../lib/vantrel/modules/") + QLatin1String(kModuleFile))};
}

QFunctionPointer gdalModuleFunction(const char* name, bool japanese, QString* why) {
  // Loaded once and kept to the end of the program (GDAL's drivers stay registered).
  static std::once_flag once;
  static std::unique_ptr<QLibrary> lib;
  static QStringList candidates, errors;
  std::call_once(once, [] {
    candidates = gdalModuleCandidates();
    lib = loadFirst(candidates, &errors);
  });
  return resolveIn(lib.get(), candidates, errors, name, japanese, why);
}

QFunctionPointer gdalModuleFunctionFrom(const QStringList& candidates, const char* name, bool japanese, QString* why) {
  QStringList errors;
  const std::unique_ptr<QLibrary> lib = loadFirst(candidates, &errors);
  // The library stays loaded (QLibrary keeps a count per file): the function stays valid.
  return resolveIn(lib.get(), candidates, errors, name, japanese, why);
}

}  // namespace vantrel
