// The start of the installed program on a display, to its main window's first painting,
// beside two Qt-only programs (start_peer) started the same way in the same run: an empty
// QMainWindow, and a window built with the same controls as the main window (same kinds,
// nesting, places, captions and items, the same panels hidden). Every process carries the
// same probe (first_paint_probe, a Qt generic plugin) that ends it at the end of its first
// painting; its processor time comes from wait4. Needs DISPLAY: an Xvfb server with a
// window manager (scripts/bench.sh starts one).
//
// `bench_start --prepare-folder DIR` gives a program folder the benchmark's settings;
// `VANTREL_HOME=DIR bench_start --dump-controls` then writes the main window's controls as the peer's table
// (bench/main_window_controls.inc); the benchmark refuses to run when the peer's controls
// no longer match the main window's.
#include "control_walk.h"
#include "core/textfile.h"
#include "shell/frm_main.h"
#include "window_controls.h"
#include "shipped_data.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

QString g_binDir;  // where vantrel, start_peer and the probe are

// ---- the dump of the main window's controls ----

// A C++ string literal of `s` in UTF-8; octal escapes, which never swallow a digit after them.
std::string literal(const QString& s) {
  std::string out = "\"";
  for (const unsigned char c : s.toUtf8()) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\%03o", c);
      out += b;
    }
  }
  return out + "\"";
}

QString menuEntries(const QList<QAction*>& actions, const QHash<QWidget*, int>& index) {
  QStringList lines;
  for (QAction* a : actions) {
    if (a->menu()) {
      lines << QStringLiteral("@%1").arg(index.value(a->menu(), -1)) + (a->isVisible() ? QString() : QStringLiteral("|h"));
    } else if (a->isSeparator()) {
      lines << QStringLiteral("-");
    } else {
      QString f;
      if (a->isCheckable()) f += QLatin1Char('c');
      if (a->isChecked()) f += QLatin1Char('x');
      if (!a->isEnabled()) f += QLatin1Char('d');
      if (!a->isVisible()) f += QLatin1Char('h');
      lines << f + QLatin1Char('|') + a->text();
    }
  }
  return lines.join(QLatin1Char('\n'));
}

int statusStretch(QStatusBar* bar, QWidget* w) {
  for (QBoxLayout* l : bar->findChildren<QBoxLayout*>())
    if (const int i = l->indexOf(w); i >= 0) return l->stretch(i);
  return 0;
}

