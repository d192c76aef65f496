#include "platform/prompter.h"
#include "platform/new_folder_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace vantrel {

namespace {

bool staysOnTop(const QWidget* w) { return w && w->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

bool ordinaryWindow(const QWidget* w) {
  const Qt::WindowType t = w->windowType();
  return w->isVisible() && t != Qt::Popup && t != Qt::ToolTip && t != Qt::SplashScreen && t != Qt::Desktop;
}

}  // namespace

QWidget* QtPrompter::askingWindow() const {
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (lastParent_ && lastParent_->isVisible()) return lastParent_->window();
  QWidget* any = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!ordinaryWindow(w)) continue;
    if (staysOnTop(w)) return w;
    if (!any) any = w;
  }
  return any;
}

void QtPrompter::placeAbove(QWidget* dialog, QWidget* parent) {
  bool onTop = staysOnTop(parent);
  for (QWidget* w : QApplication::topLevelWidgets())
    onTop = onTop || (w != dialog && ordinaryWindow(w) && staysOnTop(w));
  if (onTop) dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

QWidget* QtPrompter::parentForNext() {
  QWidget* parent = askingWindow();
  lastParent_ = parent;
  return parent;
}

FittedMessage fitMessage(const QString& text, const QFontMetrics& metrics, const QSize& room) {
  FittedMessage out;
  // A run without a blank (a path, an address) may break after a separator, else anywhere,
  // so that it wraps within the box instead of widening it beyond the screen.
  const QChar breakHere(0x200B);
  const int width = std::max(room.width(), 1);
  QString shown;
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isSpace()) runStart = i + 1;
    shown += c;
    const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(',');
    const QString run = text.mid(runStart, i + 1 - runStart);
    if (separator || metrics.horizontalAdvance(run) > width * 3 / 4) {
      if (i + 1 < text.size() && !text.at(i + 1).isSpace()) shown += breakHere;
      runStart = i + 1;
    }
  }
  auto height = [&](const QString& t) {
    return metrics.boundingRect(QRect(0, 0, width, 1 << 24), Qt::TextWordWrap, t).height();
  };
  if (height(shown) <= room.height()) {
    out.shown = shown;
    return out;
  }
  // Taller than the screen: the first lines (through a line that ends with a colon, which
  // introduces a list, else the first line) above the rest as a scrolling list.
  const QStringList lines = text.split(QLatin1Char('\n'));
  qsizetype headLines = 1;
  for (qsizetype i = 0; i < std::min<qsizetype>(lines.size() - 1, 5); ++i)
    if (lines[i].endsWith(QLatin1Char(':')) || lines[i].endsWith(QChar(0xFF1A))) {
      headLines = i + 1;
      break;
    }
  out.details = lines.mid(headLines).join(QLatin1Char('\n'));
  // The head as shown (with its break opportunities): `shown` up to its headLines-th line end.
  qsizetype end = 0;
  for (qsizetype n = 0; n < headLines; ++n) {
    const qsizetype at = shown.indexOf(QLatin1Char('\n'), end);
    end = (at < 0 ? shown.size() : at) + 1;
  }
  const QString head = shown.left(end - 1);
  const int headRoom = room.height() / 2;
  if (height(head) <= headRoom) {
    out.shown = head;
    return out;
  }
  // A head taller than half the room (one endless line): as much of it as fits, and the
  // whole text in the list.
  const QString more = QStringLiteral("\n…");
  qsizetype lo = 0, hi = head.size();
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    if (height(head.left(mid) + more) <= headRoom) lo = mid;
    else hi = mid - 1;
  }
  out.shown = head.left(lo) + more;
  out.details = text;
  return out;
}

namespace {

std::function<bool()>& japaneseButtons() {
  static std::function<bool()> f;
  return f;
}

}  // namespace

void setJapaneseButtons(std::function<bool()> japanese) { japaneseButtons() = std::move(japanese); }

QString buttonCaption(QMessageBox::StandardButton button, bool japanese) {
  switch (button) {
    case QMessageBox::Yes: return japanese ? QStringLiteral("はい") : QStringLiteral("Yes");
    case QMessageBox::No: return japanese ? QStringLiteral("いいえ") : QStringLiteral("No");
    case QMessageBox::Cancel: return japanese ? QStringLiteral("キャンセル") : QStringLiteral("Cancel");
    default: return QStringLiteral("OK");
  }
}

namespace {

// The room a message box's text has on the screen of `parent`: the box's own text width
// (half the screen, at most 500 pixels, as the box wraps its text) and the screen's height
// less the title bar, margins, details button and the buttons.
QSize messageRoom(const QWidget* parent) {
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  return {std::min(available.width() / 2, 500) - 20, available.height() - 260};
}

}  // namespace

