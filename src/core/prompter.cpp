/*
 * Chooses the prompter every caller gets, and supplies a scripted one for tests along with helpers
 * for save-dialog extensions and long message lists. An installed prompter takes precedence over
 * the default. When neither is set, a silent scripted instance with empty queues stands in. Each
 * ScriptedPrompter call appends to `asked` before taking the front of its queue, so tests fill the
 * queues in the order the questions will come.
 */
#include "core/prompter.h"

#include <algorithm>

namespace vantrel {
namespace {
// Neither pointer is owned; each must outlive its installation or be reset to nullptr.
Prompter* g_installed = nullptr;
Prompter* g_default = nullptr;
}  // namespace

Prompter& prompter() {
  static ScriptedPrompter silent;  // no queue: first button, dialogs cancelled
  if (g_installed) return *g_installed;
  return g_default ? *g_default : silent;
}

void setPrompter(Prompter* p) { g_installed = p; }
void setDefaultPrompter(Prompter* p) { g_default = p; }

MsgAnswer ScriptedPrompter::message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon) {
  asked.push_back({QStringLiteral("message"), text, title, buttons, QString()});
  if (!messageAnswers.empty()) {
    MsgAnswer a = messageAnswers.front();
    messageAnswers.pop_front();
    return a;
  }
  // With an empty queue the answer is Yes for a yes/no question and Ok otherwise, OkCancel
  // included.
  return (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) ? MsgAnswer::Yes : MsgAnswer::Ok;
}

namespace {
QString popFile(std::deque<QString>& q) {
  // An empty answer is what a cancelled file dialog returns.
  if (q.empty()) return {};
  QString s = q.front();
  q.pop_front();
  return s;
}
}  // namespace

QString ScriptedPrompter::openFile(const QString& title, const QString& folder, const QString&) {
  asked.push_back({QStringLiteral("openFile"), QString(), title, MsgButtons::Ok, folder});
  return popFile(fileAnswers);
}

// The scripted answer is what the user typed: it gets the extension as the real dialog's.
QString ScriptedPrompter::saveFile(const QString& title, const QString& folder, const QString& filter) {
  asked.push_back({QStringLiteral("saveFile"), QString(), title, MsgButtons::Ok, folder});
  return withFilterExtension(popFile(fileAnswers), filter);
}

QString ScriptedPrompter::chooseFolder(const QString& title, const QString& folder) {
  asked.push_back({QStringLiteral("chooseFolder"), QString(), title, MsgButtons::Ok, folder});
  return popFile(fileAnswers);
}

std::optional<QColor> ScriptedPrompter::chooseColor(const QColor&) {
  asked.push_back({QStringLiteral("chooseColor"), QString(), QString(), MsgButtons::Ok, QString()});
  // A queued nullopt scripts a cancel, the same as an empty queue.
  if (colorAnswers.empty()) return std::nullopt;
  auto c = colorAnswers.front();
  colorAnswers.pop_front();
  return c;
}

std::optional<QString> ScriptedPrompter::inputText(const QString& prompt, const QString& title, const QString&) {
  asked.push_back({QStringLiteral("inputText"), prompt, title, MsgButtons::Ok, QString()});
  if (textAnswers.empty()) return std::nullopt;
  // The text is taken out on its own: a copy of the whole optional made GCC's release
  // build see it as possibly uninitialised.
  const bool answered = textAnswers.front().has_value();
  // The front entry is popped whether it holds text or a scripted cancel.
  QString text = answered ? std::move(*textAnswers.front()) : QString();
  textAnswers.pop_front();
  if (!answered) return std::nullopt;
  return text;
}

QStringList ScriptedPrompter::messages() const {
  QStringList out;
  for (const auto& a : asked)
    if (a.kind == QLatin1String("message")) out.append(a.text);
  return out;
}

QString filterExtension(const QString& filter) {
  const QString first = filter.section(QStringLiteral(";;"), 0, 0);
  const qsizetype open = first.lastIndexOf(QLatin1Char('('));
  const qsizetype close = first.lastIndexOf(QLatin1Char(')'));
  // Takes the last parenthesised group of the first filter; a filter without one, such as "*.txt",
  // is read whole.
  const QString patterns = open >= 0 && close > open ? first.mid(open + 1, close - open - 1) : first;
  const QString pattern = patterns.simplified().section(QLatin1Char(' '), 0, 0);
  // "*." and patterns not starting with "*." give no extension; "*.CSV" gives ".CSV".
  if (!pattern.startsWith(QLatin1String("*.")) || pattern.size() < 3) return QString();
  const QString ext = pattern.mid(1);
  // "*.*" or "*.t?t" names no one extension.
  if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')) || ext.contains(QLatin1Char('['))) return QString();
  return ext;
}

QString withFilterExtension(const QString& path, const QString& filter) {
  if (path.isEmpty()) return path;
  const QString ext = filterExtension(filter);
  if (ext.isEmpty()) return path;
  // The file name starts after the last separator of either kind; with none, the index is -1 and
  // the whole path is the name. "a.b/track" has no dot in its name, so with "(*.NME)" it becomes
  // "a.b/track.NME".
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  const QString name = path.mid(slash + 1);
  // A name that ends in a folder separator is no file name; any dot counts as an extension
  // typed, as in Qt's own dialog.
  if (name.isEmpty() || name.contains(QLatin1Char('.'))) return path;
  return path + ext;
}

QString messageList(const QStringList& items, bool english) {
  constexpr int kListedMax = 15;
  QStringList shown = items.mid(0, kListedMax);
  // 30 items give 15 names and a 16th line "... (30 in all)"; 15 or fewer give just the names.
  if (items.size() > kListedMax)
    shown << (english ? QStringLiteral("... (%1 in all)") : QStringLiteral("... (全 %1 件)")).arg(items.size());
  return shown.join(QLatin1Char('\n'));
}

}  // namespace vantrel
