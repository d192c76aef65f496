#include "platform/prompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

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

MsgAnswer QtPrompter::message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) {
  QMessageBox box(parentForNext());
  placeAbove(&box, box.parentWidget());
  box.setText(text);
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
  switch (box.exec()) {
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return MsgAnswer::Ok;
  }
}

namespace {

// A file dialog of Qt's own (a native one would not take the stacking hint).
QString runFileDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                      QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
  QFileDialog dialog(parent, title, folder, filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly, true);
  QtPrompter::placeAbove(&dialog, parent);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace

QString QtPrompter::openFile(const QString& title, const QString& folder, const QString& filter) {
  return runFileDialog(parentForNext(), title, folder, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString QtPrompter::saveFile(const QString& title, const QString& folder, const QString& filter) {
  return runFileDialog(parentForNext(), title, folder, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString QtPrompter::chooseFolder(const QString& title, const QString& folder) {
  return runFileDialog(parentForNext(), title, folder, QString(), QFileDialog::AcceptOpen, QFileDialog::Directory);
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
