/*
 * Recognises two spellings of one path by their canonical paths, and copies a file through
 * saveWhole, given a writer that streams the source in 1 MiB chunks and reports the first read or
 * write fault.
 */
#include "maps/sheet_files.h"
#include "core/textfile.h"

#include <QFile>
#include <QFileInfo>

namespace vantrel {

bool samePlace(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  const QString ca = QFileInfo(a).canonicalFilePath();
  const QString cb = QFileInfo(b).canonicalFilePath();
  // canonicalFilePath is empty for a path that does not exist, so two missing paths never count as
  // the same.
  return !ca.isEmpty() && ca == cb;
}

bool copyFileReplacing(const QString& source, const QString& target, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (samePlace(source, target)) return fail(QStringLiteral("the source and the target are the same file"));
  // A FIFO would hold the copy until a writer came, a device would fill the disk.
  if (const FileRead kind = readFileHead(source, 0); !kind.ok()) return fail(readFaultText(kind, source, true));
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return fail(in.errorString());
  return saveWhole(
      target,
      [&in](QIODevice& out, QString* why) {
        QByteArray chunk;
        while (!in.atEnd()) {
          chunk = in.read(1 << 20);
          // An empty chunk with no error only means the end was reached; one with an error stops
          // the copy.
          if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *why = in.errorString();
            return false;
          }
          if (out.write(chunk) != chunk.size()) {
            *why = out.errorString();
            return false;
          }
        }
        return true;
      },
      error);
}

}  // namespace vantrel
