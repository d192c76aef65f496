#include "maps/sheet_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vantrel {

bool samePlace(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  const QString ca = QFileInfo(a).canonicalFilePath();
  const QString cb = QFileInfo(b).canonicalFilePath();
  return !ca.isEmpty() && ca == cb;
}

bool copyFileReplacing(const QString& source, const QString& target, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (samePlace(source, target)) return fail(QStringLiteral("the source and the target are the same file"));
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return fail(in.errorString());
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) return fail(out.errorString());
  QByteArray chunk;
  while (!in.atEnd()) {
    chunk = in.read(1 << 20);
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
      out.cancelWriting();
      return fail(in.errorString());
    }
    if (out.write(chunk) != chunk.size()) {
      const QString why = out.errorString();
      out.cancelWriting();
      return fail(why);
    }
  }
  if (!out.flush()) {  // commit alone can miss a full disk while bytes are still buffered
    const QString why = out.errorString();
    out.cancelWriting();
    return fail(why);
  }
  if (!out.commit()) return fail(out.errorString());
  return true;
}

}  // namespace vantrel
