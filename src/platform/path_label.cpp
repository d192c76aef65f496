#include "platform/path_label.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace vantrel {

namespace {

// Qt cuts a text measuring its pieces apart, while the label draws the cut text whole (kerning
// and rounding across the ellipsis), so the result can come out a pixel or two wider than the
// room: cut again into less room until the whole text fits.
QString elidedToFit(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode, int room) {
  if (room <= 0) return text;
  QString shown = metrics.elidedText(text, mode, room);
  for (int less = room; less > 0 && metrics.horizontalAdvance(shown) > room;) {
    less -= std::max(1, metrics.horizontalAdvance(shown) - room);
    shown = metrics.elidedText(text, mode, std::max(less, 1));
  }
  return shown;
}

}  // namespace

QString elidedPath(const QFontMetrics& metrics, const QString& text, int room) {
  return elidedToFit(metrics, text, Qt::ElideMiddle, room);
}

PathLabel::PathLabel(QWidget* parent) : QLabel(parent) {
  // A path is never markup, and is never broken over lines at its separators.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void PathLabel::setPath(const QString& path) {
  path_ = path;
  note_.clear();
  showPath();
}

void PathLabel::setNote(const QString& note) {
  note_ = note;
  showPath();
}

void PathLabel::showPath() {
  const int room = contentsRect().width();
  if (note_.isEmpty())
    setText(elidedPath(fontMetrics(), path_, room));
  else
    setText(elidedToFit(fontMetrics(), note_, Qt::ElideRight, room));
  // The note and under it the whole path.
  setToolTip(note_.isEmpty() || path_.isEmpty() ? note_ + path_ : note_ + QLatin1Char('\n') + path_);
}

QSize PathLabel::sizeHint() const {
  const QSize hint = QLabel::sizeHint();
  return {std::min(hint.width(), std::max(width(), minimumSizeHint().width())), hint.height()};
}

QSize PathLabel::minimumSizeHint() const {
  // Room for the ellipsis and a few characters either side.
  const QMargins m = contentsMargins();
  const int least = fontMetrics().horizontalAdvance(QStringLiteral("/…/…")) + m.left() + m.right() + 2 * margin();
  return {least, QLabel::minimumSizeHint().height()};
}

void PathLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) showPath();
}

void PathLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) showPath();
}

}  // namespace vantrel
