// A probe loaded into any Qt Widgets program by the start-up benchmark, through Qt's own
// generic-plugin hook (QT_QPA_GENERIC_PLUGINS=firstpaint, QT_PLUGIN_PATH naming the folder
// above generic/), so that the installed program is measured as it is, beside Qt-only
// programs that carry the very same probe. At the end of the first painting of the
// program's main window (its children paint in the same pass, and the picture goes to the
// display before the event loop turns again) it prints "painted" and ends the process at
// once: the parent reads the processor time spent up to that moment from wait4. The end is
// the event loop's next turn (aboutToBlock), taken before anything the program itself
// hangs on that moment: the probe connects first, from the paint event's filter.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QMainWindow>

#include <cstdlib>
#include <unistd.h>

namespace {

class FirstPaintWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Paint || seen_ || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || !qobject_cast<QMainWindow*>(w)) return false;
    seen_ = true;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
      static const char line[] = "painted\n";
      [[maybe_unused]] const ssize_t n = ::write(1, line, sizeof line - 1);
      std::_Exit(0);
    });
    return false;
  }

 private:
  bool seen_ = false;
};

}  // namespace

class FirstPaintProbe : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "first_paint_probe.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    if (key.compare(QLatin1String("firstpaint"), Qt::CaseInsensitive) != 0 || !qApp) return nullptr;
    auto* watch = new FirstPaintWatch;
    qApp->installEventFilter(watch);
    return watch;
  }
};

#include "first_paint_probe.moc"
