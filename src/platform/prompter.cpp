#include "platform/prompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace vantrel {

MsgAnswer QtPrompter::message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) {
  QMessageBox box(QApplication::activeWindow());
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

QString dialogStartFolder(const QString& folder) { return folder.isEmpty() ? QDir::homePath() : folder; }

QString QtPrompter::openFile(const QString& title, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dialogStartFolder(folder), filter);
}

QString QtPrompter::saveFile(const QString& title, const QString& folder, const QString& filter) {
  return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dialogStartFolder(folder), filter);
}

QString QtPrompter::chooseFolder(const QString& title, const QString& folder) {
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, dialogStartFolder(folder));
}

std::optional<QColor> QtPrompter::chooseColor(const QColor& initial) {
  QColor c = QColorDialog::getColor(initial, QApplication::activeWindow());
  if (!c.isValid()) return std::nullopt;
  return c;
}

std::optional<QString> QtPrompter::inputText(const QString& prompt, const QString& title, const QString& initial) {
  bool ok = false;
  QString t = QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Normal, initial, &ok);
  if (!ok) return std::nullopt;
  return t;
}

}  // namespace vantrel
