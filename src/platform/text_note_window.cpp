#include "platform/text_note_window.h"


#include "core/cp932.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/screen_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

TextNoteWindow::TextNoteWindow(const QString& path, bool english, QWidget* above)
    // A dialog to the window system, so that it is a transient of the asking window and the
    // window manager keeps it above that one, also when it comes up later than the click
    // (after a failed opener) and would otherwise open below; a plain window is never one.
    : QWidget(above, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      path_(path),
      english_(english) {
  setObjectName(QStringLiteral("TextNoteWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  const QString name = QFileInfo(path).fileName();
  setWindowTitle(english ? QStringLiteral("Edit text - %1").arg(name) : QStringLiteral("テキストの編集 - %1").arg(name));
  Reason = new QLabel(english ? QStringLiteral("No program of the desktop opens text files, so the file is edited here:\n%1")
                                    .arg(QDir::toNativeSeparators(path))
                              : QStringLiteral("テキストファイルを開くプログラムがデスクトップにないため、ここで編集します:\n%1")
                                    .arg(QDir::toNativeSeparators(path)),
                        this);
  Reason->setWordWrap(true);
  Text1 = new QPlainTextEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  SaveButton = new QPushButton(english ? QStringLiteral("Save") : QStringLiteral("保存"), this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  CloseButton = new QPushButton(english ? QStringLiteral("Close") : QStringLiteral("閉じる"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SaveButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Reason);
  layout->addWidget(Text1, 1);
  layout->addLayout(buttons);
  resize(560, 420);

  // The file as it is on disk; a file that cannot be read is said and the window stays
  // empty, so nothing is written over it unasked.
  if (const auto lines = readLines(path)) {
    Text1->setPlainText(lines->join(QLatin1Char('\n')));
  } else {
    prompter().message(english ? QStringLiteral("The file could not be read:\n%1").arg(QDir::toNativeSeparators(path))
                               : QStringLiteral("ファイルを読み込めません:\n%1").arg(QDir::toNativeSeparators(path)),
                       QString(), MsgButtons::Ok, MsgIcon::Warning);
  }
  Text1->document()->setModified(false);
  connect(SaveButton, &QPushButton::clicked, this, [this] { save(); });
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
}

bool TextNoteWindow::save() {
  const QString text = Text1->toPlainText();
  // The memo stays code page 932 as the other system reads it: a character it cannot hold
  // is refused rather than written as "?".
  const QString unfit = cp932Unfit(text);
  if (!unfit.isEmpty()) {
    prompter().message(cp932Refusal(QFileInfo(path_).fileName(), unfit, english_), QString(), MsgButtons::Ok,
                       MsgIcon::Warning);
    return false;
  }
  QString error;
  if (!writeLines(path_, text.split(QLatin1Char('\n')), &error)) {
    prompter().message((english_ ? QStringLiteral("The file could not be saved: ") : QStringLiteral("保存できませんでした: ")) +
                           error,
                       QString(), MsgButtons::Ok, MsgIcon::Critical);
    return false;
  }
  Text1->document()->setModified(false);
  return true;
}

void TextNoteWindow::closeEvent(QCloseEvent* e) {
  if (Text1->document()->isModified()) {
    const MsgAnswer a = prompter().message(english_ ? QStringLiteral("The text was changed. Save it?")
                                                    : QStringLiteral("テキストが変更されています。保存しますか。"),
                                           QString(), MsgButtons::YesNoCancel, MsgIcon::Question);
    if (a == MsgAnswer::Cancel || (a == MsgAnswer::Yes && !save())) {
      e->ignore();
      return;
    }
  }
  e->accept();
}

TextNoteWindow* showTextNoteWindow(const QString& path, bool english, QWidget* above) {
  TextNoteWindow* w = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* t = qobject_cast<TextNoteWindow*>(top);
    if (t && t->path() == path) w = t;
  }
  if (!w) {
    QWidget* asker = above ? above->window() : nullptr;
    w = new TextNoteWindow(path, english, asker);
    if (asker && asker->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Wholly on the screen, its buttons in reach.
    fitToScreen(w, true);
  }
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

}  // namespace vantrel
