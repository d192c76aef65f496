/*
 * Decides what a link does with a path: a .txt memo goes to the text opener and never yields a
 * caption, while any other path goes to openDocument, whose refusal becomes the link label's
 * caption through shellFileCaption.
 */
#include "platform/shell_file.h"

#include "platform/opener.h"
#include "platform/text_opener.h"

namespace vantrel {

std::optional<QString> Shell_file(const QString& path, bool english) {
  // A memo is always opened somewhere: the desktop, the user's editor or our own window.
  if (isTextDocument(path)) {
    openTextFile(path, english);
    return std::nullopt;
  }
  // Only paths that are not text documents reach the opener; OpenRefusal::None means it opened.
  const OpenRefusal r = openDocument(path);
  if (r == OpenRefusal::None) return std::nullopt;
  return shellFileCaption(r, english);
}

QString shellFileCaption(OpenRefusal r, bool english) {
  switch (r) {
    case OpenRefusal::None: return QString();
    case OpenRefusal::Empty:
    case OpenRefusal::Missing: return QStringLiteral("ファイルが見つかりません。");
    case OpenRefusal::Failed: return QStringLiteral("関連付けが指定されていません。");
    case OpenRefusal::Program:
      return english ? QStringLiteral("Programs and launcher files are not started from a link.")
                     : QStringLiteral("プログラムや起動ファイルはリンクから開けません。");
    case OpenRefusal::BadScheme:
      return english ? QStringLiteral("Only files and http or https addresses can be opened.")
                     : QStringLiteral("ファイルと http・https のアドレスだけを開けます。");
  }
  // Reached only by a value that matches none of the cases above, such as one cast from an
  // out-of-range integer.
  return QStringLiteral("ファイルを開けません。");
}

}  // namespace vantrel