MsgAnswer QtPrompter::message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) {
  QMessageBox box(parentForNext());
  placeAbove(&box, box.parentWidget());
  const FittedMessage fitted = fitMessage(text, box.fontMetrics(), messageRoom(box.parentWidget()));
  box.setText(fitted.shown);
  if (!fitted.details.isEmpty()) box.setDetailedText(fitted.details);
  box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
  switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // The buttons speak the program's language, as the texts that name them do.
  const bool japanese = japaneseButtons() && japaneseButtons()();
  // A list too long for the screen is shown open, scrolling, within the box.
  if (!fitted.details.isEmpty())
    for (QAbstractButton* b : box.buttons()) {
      if (box.buttonRole(b) != QMessageBox::ActionRole) continue;
      // Qt names the details button in English each time it is pressed.
      if (japanese)
        QObject::connect(b, &QAbstractButton::clicked, b, [b] {
          b->setText(b->text().startsWith(QLatin1String("Show")) ? QStringLiteral("詳細を表示") : QStringLiteral("詳細を隠す"));
        });
      b->click();
    }
  for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No})
    if (QAbstractButton* button = box.button(b)) button->setText(buttonCaption(b, japanese));
  switch (box.exec()) {
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return MsgAnswer::Ok;
  }
}

QString dialogStartFolder(const QString& folder) { return folder.isEmpty() ? QDir::homePath() : folder; }

void prepareFileDialog(QFileDialog& dialog, QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (accept != QFileDialog::AcceptSave) return;
  // A name typed without an extension gets the chosen filter's, before the dialog asks
  // whether to replace a file of that name.
  auto takeSuffix = [&dialog](const QString& nameFilter) {
    dialog.setDefaultSuffix(filterExtension(nameFilter).mid(1));
  };
  takeSuffix(dialog.selectedNameFilter());
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, takeSuffix);
}

namespace {

// A file dialog of Qt's own (a native one would not take the stacking hint).
QString runFileDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                      QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
  QFileDialog dialog(parent, title, folder, filter);
  prepareFileDialog(dialog, accept, mode);
  QtPrompter::placeAbove(&dialog, parent);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  const QString chosen = dialog.selectedFiles().first();
  return accept == QFileDialog::AcceptSave ? withFilterExtension(chosen, dialog.selectedNameFilter()) : chosen;
}

// A folder dialog that also takes the name of a folder not made yet, in a folder that
// exists (Qt's own says "Directory not found" to it).
class NewFolderDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  void accept() override {
    if (newNameTyped()) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
  // Qt's own greys Choose while the name box holds a folder that is not there: a new name in
  // a folder that is there is chosen with it too, as with Enter. Set after the dialog's own
  // handling of each change of the name box, which runs first.
  void chooseNewNames() {
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !buttons) return;
    connect(name, &QLineEdit::textChanged, this, [this, buttons] {
      if (QPushButton* choose = buttons->button(QDialogButtonBox::Open); choose && newNameTyped()) choose->setEnabled(true);
    });
  }

 private:
  bool newNameTyped() const {
    const QStringList typed = selectedFiles();
    if (typed.size() != 1) return false;
    const QFileInfo f(typed.first());
    return !f.exists() && !f.fileName().isEmpty() && f.dir().exists();
  }
};

}  // namespace

QString QtPrompter::openFile(const QString& title, const QString& folder, const QString& filter) {
  return runFileDialog(parentForNext(), title, dialogStartFolder(folder), filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString QtPrompter::saveFile(const QString& title, const QString& folder, const QString& filter) {
  return runFileDialog(parentForNext(), title, dialogStartFolder(folder), filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString QtPrompter::chooseFolder(const QString& title, const QString& folder) {
  return runFileDialog(parentForNext(), title, dialogStartFolder(folder), QString(), QFileDialog::AcceptOpen, QFileDialog::Directory);
}

QString chooseNewFolder(const QString& title, const QString& folder) {
  auto* real = dynamic_cast<QtPrompter*>(&prompter());
  if (!real) return prompter().chooseFolder(title, folder);
  QWidget* parent = real->askingWindow();
  NewFolderDialog dialog(parent, title, dialogStartFolder(folder));
  prepareFileDialog(dialog, QFileDialog::AcceptOpen, QFileDialog::Directory);
  dialog.chooseNewNames();
  QtPrompter::placeAbove(&dialog, parent);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

std::optional<QColor> QtPrompter::chooseColor(const QColor& initial) {
  QColorDialog dialog(initial, parentForNext());
  placeAbove(&dialog, dialog.parentWidget());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QColor c = dialog.selectedColor();
  if (!c.isValid()) return std::nullopt;
  return c;
}

std::optional<QString> QtPrompter::inputText(const QString& prompt, const QString& title, const QString& initial) {
  QInputDialog dialog(parentForNext());
  placeAbove(&dialog, dialog.parentWidget());
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setTextValue(initial);
  dialog.setInputMode(QInputDialog::TextInput);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

}  // namespace vantrel