void dumpControls(QMainWindow& window) {
  std::vector<QWidget*> all;
  std::vector<int> parents;
  QHash<QWidget*, int> index;
  startpeer::walkControls(&window, [&](QWidget* w, int parent) {
    index.insert(w, static_cast<int>(all.size()));
    all.push_back(w);
    parents.push_back(parent);
  });
  std::printf("// Written by `bench_start --dump-controls` from the main window; do not edit.\n");
  std::printf("// %zu controls.\n", all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    QWidget* w = all[i];
    const QByteArray kind = startpeer::controlKind(w);
    unsigned flags = 0;
    QString text, items;
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    if (parents[i] >= 0 && startpeer::hiddenByProgram(w)) flags |= startpeer::kHidden;
    if (w->testAttribute(Qt::WA_Disabled)) flags |= startpeer::kDisabled;
    if (w->autoFillBackground()) flags |= startpeer::kAutoFill;
    if (parents[i] >= 0 && w->isWindow()) flags |= startpeer::kOwnWindow;
    if (auto* mw = qobject_cast<QMainWindow*>(w->parentWidget()); mw && mw->centralWidget() == w)
      flags |= startpeer::kCentral;
    if (auto* bar = qobject_cast<QStatusBar*>(w->parentWidget())) {
      flags |= startpeer::kStatusPart;
      e = statusStretch(bar, w);
    }
    if (w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) flags |= startpeer::kIgnoredWidth;
    if (auto* f = qobject_cast<QFrame*>(w)) b = f->frameStyle();
    if (auto* l = qobject_cast<QLabel*>(w)) {
      text = l->text();
      a = static_cast<int>(l->alignment());
      if (l->wordWrap()) flags |= startpeer::kWordWrap;
      if (!l->pixmap().isNull()) std::fprintf(stderr, "%s: a picture label is not copied\n", qPrintable(w->objectName()));
    } else if (auto* bt = qobject_cast<QAbstractButton*>(w)) {
      text = bt->text();
      if (bt->isCheckable()) flags |= startpeer::kCheckable;
      if (bt->isChecked()) flags |= startpeer::kChecked;
      if (!bt->icon().isNull()) {
        flags |= startpeer::kIcon;
        a = bt->iconSize().width();
        b = bt->iconSize().height();
      }
      if (auto* tb = qobject_cast<QToolButton*>(w)) {
        if (tb->autoRaise()) flags |= startpeer::kAutoRaise;
        c = tb->toolButtonStyle();
      }
      if (auto* pb = qobject_cast<QPushButton*>(w)) {
        if (pb->isFlat()) flags |= startpeer::kFlat;
        if (pb->isDefault()) flags |= startpeer::kDefault;
      }
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      text = g->title();
      if (g->isFlat()) flags |= startpeer::kFlat;
      if (g->isCheckable()) flags |= startpeer::kCheckable;
      if (g->isChecked()) flags |= startpeer::kChecked;
    } else if (auto* le = qobject_cast<QLineEdit*>(w)) {
      text = le->text();
      a = static_cast<int>(le->alignment());
      c = le->maxLength();
      if (le->isReadOnly()) flags |= startpeer::kReadOnly;
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
      QStringList l;
      for (int k = 0; k < cb->count(); ++k) l << cb->itemText(k);
      items = l.join(QLatin1Char('\n'));
      if (cb->isEditable()) {
        flags |= startpeer::kEditable;
        text = cb->currentText();
      }
      a = cb->currentIndex();
    } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
      QStringList l;
      for (int k = 0; k < lw->count(); ++k) l << lw->item(k)->text();
      items = l.join(QLatin1Char('\n'));
      a = lw->currentRow();
    } else if (auto* sb = qobject_cast<QScrollBar*>(w)) {
      if (sb->orientation() == Qt::Horizontal) flags |= startpeer::kHorizontal;
      a = sb->minimum();
      b = sb->maximum();
      c = sb->value();
      d = sb->pageStep();
      e = sb->singleStep();
    } else if (auto* mb = qobject_cast<QMenuBar*>(w)) {
      items = QStringLiteral("%1");  // filled below, once every menu has its index
      Q_UNUSED(mb);
    } else if (auto* m = qobject_cast<QMenu*>(w)) {
      text = m->title();
    } else if (auto* mw = qobject_cast<QMainWindow*>(w)) {
      text = mw->windowTitle();
    }
    if (qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w)) items = menuEntries(w->actions(), index);
    if (w->testAttribute(Qt::WA_SetPalette) || !w->styleSheet().isEmpty())
      std::fprintf(stderr, "%s: its palette or style sheet is not copied\n", qPrintable(w->objectName()));
    const QString font = w->testAttribute(Qt::WA_SetFont) ? w->font().toString() : QString();
    const QRect r = w->geometry();
    std::printf("{\"%s\", %d, %s, %d, %d, %d, %d, 0x%x, %s, %s, %s, %s, %d, %d, %d, %d, %d},\n", kind.constData(),
                parents[i], literal(w->objectName()).c_str(), r.x(), r.y(), r.width(), r.height(), flags,
                literal(text).c_str(), literal(w->toolTip()).c_str(), literal(items).c_str(), literal(font).c_str(), a,
                b, c, d, e);
  }
}

// ---- the benchmark ----

struct Spent {
  double wallMs = -1, cpuMs = -1;
  long minorFaults = 0;
};

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The basic settings of a program folder whose survey (data and map folder) is `survey`,
// with an empty point file: the everyday start, which asks for no setting.
void prepareFolder(const QString& home) {
  const QString survey = QDir(home).filePath(QStringLiteral("survey"));
  QDir().mkpath(survey + QStringLiteral("/chisou_men"));
  QFile points(survey + QStringLiteral("/chisou_men/points.csv"));
  points.open(QIODevice::WriteOnly);
  vantrel::writeLines(QDir(home).filePath(QStringLiteral("settei.ini")),
                      {survey, QString(), survey, QStringLiteral("04"), QStringLiteral("9600"), QStringLiteral("True"),
                       QStringLiteral("False"), QStringLiteral("False"), QStringLiteral("True"), QStringLiteral("False"),
                       QStringLiteral("sheet1"), QString(), QString(), QString(), QString(), QStringLiteral("False"),
                       QStringLiteral("True"), QStringLiteral("points.csv"), QStringLiteral("1000"),
                       QStringLiteral("1000"), QStringLiteral("500"), QStringLiteral("100"), QStringLiteral("6000"),
                       QStringLiteral("6000"), survey, QStringLiteral("True"), QStringLiteral("False")});
}

