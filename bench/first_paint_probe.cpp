// A probe loaded into any Qt Widgets program by the start-up benchmarks, through Qt's own
// generic-plugin hook (QT_QPA_GENERIC_PLUGINS=<key>, QT_PLUGIN_PATH naming the folder above
// generic/), so that the installed program is measured as it is, unchanged.
//
// firstpaint: at the end of the first painting of the program's main window (its children
// paint in the same pass, and the picture goes to the display before the event loop turns
// again) it prints "painted" and ends the process at once: the parent reads the processor
// time spent up to that moment from wait4. The end is the event loop's next turn
// (aboutToBlock), taken before anything the program itself hangs on that moment: the probe
// connects first, from the paint event's filter. Qt-only peer programs carry the same probe.
//
// firstview: the first view as the user meets it, clicked from outside (the benchmark clicks
// through the X server, as a user's mouse does). At the end of the first painting of the main
// window that shows every control FIRST_VIEW_CLICKS names (';' between them; "name" for a
// button, "list/item text" for a row of a list) it prints one line, "window <X window id> <x>
// <y> ...": in that window's own coordinates the place to click on each (the centre of a check
// box's indicator, of a button, of the list's row), and lets the program go on; then
// "clicked <name>" once the program has taken a click on one of the buttons. Once the selection of
// the last named list has changed (the probe's connection comes after the program's own, so
// the program has handled the click) the next painting of the widget FIRST_VIEW_MAP names
// is the view the click asked for: at the event loop's next turn the probe prints
// "map <list's current row text>|<1 or 0 for each named button that is checked>" and ends the
// process at once.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGenericPlugin>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void say(const QByteArray& line) {
  const QByteArray l = line + '\n';
  qsizetype done = 0;
  while (done < l.size()) {
    const ssize_t n = ::write(1, l.constData() + done, static_cast<size_t>(l.size() - done));
    if (n <= 0) return;
    done += n;
  }
}

// With FIRST_VIEW_TRACE set, the process's user and system time and the wall time so far at
// each step of the first view, on stderr: where its processor time goes.
void trace(const char* step) {
  static const bool on = !qEnvironmentVariableIsEmpty("FIRST_VIEW_TRACE");
  if (!on) return;
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  std::fprintf(stderr, "first view: %-24s user %7.1f ms  system %7.1f ms  faults %5ld  at %.1f ms\n", step, ms(r.ru_utime),
               ms(r.ru_stime), r.ru_minflt, static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
}

// Once, at the event loop's next turn.
void atNextTurn(const std::function<void()>& work) {
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [once, work] {
    QObject::disconnect(*once);
    work();
  });
}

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

class FirstViewWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress && list_ && watched == list_->viewport()) trace("sheet clicked");
    if (e->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!window_ && w->isWindow() && qobject_cast<QMainWindow*>(w)) {
      window_ = w;
      trace("window painting");
    }
    if (!window_ || w->window() != window_) return false;
    if (!told_ && !looking_) {
      // The places are told after a painting that shows them all (the sheet list is filled
      // when the window is first activated, which may come after its first painting).
      looking_ = true;
      atNextTurn([this] { tellPlaces(); });
    } else if (armed_ && !ending_ && w->objectName() == qEnvironmentVariable("FIRST_VIEW_MAP")) {
      ending_ = true;
      atNextTurn([this] { tellViewAndEnd(); });
    }
    return false;
  }

 private:
  void tellPlaces() {
    looking_ = false;
    QByteArray line = "window " + QByteArray::number(static_cast<qulonglong>(window_->winId()));
    QPointer<QListWidget> list;
    QList<QPointer<QAbstractButton>> buttons;
    for (const QString& target : qEnvironmentVariable("FIRST_VIEW_CLICKS").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString name = target.section(QLatin1Char('/'), 0, 0), row = target.section(QLatin1Char('/'), 1);
      auto* control = window_->findChild<QWidget*>(name);
      if (!control || !control->isVisible()) return;
      QPoint at;
      if (auto* l = qobject_cast<QListWidget*>(control); l && !row.isEmpty()) {
        const QList<QListWidgetItem*> found = l->findItems(row, Qt::MatchExactly);
        // A row the user would have to scroll to first is no place to click at once.
        const QRect r = found.isEmpty() ? QRect() : l->visualItemRect(found.first());
        if (r.isEmpty() || !l->viewport()->rect().contains(r.center())) return;
        at = l->viewport()->mapTo(window_, r.center());
        list = l;
      } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QRect r = button->rect();
        if (auto* check = qobject_cast<QCheckBox*>(button)) {
          QStyleOptionButton option;
          option.initFrom(check);
          r = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        }
        at = button->mapTo(window_, r.center());
        buttons << button;
      } else {
        return;
      }
      line += ' ' + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y());
    }
    told_ = true;
    trace("window shows the places");
    list_ = list;
    buttons_ = buttons;
    if (list_) connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
      armed_ = true;
      trace("map drawn");
    });
    // Each button's click said once the program has taken it, so that the next move of the
    // mouse never overtakes it.
    for (const QPointer<QAbstractButton>& b : buttons_)
      connect(b, &QAbstractButton::clicked, this, [name = b->objectName()] {
        trace("clicked");
        say("clicked " + name.toUtf8());
      });
    say(line);
  }

  void tellViewAndEnd() {
    trace("map painted");
    QByteArray line = "map ";
    if (list_ && list_->currentItem()) line += list_->currentItem()->text().toUtf8();
    line += '|';
    for (const QPointer<QAbstractButton>& b : buttons_) line += b && b->isChecked() ? '1' : '0';
    say(line);
    std::_Exit(0);
  }

  QWidget* window_ = nullptr;
  QPointer<QListWidget> list_;
  QList<QPointer<QAbstractButton>> buttons_;
  bool looking_ = false, told_ = false, armed_ = false, ending_ = false;
};

}  // namespace

class FirstPaintProbe : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "first_paint_probe.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    if (!qApp) return nullptr;
    QObject* watch = nullptr;
    if (key.compare(QLatin1String("firstpaint"), Qt::CaseInsensitive) == 0) watch = new FirstPaintWatch;
    else if (key.compare(QLatin1String("firstview"), Qt::CaseInsensitive) == 0) {
      trace("application made");
      watch = new FirstViewWatch;
    }
    if (watch) qApp->installEventFilter(watch);
    return watch;
  }
};

#include "first_paint_probe.moc"
