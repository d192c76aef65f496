#include "platform/program_style.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QProxyStyle>

#include <utility>

namespace vantrel {

namespace {

// An icon of the base style, asked of it only when the icon is first drawn or measured.
class DeferredIconEngine : public QIconEngine {
 public:
  DeferredIconEngine(const QStyle* base, QStyle::StandardPixmap which) : base_(base), which_(which) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // The rectangle is already fitted to the icon's size: centring it again changes nothing.
    real().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return real().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return real().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    if (!(scale > 1.0)) return pixmap(size, mode, state);
    return real().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return real().availableSizes(mode, state);
  }
  bool isNull() override { return taken_ && icon_.isNull(); }
  QIconEngine* clone() const override {
    auto* copy = new DeferredIconEngine(base_, which_);
    copy->icon_ = icon_;
    copy->taken_ = taken_;
    return copy;
  }
  QString key() const override { return QStringLiteral("vantrel-deferred"); }

 private:
  const QIcon& real() {
    if (!taken_) {
      icon_ = base_->standardIcon(which_);
      taken_ = true;
    }
    return icon_;
  }
  const QStyle* base_;
  QStyle::StandardPixmap which_;
  QIcon icon_;
  bool taken_ = false;
};

class ProgramStyle : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    // Made with every menu bar; its picture is a file of Qt's resources.
    if (which == SP_ToolBarHorizontalExtensionButton && !option) return QIcon(new DeferredIconEngine(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
  }
};

}  // namespace

void useProgramStyle() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || isProgramStyle(QApplication::style())) return;
  QApplication::setStyle(new ProgramStyle);
}

bool isProgramStyle(const QStyle* style) { return dynamic_cast<const ProgramStyle*>(style) != nullptr; }

}  // namespace vantrel