// A fresh program folder with its basic settings, as a new installation has it after its
// first start (which made its subfolders and settings files); the start measured is the
// everyday one.
struct StartFolder {
  QTemporaryDir dir;
  StartFolder() { prepareFolder(dir.path()); }
  QString path() const { return dir.path(); }
};

StartFolder& startFolder() {
  static StartFolder f;
  return f;
}

std::string runtimeFolder() {
  static QTemporaryDir dir;  // made with mode 0700, as the variable asks
  return dir.path().toStdString();
}

// Starts `program` with `args` on the display, with the probe, and waits for its line; the
// processor time is the child's own, from wait4, once it ended.
Spent startToFirstPaint(const QString& program, const QStringList& args) {
  // A lock file left by the probe's abrupt end would be taken over at the next start: the
  // everyday start finds none.
  QFile::remove(QDir(startFolder().path()).filePath(QStringLiteral("Vantrel.lock")));
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("VANTREL_HOME=", 0) == 0 || v.rfind("QT_PLUGIN_PATH=", 0) == 0 ||
        v.rfind("QT_QPA_GENERIC_PLUGINS=", 0) == 0)
      continue;
    envStore.push_back(v);
  }
  envStore.push_back("QT_QPA_PLATFORM=xcb");
  envStore.push_back("VANTREL_HOME=" + startFolder().path().toStdString());
  envStore.push_back("QT_PLUGIN_PATH=" + (g_binDir + QStringLiteral("/probe")).toStdString());
  envStore.push_back("QT_QPA_GENERIC_PLUGINS=firstpaint");
  // As a desktop session has it (without it Qt warns on every start).
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) envStore.push_back("XDG_RUNTIME_DIR=" + runtimeFolder());
  std::vector<char*> envp;
  for (std::string& s : envStore) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{program.toStdString()};
  for (const QString& a : args) argStore.push_back(a.toStdString());
  std::vector<char*> argv;
  for (std::string& s : argStore) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  const double t0 = nowMs();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return {};
  }
  char buf[64];
  const ssize_t n = read(out[0], buf, sizeof buf);
  const double t1 = nowMs();
  close(out[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  if (n < 7 || std::string(buf, 7) != "painted") return {};
  Spent s;
  s.wallMs = t1 - t0;
  s.cpuMs = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  s.minorFaults = ru.ru_minflt;
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// What a program run as `args` on the display prints (a signature of its controls).
QByteArray signatureOf(const QString& program, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("VANTREL_HOME"), startFolder().path());
  p.setProcessEnvironment(env);
  p.start(program, args);
  p.waitForFinished(60000);
  return p.readAllStandardOutput();
}

// What the peer builds, beside what the main window builds now (shown on the display, in
// the same program folder, as the table was written: showing it makes a control or two,
// and its layout follows the screen).
bool peerMatches(QString* why) {
  const QByteArray peer = signatureOf(g_binDir + QStringLiteral("/start_peer"), {QStringLiteral("--signature")});
  const QByteArray ours = signatureOf(g_binDir + QStringLiteral("/bench_start"), {QStringLiteral("--signature")});
  if (peer == ours) return true;
  const QList<QByteArray> a = peer.split('\n'), b = ours.split('\n');
  for (const QByteArray& l : a)
    if (!b.contains(l)) std::fprintf(stderr, "only in start_peer: %s\n", l.constData());
  for (const QByteArray& l : b)
    if (!a.contains(l)) std::fprintf(stderr, "only in the main window: %s\n", l.constData());
  *why = QStringLiteral("start_peer no longer builds the main window's controls (%1 lines against %2): "
                        "run bench_start --dump-controls > bench/main_window_controls.inc")
             .arg(peer.count('\n'))
             .arg(ours.count('\n'));
  return false;
}

}  // namespace

