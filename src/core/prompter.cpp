#include "core/prompter.h"

namespace vantrel {
namespace {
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
  asked.push_back({QStringLiteral("message"), text, title, buttons});
  if (!messageAnswers.empty()) {
    MsgAnswer a = messageAnswers.front();
    messageAnswers.pop_front();
    return a;
  }
  return (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) ? MsgAnswer::Yes : MsgAnswer::Ok;
}

namespace {
QString popFile(std::deque<QString>& q) {
  if (q.empty()) return {};
  QString s = q.front();
  q.pop_front();
  return s;
}
}  // namespace

QString ScriptedPrompter::openFile(const QString& title, const QString&, const QString&) {
  asked.push_back({QStringLiteral("openFile"), QString(), title, MsgButtons::Ok});
  return popFile(fileAnswers);
}

QString ScriptedPrompter::saveFile(const QString& title, const QString&, const QString&) {
  asked.push_back({QStringLiteral("saveFile"), QString(), title, MsgButtons::Ok});
  return popFile(fileAnswers);
}

QString ScriptedPrompter::chooseFolder(const QString& title, const QString&) {
  asked.push_back({QStringLiteral("chooseFolder"), QString(), title, MsgButtons::Ok});
  return popFile(fileAnswers);
}

std::optional<QColor> ScriptedPrompter::chooseColor(const QColor&) {
  asked.push_back({QStringLiteral("chooseColor"), QString(), QString(), MsgButtons::Ok});
  if (colorAnswers.empty()) return std::nullopt;
  auto c = colorAnswers.front();
  colorAnswers.pop_front();
  return c;
}

std::optional<QString> ScriptedPrompter::inputText(const QString& prompt, const QString& title, const QString&) {
  asked.push_back({QStringLiteral("inputText"), prompt, title, MsgButtons::Ok});
  if (textAnswers.empty()) return std::nullopt;
  // The text is taken out on its own: a copy of the whole optional made GCC's release
  // build see it as possibly uninitialised.
  const bool answered = textAnswers.front().has_value();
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

QString messageList(const QStringList& items) {
  constexpr int kListedMax = 15;
  QStringList shown = items.mid(0, kListedMax);
  if (items.size() > kListedMax) shown << QStringLiteral("... (全 %1 件)").arg(items.size());
  return shown.join(QLatin1Char('\n'));
}

}  // namespace vantrel
