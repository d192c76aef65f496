#include "platform/text_opener.h"

#include "platform/opener.h"
#include "platform/prompter.h"
#include "platform/text_note_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>
#include <optional>

namespace vantrel {
namespace {

// An opener that ends later than this after its start was in use (an editor the user
// closed): how it ended is its own business.
constexpr qint64 kFailureWindowMs = 30000;

QString said(bool english, const QString& ja, const QString& en) { return english ? en : ja; }

// One line of output of a short query program; nothing when it fails.
std::optional<QString> query(const QString& program, const QStringList& args) {
  QProcess q;
  q.setProgram(program);
  q.setArguments(args);
  q.setStandardInputFile(QProcess::nullDevice());
  q.start();
  if (!q.waitForFinished(5000)) {
    q.kill();
    q.waitForFinished(1000);
    return std::nullopt;
  }
  if (q.exitStatus() != QProcess::NormalExit || q.exitCode() != 0) return std::nullopt;
  return QString::fromLocal8Bit(q.readAllStandardOutput()).trimmed();
}

// The desktop has a program for this file: xdg-mime names a launcher for its kind by name
// (as Qt and the file manager see it) and for the kind xdg-open itself asks for (an empty
// file is "inode/x-empty" there). Without one, xdg-open would try a browser or fail.
bool desktopHasProgram(const QString& xdgMime, const QString& path) {
  QStringList kinds{QMimeDatabase().mimeTypeForFile(path).name()};
  if (const auto t = query(xdgMime, {QStringLiteral("query"), QStringLiteral("filetype"), path}); t && !t->isEmpty()) {
    const QString kind = t->section(QLatin1Char(';'), 0, 0).trimmed();
    if (!kinds.contains(kind)) kinds << kind;
  }
  for (const QString& kind : kinds) {
    const auto d = query(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), kind});
    if (!d || d->isEmpty()) return false;
  }
  return true;
}

// $VISUAL, else $EDITOR, as a program and its arguments. `named` is what the user set (for a
// message when it cannot be run); `words` is empty when it names no program on the PATH.
struct UserEditor {
  QString variable, named;
  QStringList words;
};

std::optional<UserEditor> userEditor() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const QString value = qEnvironmentVariable(name);
    QStringList words = QProcess::splitCommand(value);
    if (words.isEmpty()) continue;
    UserEditor e{QLatin1Char('$') + QLatin1String(name), value.trimmed(), {}};
    const QString program = QStandardPaths::findExecutable(words.first());
    if (!program.isEmpty()) {
      words.first() = program;
      e.words = words;
    }
    return e;
  }
  return std::nullopt;
}

// One way of opening, ready to start.
struct Way {
  TextOpenedBy by = TextOpenedBy::OwnWindow;
  QString program;
  QStringList args;
  QString name;  // for messages: "xdg-open", "$EDITOR (vi) in x-terminal-emulator"
};

class Opening;

// The openers being watched. A QProcess ends its program when destroyed: an editor the user
// still has open must outlive this program, so a running one is never destroyed.
std::vector<Opening*>& watched() {
  static auto* list = new std::vector<Opening*>;
  return *list;
}

// Opening one file: the way tried now and what is left to try.
class Opening {
 public:
  // The window that asks, kept for the window of our own, which may come later from the event
  // loop (after a failed opener) when another window is active.
  Opening(QString path, bool english) : path_(std::move(path)), english_(english), asker_(QApplication::activeWindow()) {}

  // Starts the first way that starts; the window of our own always does.
  TextOpenedBy start() {
    for (;;) {
      const std::optional<Way> way = nextWay();
      if (!way) {
        showTextNoteWindow(path_, english_, asker_);
        tellIfFailed(ownWindowName());
        return TextOpenedBy::OwnWindow;
      }
      if (documentOpenHooked() && way->by == TextOpenedBy::Desktop) {
        if (openWithHook(QUrl::fromLocalFile(path_))) return TextOpenedBy::Desktop;
        continue;
      }
      if (launch(*way)) {
        tellIfFailed(way->name);
        return way->by;
      }
    }
  }

 private:
  QString ownWindowName() const {
    return said(english_, QStringLiteral("Vantrel のテキスト編集画面"), QStringLiteral("Vantrel's own text window"));
  }