// Goal: the program within 1.1 x the same-controls window in processor time; the start
// under 1.5 x the empty window. Rounds of four new processes (the program, the
// same-controls window, the empty window, and the same-controls window without the
// controls hidden at the start: what building those panels when first shown could bring
// at best), the order rotated at each round; the figures are medians, the ratios medians
// of the ratios within each round. The time is the program's wall time.
static void BM_StartToFirstPaintInstalledVsQtOnly(benchmark::State& state) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("no display (set DISPLAY, e.g. to an Xvfb server with a window manager)");
    return;
  }
  QString why;
  if (!peerMatches(&why)) {
    state.SkipWithError(why.toStdString().c_str());
    return;
  }
  const QString vantrel = g_binDir + QStringLiteral("/vantrel"), peer = g_binDir + QStringLiteral("/start_peer");
  // The installation's first start, which makes the folder's subfolders and settings.
  startToFirstPaint(vantrel, {});
  std::vector<double> wall[4], cpu[4], faults[4], wallVsSame, cpuVsSame, wallVsEmpty, cpuVsEmpty, shownVsEmpty;
  int turn = 0;
  for (auto _ : state) {
    Spent s[4];
    for (int k = 0; k < 4; ++k) {
      const int which = (turn + k) % 4;
      if (which == 0) s[0] = startToFirstPaint(vantrel, {});
      if (which == 1) s[1] = startToFirstPaint(peer, {QStringLiteral("--same-controls")});
      if (which == 2) s[2] = startToFirstPaint(peer, {QStringLiteral("--empty")});
      if (which == 3) s[3] = startToFirstPaint(peer, {QStringLiteral("--shown-controls")});
    }
    ++turn;
    if (s[0].wallMs < 0 || s[1].wallMs < 0 || s[2].wallMs < 0 || s[3].wallMs < 0) {
      state.SkipWithError("a started program did not report its first painting");
      return;
    }
    for (int k = 0; k < 4; ++k) {
      wall[k].push_back(s[k].wallMs);
      cpu[k].push_back(s[k].cpuMs);
      faults[k].push_back(static_cast<double>(s[k].minorFaults));
    }
    wallVsSame.push_back(s[0].wallMs / s[1].wallMs);
    cpuVsSame.push_back(s[0].cpuMs / s[1].cpuMs);
    wallVsEmpty.push_back(s[0].wallMs / s[2].wallMs);
    cpuVsEmpty.push_back(s[0].cpuMs / s[2].cpuMs);
    shownVsEmpty.push_back(s[3].cpuMs / s[2].cpuMs);
    state.SetIterationTime(s[0].wallMs / 1000);
  }
  const char* const who[] = {"ours", "same", "empty", "shown"};
  for (int k = 0; k < 4; ++k) {
    state.counters[std::string(who[k]) + "_ms"] = median(wall[k]);
    state.counters[std::string(who[k]) + "_cpu_ms"] = median(cpu[k]);
    state.counters[std::string(who[k]) + "_minflt"] = median(faults[k]);
  }
  state.counters["vs_same"] = median(wallVsSame);
  state.counters["vs_same_cpu"] = median(cpuVsSame);
  state.counters["vs_empty"] = median(wallVsEmpty);
  state.counters["vs_empty_cpu"] = median(cpuVsEmpty);
  state.counters["shown_vs_empty_cpu"] = median(shownVsEmpty);
}
BENCHMARK(BM_StartToFirstPaintInstalledVsQtOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char** argv) {
  vantrel::bench::requireShippedData();
  if (argc > 2 && std::string(argv[1]) == "--prepare-folder") {
    QCoreApplication app(argc, argv);
    prepareFolder(QString::fromLocal8Bit(argv[2]));
    return 0;
  }
  if (argc > 1 && (std::string(argv[1]) == "--dump-controls" || std::string(argv[1]) == "--signature")) {
    // On the display the benchmark uses: the window takes its size from the screen.
    QApplication app(argc, argv);
    vantrel::frm_main w;
    w.show();
    // Until the window was activated and has settled, as the user sees it.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (std::string(argv[1]) == "--dump-controls") {
      dumpControls(w);
    } else {
      const QByteArray s = startpeer::controlSignature(&w);
      std::fwrite(s.constData(), 1, static_cast<size_t>(s.size()), stdout);
    }
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  g_binDir = QCoreApplication::applicationDirPath();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
