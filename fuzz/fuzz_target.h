#pragma once
// One entry function per reader. Built with VANTREL_FUZZ it is libFuzzer's
// LLVMFuzzerTestOneInput; in the test build the same function is registered by name, so
// fuzz_replay runs the seed corpora and the saved findings through it.
#include "maps/map_view.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace vantrel::fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);
bool registerTarget(const char* name, Entry entry);
Entry findTarget(const QString& name);

// Once per process: an offscreen QApplication and a private program folder.
void setUp();
// The private program folder (VANTREL_HOME).
QString home();
// Writes the input whole as `relative` under the program folder (folders made) and
// returns its path.
QString writeInput(const QString& relative, const QByteArray& bytes);
// The input as bytes, without a copy.
inline QByteArray bytesOf(const uint8_t* data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A geographic view of half scale over 139°E 35°N, for targets that draw what they read.
MapView geographicView();

// An input that stands for several files: its parts between "%%" marks, in order.
QList<QByteArray> splitInput(const QByteArray& bytes);

// The read-back property of a reader that has a writer: what was read, written and read
// again must be the same records. On a difference both are printed and the process aborts,
// so fuzzing stops on the input and its replay fails.
void requireSame(const char* target, const QString& what, const QStringList& first, const QStringList& again);
inline void requireSame(const char* target, const QString& what, const QString& first, const QString& again) {
  requireSame(target, what, QStringList{first}, QStringList{again});
}
// Removes a folder of the private program folder with everything in it (files written by an
// earlier input's save must not be read by the next).
void clearFolder(const QString& relative);

// Writes `bytes` as the file `path`, its folders made; the process stops where it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
// The entries under a folder, each by its path: a file as its bytes, a link as its target, a
// folder or other file as its kind.
using Files = std::map<QString, QByteArray>;
// Every entry under `root` that `counts` takes (all when not given).
Files snapshot(const QString& root, const std::function<bool(const QString&)>& counts = {});
// Unless `holds`: prints the target, what does not hold and the input, and aborts.
void require(const char* target, bool holds, const char* what, const QByteArray& input);

}  // namespace vantrel::fuzz

#ifdef VANTREL_FUZZ_REPLAY
#define VANTREL_FUZZ_TARGET(name)                                                              \
  static int fuzz_entry_##name(const uint8_t* data, size_t size);                             \
  [[maybe_unused]] static const bool fuzz_registered_##name =                                  \
      vantrel::fuzz::registerTarget(#name, fuzz_entry_##name);                                 \
  static int fuzz_entry_##name(const uint8_t* data, size_t size)
#else
#define VANTREL_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif
