#include "stereonet/stereonet_cli.h"

#include "core/argument_path.h"
#include "state/bilingual.h"
#include "state/program_state.h"
#include "stereonet/stereonet_output.h"
#include "stereonet/stereonet_plot.h"
#include "stereonet/stereonet_sources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace vantrel::stereonet {

namespace {

QString said(const char* japanese, const char* english) {
  return tr2(japanese, english);
}

const char* kUsage =
    "usage: vantrel stereonet [--net equal-area|equal-angle] [--points FILE.csv]... [--records FILE.csv]...\n"
    "                         [FILE.txt]... [--north true|magnetic] [-o OUT.png|svg|pdf] [--stats]\n"
    "  --north true      point files turned to true north by the declination the map applies,\n"
    "                    record files from their true-north columns (the default)\n"
    "  --north magnetic  every attitude as measured\n";

struct Wanted {
  SourceKind kind;
  ArgumentPath file;
};

}  // namespace

int runStereonetCommand(int argc, char** argv) {
  QTextStream out(stdout), err(stderr);
  std::vector<Wanted> wanted;
  QString output;
  bool stats = false;
  PlotOptions options;
  North north = North::True;
  auto usage = [&](const QString& why) {
    err << QStringLiteral("vantrel stereonet: ") << why << QLatin1Char('\n') << kUsage;
    err.flush();
    return 2;
  };
  for (int i = 2; i < argc; ++i) {
    // Names are taken as the bytes the file system holds, whatever their code.
    const QString a = QString::fromLocal8Bit(argv[i]);
    auto next = [&]() -> std::optional<ArgumentPath> {
      if (i + 1 >= argc) return std::nullopt;
      return argumentPath(QByteArray(argv[++i]));
    };
    if (a == QLatin1String("--stats")) {
      stats = true;
    } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
      out << kUsage;
      return 0;
    } else if (a == QLatin1String("--net")) {
      const auto v = next();
      if (v && v->shown == QLatin1String("equal-area")) options.net = Net::EqualArea;
      else if (v && v->shown == QLatin1String("equal-angle")) options.net = Net::EqualAngle;
      else return usage(said("--net には equal-area か equal-angle を指定します", "--net takes equal-area or equal-angle"));
    } else if (a == QLatin1String("--north")) {
      const auto v = next();
      if (v && v->shown == QLatin1String("true")) north = North::True;
      else if (v && v->shown == QLatin1String("magnetic")) north = North::Magnetic;
      else return usage(said("--north には true か magnetic を指定します", "--north takes true or magnetic"));
    } else if (a == QLatin1String("--points") || a == QLatin1String("--records")) {
      const auto v = next();
      if (!v) return usage(a + said(" にはファイルを指定します", " needs a file"));
      wanted.push_back({a == QLatin1String("--points") ? SourceKind::Points : SourceKind::Records, *v});
    } else if (a == QLatin1String("-o")) {
      const auto v = next();
      if (!v) return usage(said("-o には出力ファイルを指定します", "-o needs an output file"));
      if (v->lost)
        return usage(said("この出力名のファイルは作れません(フォルダがないか、名前を UTF-8 で書けません): ",
                          "no file of this output name can be made (no such folder, or a name UTF-8 cannot spell): ") +
                     v->shown);
      output = v->path;
    } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      return usage(said("知らないオプションです: ", "unknown option: ") + a);
    } else {
      wanted.push_back({SourceKind::PlotFile, argumentPath(QByteArray(argv[i]))});
    }
  }
  if (wanted.empty()) return usage(said("描くファイルがありません", "no file to plot"));
  if (output.isEmpty() && !stats) return usage(said("-o か --stats を指定します", "give -o or --stats"));
  if (!output.isEmpty() && formatOf(output) == PictureFormat::Unknown)
    return usage(said("出力は .png, .svg, .pdf のいずれかです: ", "the output is .png, .svg or .pdf: ") + output);

  // Fonts and painting need a GUI application, never a display; the platform's chatter
  // stays off the command's standard error.
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", qPrintable(msg));
    });
    static int appArgc = 1;
    static char name[] = "vantrel";
    static char* appArgv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(appArgc, appArgv);
  }
  options.english = !programState().japanese();

  std::vector<Source> sources;
  int status = 0;
  for (const Wanted& w : wanted) {
    Source s = w.kind == SourceKind::Points    ? readPointFile(w.file.path, {}, north)
               : w.kind == SourceKind::Records ? readRecordFile(w.file.path, north == North::True)
                                               : readPlotFile(w.file.path);
    s.name = w.file.shown;
    for (const QString& p : s.unreadableAt)
      err << said("描けない姿勢: ", "not plotted: ") << p << QLatin1Char('\n');
    for (const QString& p : s.problems)
      err << said("読めない行を飛ばしました: ", "skipped a line that cannot be read: ") << p << QLatin1Char('\n');
    if (s.unreadable)
      err << w.file.shown << QStringLiteral(": ")
          << said("%1 件の姿勢が読めず描きません", "%1 attitudes cannot be read and are not plotted").arg(s.unreadable)
          << QLatin1Char('\n');
    if (s.failed) {
      err << QStringLiteral("vantrel stereonet: ") << s.error << QLatin1Char('\n');
      status = 1;
      continue;
    }
    if (w.kind == SourceKind::PlotFile && s.planes.empty() && s.lineations.empty() && !s.problems.isEmpty()) {
      err << QStringLiteral("vantrel stereonet: ")
          << said("ステレオネットのファイルとして読めません: ", "not a stereonet plot file: ") << w.file.shown << QLatin1Char('\n');
      status = 1;
      continue;
    }
    sources.push_back(std::move(s));
  }
  err.flush();
  if (status != 0) return status;

  if (stats)
    for (const Source& s : sources)
      out << statsLine(s.name, s.planes.empty() ? lineationVectors(s) : poleVectors(s)) << QLatin1Char('\n');
  out.flush();

  if (!output.isEmpty()) {
    Plotter plot;
    // Density shading says something once there are enough poles.
    size_t poles = 0;
    for (const Source& s : sources) poles += s.planes.size();
    options.contours = poles >= 20;
    plot.setOptions(options);
    plot.setSources(std::move(sources));
    QString error;
    if (!savePicture(plot, output, &error)) {
      err << QStringLiteral("vantrel stereonet: ") << error << QLatin1Char('\n');
      return 1;
    }
  }
  return 0;
}

}  // namespace vantrel::stereonet
