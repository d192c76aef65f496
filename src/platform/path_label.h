#pragma once
// A label that shows a folder or file path. The path is kept apart from what is shown: a
// long path is cut in its middle to the label's width (its start and its own name stay
// readable) and the whole path is the tool tip. Code reads path(), never text().
#include <QFontMetrics>
#include <QLabel>
#include <QString>

namespace vantrel {

// `text` cut in its middle to fit `room` pixels in `metrics`; whole when it fits or when
// there is no room to measure yet (a control not laid out).
QString elidedPath(const QFontMetrics& metrics, const QString& text, int room);

class PathLabel : public QLabel {
  Q_OBJECT
 public:
  explicit PathLabel(QWidget* parent = nullptr);
  // The whole path, as given.
  QString path() const { return path_; }
  // Shows `path` cut to the label's width; "" shows nothing.
  void setPath(const QString& path);
  // A long path asks for no more than the label has: a layout never widens a window for it.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void showPath();
  QString path_;
};

}  // namespace vantrel
