#include "platform/modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vantrel {

namespace {

// A sanitizer's run-time refuses libraries that bind to their own symbols first.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The first candidate that loads; `errors` gathers why the others did not.
std::unique_ptr<QLibrary> loadFirst(const ModuleName& m, const QStringList& candidates, QStringList* errors) {
  for (const QString& path : candidates) {
    if (!QFileInfo::exists(path)) continue;
    auto lib = std::make_unique<QLibrary>(path);
    if (m.ownSymbolsFirst && !kSanitized) lib->setLoadHints(QLibrary::DeepBindHint);
    if (lib->load()) return lib;
    errors->append(lib->errorString());
  }
  return nullptr;
}

QString whatOf(const ModuleName& m, bool japanese) { return QString::fromUtf8(japanese ? m.japanese : m.english); }

QString notLoaded(const ModuleName& m, bool japanese, const QStringList& candidates, const QStringList& errors) {
  QString text = (japanese ? QStringLiteral("%1のモジュールを読み込めません: ")
                           : QStringLiteral("The %1 module could not be loaded: "))
                     .arg(whatOf(m, japanese));
  text += errors.isEmpty() ? QDir::toNativeSeparators(candidates.join(QStringLiteral(", "))) +
                                 (japanese ? QStringLiteral(" がありません。") : QStringLiteral(" not found."))
                           : errors.join(QLatin1Char('\n'));
  return text;
}

QString noFunction(const ModuleName& m, bool japanese, const char* name) {
  return (japanese ? QStringLiteral("%1のモジュールに %2 がありません。") : QStringLiteral("The %1 module has no %2."))
      .arg(whatOf(m, japanese), QLatin1String(name));
}

// `name` from the loaded module, or null with the reason in *why.
QFunctionPointer resolveIn(const ModuleName& m, QLibrary* lib, const QStringList& candidates,
                           const QStringList& errors, const char* name, bool japanese, QString* why) {
  if (!lib) {
    if (why) *why = notLoaded(m, japanese, candidates, errors);
    return nullptr;
  }
  QFunctionPointer f = lib->resolve(name);
  if (!f && why) *why = noFunction(m, japanese, name);
  return f;
}

struct Loaded {
  std::unique_ptr<QLibrary> lib;
  QStringList candidates, errors;
};

struct Modules {
  std::mutex mutex;
  std::map<std::string, Loaded> loaded;
  std::map<std::string, QStringList> testCandidates;
};

Modules& modules() {
  static Modules m;
  return m;
}

}  // namespace

QStringList moduleCandidates(const ModuleName& module) {
  // The command-line commands run before there is an application object.
  const QString bin = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  const QLatin1String file(module.file);
  return {QDir(bin).filePath(file), QDir::cleanPath(bin + QStringLiteral("/../lib/vantrel/modules/") + file)};
}

QFunctionPointer moduleFunction(const ModuleName& module, const char* name, bool japanese, QString* why) {
  // Each module is tried once; a loaded one stays to the end of the program (GDAL's drivers
  // stay registered, a print dialog's plugins stay valid).
  Modules& m = modules();
  std::lock_guard lock(m.mutex);
  auto [it, fresh] = m.loaded.try_emplace(module.file);
  Loaded& l = it->second;
  if (fresh) {
    const auto test = m.testCandidates.find(module.file);
    l.candidates = test != m.testCandidates.end() ? test->second : moduleCandidates(module);
    l.lib = loadFirst(module, l.candidates, &l.errors);
  }
  return resolveIn(module, l.lib.get(), l.candidates, l.errors, name, japanese, why);
}

void setModuleCandidatesForTests(const ModuleName& module, const QStringList& candidates) {
  Modules& m = modules();
  std::lock_guard lock(m.mutex);
  // A library once loaded stays loaded (QLibrary does not unload at its end).
  m.loaded.erase(module.file);
  if (candidates.isEmpty()) m.testCandidates.erase(module.file);
  else m.testCandidates[module.file] = candidates;
}

QFunctionPointer moduleFunctionFrom(const ModuleName& module, const QStringList& candidates, const char* name,
                                    bool japanese, QString* why) {
  QStringList errors;
  const std::unique_ptr<QLibrary> lib = loadFirst(module, candidates, &errors);
  // The library stays loaded (QLibrary keeps a count per file): the function stays valid.
  return resolveIn(module, lib.get(), candidates, errors, name, japanese, why);
}

}  // namespace vantrel
