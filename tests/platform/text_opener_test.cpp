// A memo is opened somewhere, always: the desktop's opener when it has a program for text,
// else $VISUAL/$EDITOR in the desktop's terminal, else our own editor window. The desktop
// tools, the terminal and the editors are stand-in scripts on a PATH of their own that
// write down how they were called.
#include "core/cp932.h"
#include "core/textfile.h"
#include "platform/opener.h"
#include "platform/shell_file.h"
#include "platform/text_note_window.h"
#include "platform/text_opener.h"
#include "support/test_env.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace vantrel;
using vantrel::test::TempHome;

namespace {

// An environment variable set (or unset) for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const std::optional<QByteArray>& value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    old_ = qgetenv(name);
    if (value) qputenv(name, *value);
    else qunsetenv(name);
  }
  ~EnvVar() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

void closeNoteWindows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TextNoteWindow*>(w)) delete w;
}

QList<TextNoteWindow*> noteWindows() {
  QList<TextNoteWindow*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<TextNoteWindow*>(w); t && t->isVisible()) out << t;
  return out;
}

class TextOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = home.file("bin");
    QDir().mkpath(bin);
    log = home.file("calls.log");
    memo = home.file("memo 1.txt");
    writeLines(memo, {QStringLiteral("露頭メモ"), QStringLiteral("second line")});
  }
  void TearDown() override { closeNoteWindows(); }

  // A stand-in program: writes its name and arguments, one per line, to the call log, prints
  // `output`, says `complaint` on its error output and ends with `status`.
  void standIn(const QString& name, const QString& output = QString(), int status = 0,
               const QString& complaint = QString()) {
    const QString path = bin + "/" + name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\n{ printf '%s' '%1'; for a in \"$@\"; do printf '|%s' \"$a\"; done; printf '\\n'; } >> '%2'\n"
                           "printf '%s\\n' '%3'\n"
                           "[ -n '%5' ] && printf '%s\\n' '%5' >&2\n"
                           "exit %4\n")
                .arg(name, log, output, QString::number(status), complaint)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // The calls of the stand-ins so far, once the detached one that opens `awaited` has
  // written its call ("" when none was started: every start is made before openTextFile
  // returns, and its result says which way was taken).
  QStringList calls(const QString& awaited) {
    auto read = [&] { return readText(log).value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    if (!awaited.isEmpty()) test::waitUntil([&] { return read().contains(awaited); }, test::Work::Process);
    return read();
  }

  TempHome home;
  QString bin, log, memo;
};

TEST_F(TextOpener, TakesTheFirstWayThatWorks) {
  struct Case {
    const char* name;
    QStringList tools;       // stand-ins on the PATH
    QString desktopDefault;  // what xdg-mime names for text ("" for none)
    std::optional<QByteArray> visual, editor;
    TextOpenedBy route;
    QString launched;  // the call that opens the memo ("" for none)
  };
  const QString b = home.file("bin");
  const QString m = home.file("memo 1.txt");
  const QStringList all = {"xdg-open", "xdg-mime", "x-terminal-emulator", "ed", "vis"};
  const std::vector<Case> cases = {
      {"the desktop has a text program", all, "org.example.Text.desktop", std::nullopt, QByteArray("ed"),
       TextOpenedBy::Desktop, "xdg-open|" + m},
      {"no text program: $EDITOR in the terminal", all, "", std::nullopt, QByteArray("ed"), TextOpenedBy::Editor,
       "x-terminal-emulator|-e|" + b + "/ed|" + m},
      {"$VISUAL before $EDITOR, its words kept", all, "", QByteArray("vis --wait"), QByteArray("ed"),
       TextOpenedBy::Editor, "x-terminal-emulator|-e|" + b + "/vis|--wait|" + m},
      {"no xdg-utils at all", {"x-terminal-emulator", "ed"}, "", std::nullopt, QByteArray("ed"), TextOpenedBy::Editor,
       "x-terminal-emulator|-e|" + b + "/ed|" + m},
      {"xdg-mime without xdg-open", {"xdg-mime", "x-terminal-emulator", "ed"}, "org.example.Text.desktop",
       std::nullopt, QByteArray("ed"), TextOpenedBy::Editor, "x-terminal-emulator|-e|" + b + "/ed|" + m},
      {"no program, no editor: our window", all, "", std::nullopt, std::nullopt, TextOpenedBy::OwnWindow, ""},
      {"an editor that is not there", all, "", QByteArray("   "), QByteArray("no-such-editor"), TextOpenedBy::OwnWindow,
       ""},
      {"an editor but no terminal", {"xdg-open", "xdg-mime", "ed"}, "", std::nullopt, QByteArray("ed"),
       TextOpenedBy::OwnWindow, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(bin).removeRecursively();
    QDir().mkpath(bin);
    QFile::remove(log);
    for (const QString& t : c.tools) standIn(t, t == "xdg-mime" ? c.desktopDefault : QString());
    EnvVar path("PATH", bin.toLocal8Bit());
    EnvVar visual("VISUAL", c.visual);
    EnvVar editor("EDITOR", c.editor);
    EXPECT_EQ(openTextFile(memo, false), c.route);
    QStringList got = calls(c.launched);
    got.removeIf([](const QString& l) { return l.startsWith("xdg-mime|"); });
    EXPECT_EQ(got, c.launched.isEmpty() ? QStringList() : QStringList{c.launched});
    EXPECT_EQ(noteWindows().size(), c.route == TextOpenedBy::OwnWindow ? 1 : 0);
    closeNoteWindows();
  }
}

// A way that fails is followed by the next one, and the user is told what failed and where
// the memo opens instead: xdg-open that finds nothing that works (an empty memo on a bare
// desktop, a terminal editor's launcher started without a terminal), a terminal that cannot
// open, an editor that is named but cannot be run.
TEST_F(TextOpener, AFailingWayGivesWayToTheNextAndSaysSo) {
  struct Case {
    const char* name;
    int xdgOpenStatus;  // -1: no xdg-open
    int terminalStatus;  // -1: no terminal
    std::optional<QByteArray> editor;
    bool english;
    QString finalCall;  // the call that opens the memo at last ("" for our window)
    QStringList told;   // what the messages say, in order
  };
  const QString b = home.file("bin");
  const QString m = home.file("memo 1.txt");
  const std::vector<Case> cases = {
      {"xdg-open fails: $EDITOR in the terminal", 3, 0, QByteArray("ed"), true, "x-terminal-emulator|-e|" + b + "/ed|" + m,
       {"xdg-open", "status 3", "no method available", "$EDITOR (ed) in x-terminal-emulator"}},
      {"xdg-open and the terminal fail: our window", 4, 1, QByteArray("ed"), true, "",
       {"xdg-open", "status 4", "$EDITOR (ed) in x-terminal-emulator", "status 1", "Vantrel's own text window"}},
      {"xdg-open fails, no editor set: our window", 2, 0, std::nullopt, false, "",
       {"xdg-open", QStringLiteral("終了コード 2"), QStringLiteral("Vantrel のテキスト編集画面")}},
      {"an editor that is not installed", -1, 0, QByteArray("no-such-editor -w"), true, "",
       {"$EDITOR (no-such-editor -w)", "no such program", "Vantrel's own text window"}},
      {"an editor but no terminal", -1, -1, QByteArray("ed"), true, "",
       {"$EDITOR (ed)", "no terminal", "Vantrel's own text window"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(bin).removeRecursively();
    QDir().mkpath(bin);
    QFile::remove(log);
    home.prompter.asked.clear();
    if (c.xdgOpenStatus >= 0) {
      standIn("xdg-open", QString(), c.xdgOpenStatus, "xdg-open: no method available for opening 'memo'");
      standIn("xdg-mime", "org.example.Text.desktop");
    }
    if (c.terminalStatus >= 0) standIn("x-terminal-emulator", QString(), c.terminalStatus, "cannot open display");
    standIn("ed");
    EnvVar path("PATH", bin.toLocal8Bit());
    EnvVar visual("VISUAL", std::nullopt);
    EnvVar editor("EDITOR", c.editor);
    openTextFile(memo, c.english);
    // Done when the memo is open for good: in our window, or by the last way's call once
    // every earlier failure has been told.
    const auto settled = [&] {
      if (c.finalCall.isEmpty()) return noteWindows().size() == 1;
      return calls(QString()).contains(c.finalCall) && home.prompter.messages().size() >= 1;
    };
    ASSERT_TRUE(test::waitUntil(settled, test::Work::Process)) << calls(QString()).join("\n").toStdString();
    const QString told = home.prompter.messages().join("\n");
    int from = 0;
    for (const QString& part : c.told) {
      const int at = told.indexOf(part, from);
      EXPECT_GE(at, 0) << "'" << part.toStdString() << "' not told (in order) in:\n" << told.toStdString();
      if (at >= 0) from = at + 1;
    }
    EXPECT_TRUE(told.contains(m)) << told.toStdString();
    EXPECT_EQ(noteWindows().size(), c.finalCall.isEmpty() ? 1 : 0);
    closeNoteWindows();
  }
}

TEST_F(TextOpener, AsksTheDesktopAboutTheFilesOwnKind) {
  standIn("xdg-open");
  standIn("xdg-mime", "org.example.Text.desktop");
  EnvVar path("PATH", bin.toLocal8Bit());
  EXPECT_EQ(openTextFile(memo, true), TextOpenedBy::Desktop);
  const QStringList got = calls("xdg-open|" + memo);
  EXPECT_TRUE(got.contains("xdg-mime|query|default|text/plain")) << got.join("\n").toStdString();
}

TEST_F(TextOpener, OnlyExistingTxtFilesThatAreNoProgramsAreTextDocuments) {
  writeLines(home.file("run.txt"), {"#!/bin/sh"});
  QFile::setPermissions(home.file("run.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  writeLines(home.file("MEMO2.TXT"), {"x"});
  writeLines(home.file("sheet.csv"), {"x"});
  QDir().mkpath(home.file("folder.txt"));
  EXPECT_TRUE(isTextDocument(memo));
  EXPECT_TRUE(isTextDocument(home.file("MEMO2.TXT")));
  EXPECT_FALSE(isTextDocument(home.file("run.txt")));
  EXPECT_FALSE(isTextDocument(home.file("sheet.csv")));
  EXPECT_FALSE(isTextDocument(home.file("missing.txt")));
  EXPECT_FALSE(isTextDocument(home.file("folder.txt")));
}

// The memo of a fresh Debian desktop: no program for text, no editor set. It used to end in
// "関連付けが指定されていません。"; now our window opens it.
TEST_F(TextOpener, AMemoWithNoProgramOpensInOurWindow) {
  setDocumentOpenHook([](const QUrl&) { return false; });
  EnvVar path("PATH", bin.toLocal8Bit());
  EnvVar visual("VISUAL", std::nullopt);
  EnvVar editor("EDITOR", std::nullopt);
  EXPECT_EQ(Shell_file(memo, false), std::nullopt);
  setDocumentOpenHook(nullptr);
  ASSERT_EQ(noteWindows().size(), 1);
  EXPECT_EQ(noteWindows().first()->Text1->toPlainText(), QStringLiteral("露頭メモ\nsecond line"));
  EXPECT_TRUE(home.prompter.messages().isEmpty()) << home.prompter.messages().join("\n").toStdString();
}

class NoteWindow : public TextOpener {
 protected:
  TextNoteWindow* open(bool english = false) {
    TextNoteWindow* w = showTextNoteWindow(memo, english);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    return w;
  }
  // Keys as the window system delivers them: to the window, then to the focused text.
  static void type(TextNoteWindow* w, const QString& text) {
    for (const char32_t ch : text.toUcs4())
      QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key_unknown, QString::fromUcs4(&ch, 1), Qt::NoModifier);
  }
  static void pressKey(TextNoteWindow* w, Qt::Key key) { QTest::keyClick(w->windowHandle(), key); }
  static void click(TextNoteWindow* w, QWidget* control) {
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, control->mapTo(w, control->rect().center()));
  }
};

TEST_F(NoteWindow, TypedTextIsSavedAsCodePage932WithCrLf) {
  TextNoteWindow* w = open();
  EXPECT_TRUE(w->windowTitle().contains("memo 1.txt"));
  click(w, w->Text1);
  pressKey(w, Qt::Key_End);
  QTest::keyClick(w->windowHandle(), Qt::Key_End, Qt::ControlModifier);
  pressKey(w, Qt::Key_Return);
  type(w, QStringLiteral("走向 N30E"));
  click(w, w->SaveButton);
  EXPECT_EQ(test::fileBytes(memo), toCp932(QStringLiteral("露頭メモ\r\nsecond line\r\n走向 N30E\r\n")));
  EXPECT_TRUE(home.prompter.messages().isEmpty());
  click(w, w->CloseButton);
  EXPECT_TRUE(noteWindows().isEmpty()) << "a saved text closes without a question";
  EXPECT_TRUE(home.prompter.asked.empty());
}

TEST_F(NoteWindow, ACharacterTheFileCannotHoldIsRefusedAndTheFileKept) {
  const QByteArray before = test::fileBytes(memo);
  TextNoteWindow* w = open(true);
  click(w, w->Text1);
  type(w, QStringLiteral("𠮷"));
  click(w, w->SaveButton);
  EXPECT_EQ(test::fileBytes(memo), before);
  ASSERT_EQ(home.prompter.messages().size(), 1);
  EXPECT_TRUE(home.prompter.messages().first().contains(QStringLiteral("𠮷")));
}

TEST_F(NoteWindow, ClosingChangedTextAsks) {
  const QByteArray before = test::fileBytes(memo);
  struct Case {
    MsgAnswer answer;
    bool stillOpen;
    bool written;
  };
  for (const Case& c : {Case{MsgAnswer::Cancel, true, false}, Case{MsgAnswer::No, false, false},
                        Case{MsgAnswer::Yes, false, true}}) {
    test::writeFileBytes(memo, before);
    TextNoteWindow* w = open();
    click(w, w->Text1);
    type(w, QStringLiteral("x"));
    home.prompter.messageAnswers.push_back(c.answer);
    click(w, w->CloseButton);
    EXPECT_EQ(noteWindows().size(), c.stillOpen ? 1 : 0);
    EXPECT_EQ(test::fileBytes(memo) != before, c.written);
    EXPECT_EQ(home.prompter.asked.size(), 1u);
    home.prompter.asked.clear();
    closeNoteWindows();
  }
}

TEST_F(NoteWindow, OneWindowPerFile) {
  TextNoteWindow* first = open();
  TextNoteWindow* again = open();
  EXPECT_EQ(first, again);
  EXPECT_EQ(noteWindows().size(), 1);
}

}  // namespace