  // The next way that can be tried, in order; a way the user asked for that cannot be
  // tried is remembered as a failure.
  std::optional<Way> nextWay() {
    while (step_ < 2) {
      const int step = step_++;
      if (step == 0) {
        if (documentOpenHooked()) return Way{TextOpenedBy::Desktop, {}, {}, QStringLiteral("xdg-open")};
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (xdgOpen.isEmpty() || xdgMime.isEmpty() || !desktopHasProgram(xdgMime, path_)) continue;
        return Way{TextOpenedBy::Desktop, xdgOpen, {path_}, QStringLiteral("xdg-open")};
      }
      const std::optional<UserEditor> editor = userEditor();
      if (!editor) continue;
      const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
      const QString editorName = QStringLiteral("%1 (%2)").arg(editor->variable, editor->named);
      if (editor->words.isEmpty()) {
        failed(editorName, said(english_, QStringLiteral("そのプログラムが見つかりません"),
                                QStringLiteral("no such program is installed")));
        continue;
      }
      if (terminal.isEmpty()) {
        failed(editorName, said(english_, QStringLiteral("実行する端末 (x-terminal-emulator) がありません"),
                                QStringLiteral("there is no terminal (x-terminal-emulator) to run it in")));
        continue;
      }
      return Way{TextOpenedBy::Editor, terminal, QStringList{QStringLiteral("-e")} + editor->words + QStringList{path_},
                 said(english_, QStringLiteral("%1 (端末 x-terminal-emulator の中)"), QStringLiteral("%1 in x-terminal-emulator"))
                     .arg(editorName)};
    }
    return std::nullopt;
  }

  void failed(const QString& what, const QString& why) {
    if (failure_.isEmpty()) failure_ = what + QStringLiteral(": ") + why;
  }

  // The message of a failed way, once the next one has started.
  void tellIfFailed(const QString& nowWith) {
    if (failure_.isEmpty()) return;
    const QString text = said(english_, QStringLiteral("メモを開けませんでした (%1)。\n代わりに %2 で開きます。\n%3"),
                              QStringLiteral("The memo could not be opened (%1).\nIt opens with %2 instead.\n%3"))
                             .arg(failure_, nowWith, path_);
    failure_.clear();
    prompter().message(text, QStringLiteral("Vantrel"), MsgButtons::Ok, MsgIcon::Warning);
  }

  // Starts the way's program, watched. False when it could not start at all.
  bool launch(const Way& way) {
    auto* p = new QProcess;
    p->setProgram(way.program);
    p->setArguments(way.args);
    p->setWorkingDirectory(QFileInfo(path_).absolutePath());
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    // What the opener says goes to a file, never a pipe: a program it starts may write on
    // after this program has ended.
    auto errors = std::make_shared<QTemporaryFile>();
    if (errors->open()) p->setStandardErrorFile(errors->fileName());
    else p->setStandardErrorFile(QProcess::nullDevice());
    p->start();
    if (!p->waitForStarted(10000)) {
      failed(way.name, said(english_, QStringLiteral("起動できません"), QStringLiteral("it did not start")));
      delete p;
      return false;
    }
    auto* self = new Opening(*this);
    self->running_ = p;
    self->failure_.clear();
    self->errors_ = errors;
    self->way_ = way;
    self->since_.start();
    watched().push_back(self);
    QObject::connect(p, &QProcess::finished, p, [self](int code, QProcess::ExitStatus status) { self->ended(code, status); });
    return true;
  }

  void ended(int code, QProcess::ExitStatus status) {
    std::erase(watched(), this);
    running_->deleteLater();
    const bool inUse = since_.elapsed() > kFailureWindowMs;
    if (!inUse && (status != QProcess::NormalExit || code != 0)) {
      QString why = status != QProcess::NormalExit
                        ? said(english_, QStringLiteral("異常終了しました"), QStringLiteral("it stopped abnormally"))
                        : said(english_, QStringLiteral("終了コード %1"), QStringLiteral("it ended with status %1")).arg(code);
      if (const QString line = lastLine(); !line.isEmpty()) why += QStringLiteral(": ") + line;
      failed(way_.name, why);
      start();
    }
    delete this;
  }

  // The last line the opener wrote on its error output.
  QString lastLine() const {
    if (!errors_) return {};
    QFile f(errors_->fileName());
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() > 4096) f.seek(f.size() - 4096);
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
  }

  QString path_;
  bool english_;
  QPointer<QWidget> asker_;
  int step_ = 0;
  QString failure_;
  QProcess* running_ = nullptr;
  std::shared_ptr<QTemporaryFile> errors_;
  Way way_;
  QElapsedTimer since_;
};

}  // namespace

bool isTextDocument(const QString& path) {
  const QFileInfo fi(path);
  return fi.isFile() && fi.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0 && !isProgramFile(path);
}

TextOpenedBy openTextFile(const QString& path, bool english) {
  return Opening(QFileInfo(path).absoluteFilePath(), english).start();
}

}  // namespace vantrel
