/*
 * Runs the `vantrel stereonet` command without a window. It first reads the options into a list of
 * files to read, a list of turns and the plot options, and checks how the options combine. It then
 * starts an offscreen GUI application if none is running and reads each file, reading a point file
 * once per --domain. Each read's problems go to standard error, and each source is turned by every
 * --rotate and --unfold in order. Last, it prints the statistics lines, writes the CSV and saves
 * the picture. It returns 2 for a usage error, 1 when a file cannot be read or written, and 0
 * otherwise.
 */
#include "stereonet/stereonet_cli.h"

#include "core/shown_text.h"
#include "core/argument_path.h"
#include "state/bilingual.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "state/program_language.h"
#include "state/program_state.h"
#include "stereonet/stereonet_output.h"
#include "stereonet/stereonet_plot.h"
#include "stereonet/stereonet_sources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace vantrel::stereonet {

namespace {

// Every message of the command passes through here, with its Japanese and English wording side by
// side.
QString said(const char* japanese, const char* english) {
  return tr2(japanese, english);
}

// Printed after each usage error on standard error, and alone on standard output for -h or --help.
const char* kUsage =
    "usage: vantrel stereonet [--net equal-area|equal-angle] [--points FILE.csv]... [--records FILE.csv]...\n"
    "                         [FILE.txt]... [--lineations FILE.txt]... [--north true|magnetic]\n"
    "                         [--domain stratum=NAME|target=NAME]... [--unfold STRIKE/DIP]\n"
    "                         [--rotate TREND/PLUNGE/ANGLE] [--show WHAT,...] [--contours LEVELS|auto]\n"
    "                         [--count kamb|area] [--kamb-sigma S] [--smooth exponential]\n"
    "                         [--density poles|lineations] [--density-source N] [-o OUT.png|svg|pdf]\n"
    "                         [--stats] [--fabric] [--stats-csv OUT.csv]\n"
    "  --lineations FILE    a plot file read as trend and plunge\n"
    "  --north true         point files turned to true north by the declination the map applies,\n"
    "                       record files from their true-north columns (the default)\n"
    "  --north magnetic     every attitude as measured\n"
    "  --domain stratum=NAME, target=NAME\n"
    "                       only those points of point files; each --domain is a source of its own\n"
    "  --unfold STRIKE/DIP  every datum turned about that bed's strike (right-hand rule) until the\n"
    "                       bed lies flat\n"
    "  --rotate T/P/A       every datum turned A degrees about the axis T/P (right-hand rule about\n"
    "                       the axis pointing down its plunge); turns apply in the order given\n"
    "  --show WHAT,...      any of poles, planes, lineations, contours, rose, stats, beta\n"
    "                       (default: all but beta; planes only up to 500, contours from 20 poles)\n"
    "  --contours LEVELS    contour lines with labels at these levels (\"2,4,6\") or \"auto\"\n"
    "  --count kamb         density by Kamb counting, in sigmas (the default)\n"
    "  --count area         density by 1 % area counting, in percent of the data per 1 % of the net\n"
    "  --kamb-sigma S       the Kamb cone's expected count in sigmas (default 3)\n"
    "  --smooth exponential smoothed (exponential) Kamb counting\n"
    "  --density-source N   the density and the rose of the Nth source (default: the first with data)\n"
    "  --stats              one line per source and kind (poles, lineations); the poles' line ends\n"
    "                       with the beta axis of the source's planes and its 95 % cone (beta_cone, the\n"
    "                       larger half-angle; \"-\" and beta_why where there is none; beta_sample, the\n"
    "                       planes it is of, past 300 planes)\n"
    "  --fabric             adds S2 K C (Woodcock) and P G R (Vollmer) to each --stats line\n"
    "  --stats-csv OUT.csv  the statistics as CSV\n";

// One file named on the command line and how it is to be read; asLineations is set only for
// --lineations plot files.
struct Wanted {
  SourceKind kind;
  ArgumentPath file;
  bool asLineations = false;
};

// One --rotate or one --unfold; `unfold` chooses which of the two sets of fields apply uses.
struct Turn {
  bool unfold = false;
  Line axis;  // rotation axis
  double angle = 0, strike = 0, dip = 0;
  QString given;  // as typed, to name the turned source
  Vec3 apply(Vec3 v) const { return unfold ? stereonet::unfold(v, strike, dip) : rotate(v, axis, angle); }
};

// Planes are turned through their poles: each pole's vector goes through every turn in order and
// comes back as a plane via planeOfPole. toLine takes the lower end, so a line turned upward is
// kept as its lower-hemisphere end. The name gains one suffix per turn, e.g. "a.txt (rotated
// 0/90/30)".
void turnSource(Source& s, const std::vector<Turn>& turns) {
  // A turned source says so in the table and the legend.
  for (const Turn& t : turns)
    s.name += QStringLiteral(" (%1 %2)").arg(t.unfold ? QStringLiteral("unfolded") : QStringLiteral("rotated"), t.given);
  s.turned = true;
  for (Plane& p : s.planes) {
    Vec3 v = toVector(poleOf(p));
    for (const Turn& t : turns) v = t.apply(v);
    p = planeOfPole(toLine(v));
  }
  for (Line& l : s.lineations) {
    Vec3 v = toVector(l);
    for (const Turn& t : turns) v = t.apply(v);
    l = toLine(v);
  }
}

}  // namespace

// argv[1] is "stereonet", so options start at index 2. Options may come in any order, and a later
// --net, --north, --show, -o or --stats-csv replaces an earlier one.
int runStereonetCommand(int argc, char** argv) {
  QTextStream out(stdout), err(stderr);
  takeFolderLanguage();
  std::vector<Wanted> wanted;
  QString output, csvOutput;
  bool stats = false, withFabric = false, sigmaGiven = false;
  PlotOptions options;
  North north = North::True;
  std::optional<QStringList> show;
  std::optional<QString> contours;
  std::vector<std::pair<bool, QString>> domains;  // stratum (true) or target, name
  std::vector<Turn> turns;
  // Returns 2, so that every check can end the command with `return usage(...)`.
  auto usage = [&](const QString& why) {
    err << QStringLiteral("vantrel stereonet: ") << why << QLatin1Char('\n') << kUsage;
    err.flush();
    return 2;
  };
  for (int i = 2; i < argc; ++i) {
    // Names are taken as the bytes the file system holds, whatever their code.
    const QString a = QString::fromLocal8Bit(argv[i]);
    // Consumes the following argument as a path and advances i. At the end of argv it gives
    // nullopt, so an option left without its value is a usage error.
    auto next = [&]() -> std::optional<ArgumentPath> {
      if (i + 1 >= argc) return std::nullopt;
      return argumentPath(QByteArray(argv[++i]));
    };
    // A value that names no file.
    auto nextText = [&]() -> std::optional<QString> {
      if (i + 1 >= argc) return std::nullopt;
      return QString::fromLocal8Bit(argv[++i]);
    };
    if (a == QLatin1String("--stats")) {
      stats = true;
    } else if (a == QLatin1String("--fabric")) {
      withFabric = true;
    } else if (a == QLatin1String("--stats-csv")) {
      const auto v = next();
      // An empty path is refused here as well as a missing one.
      if (!v || v->path.isEmpty()) return usage(said("--stats-csv には出力ファイルを指定します", "--stats-csv needs an output file"));
      // `lost` marks a name from which no file can be made; the message shows the name as typed.
      if (v->lost)
        return usage(said("この出力名のファイルは作れません(フォルダがないか、名前を UTF-8 で書けません): ",
                          "no file of this output name can be made (no such folder, or a name UTF-8 cannot spell): ") +
                     v->shown);
      csvOutput = v->path;
    } else if (a == QLatin1String("--lineations")) {
      const auto v = next();
      if (!v) return usage(said("--lineations にはファイルを指定します", "--lineations needs a file"));
      wanted.push_back({SourceKind::PlotFile, *v, true});
    } else if (a == QLatin1String("--domain")) {
      const auto v = nextText();
      // Anything after the first '=' is the name, so "stratum=a=b" names the stratum "a=b".
      const bool stratum = v && v->startsWith(QLatin1String("stratum="));
      const bool target = v && v->startsWith(QLatin1String("target="));
      if (!stratum && !target)
        return usage(said("--domain には stratum=名前 か target=名前 を指定します",
                          "--domain takes stratum=NAME or target=NAME"));
      domains.emplace_back(stratum, v->section(QLatin1Char('='), 1));
    } else if (a == QLatin1String("--rotate")) {
      // A missing value becomes an empty string, which splits into one part and fails the count of
      // 3. For example, "120/30/45" turns 45 degrees about the axis trending 120 and plunging 30.
      const auto v = slashNumbers(nextText().value_or(QString()), 3);
      if (!v) return usage(said("--rotate には トレンド/プランジ/角度 を指定します", "--rotate takes TREND/PLUNGE/ANGLE"));
      Turn t;
      t.axis = {(*v)[0], (*v)[1]};
      t.angle = (*v)[2];
      // nextText has advanced i, so argv[i] is now the value as typed; it becomes the name suffix
      // of each turned source.
      t.given = QString::fromLocal8Bit(argv[i]);
      turns.push_back(t);
    } else if (a == QLatin1String("--unfold")) {
      const auto v = slashNumbers(nextText().value_or(QString()), 2);
      if (!v) return usage(said("--unfold には 走向/傾斜 を指定します", "--unfold takes STRIKE/DIP"));
      Turn t;
      t.unfold = true;
      t.given = QString::fromLocal8Bit(argv[i]);
      t.strike = (*v)[0];
      t.dip = (*v)[1];
      turns.push_back(t);
    } else if (a == QLatin1String("--show")) {
      const auto v = nextText();
      // Each word is checked after trimming and then stored trimmed, so "poles, rose" is accepted.
      static const QStringList known{"poles", "planes", "lineations", "contours", "rose", "stats", "beta"};
      if (!v) return usage(said("--show には表示するものを指定します", "--show needs what to show"));
      show = v->split(QLatin1Char(','), Qt::SkipEmptyParts);
      for (const QString& w : *show)
        if (!known.contains(w.trimmed()))
          return usage(said("--show に使えるのは poles, planes, lineations, contours, rose, stats, beta です: ",
                            "--show takes poles, planes, lineations, contours, rose, stats, beta: ") + w);
      for (QString& w : *show) w = w.trimmed();
    } else if (a == QLatin1String("--contours")) {
      contours = nextText();
      if (!contours) return usage(said("--contours には値の並びか auto を指定します", "--contours takes LEVELS or auto"));
      // Each level must be a finite positive number, e.g. "2,4,6"; every level is added to
      // options.levels.
      if (*contours != QLatin1String("auto")) {
        for (const QString& part : contours->split(QLatin1Char(','))) {
          bool ok = false;
          const double level = part.trimmed().toDouble(&ok);
          if (!ok || !std::isfinite(level) || level <= 0)
            return usage(said("--contours の値は正の数です: ", "--contours levels are positive numbers: ") + part);
          options.levels.push_back(level);
        }
      }
    } else if (a == QLatin1String("--kamb-sigma")) {
      const auto v = nextText();
      bool ok = false;
      const double sigma = v ? v->toDouble(&ok) : 0;
      // Only 0 < S <= 10 is taken. sigmaGiven records that S was typed, so that --count area can
      // refuse it later.
      if (!ok || !std::isfinite(sigma) || sigma <= 0 || sigma > 10)
        return usage(said("--kamb-sigma には 0 より大きく 10 以下の数を指定します", "--kamb-sigma takes a number above 0, at most 10"));
      options.kambSigma = sigma;
      sigmaGiven = true;
    } else if (a == QLatin1String("--density-source")) {
      const auto v = nextText();
      bool ok = false;
      const int n = v ? v->toInt(&ok) : 0;
      if (!ok || n < 1)
        return usage(said("--density-source には描くデータ元の番号 (1 から) を指定します",
                          "--density-source takes the number of a source to plot, from 1"));
      // Stored from 0: --density-source 2 is index 1. Whether that source exists is checked only
      // after the files are read.
      options.densitySource = n - 1;
    } else if (a == QLatin1String("--count")) {
      const auto v = nextText();
      // An empty optional compares unequal to both words, so a missing value falls through to the
      // usage error.
      if (v == QLatin1String("kamb")) options.counting = Counting::Kamb;
      else if (v == QLatin1String("area")) options.counting = Counting::OnePercent;
      else return usage(said("--count には kamb か area を指定します", "--count takes kamb or area"));
    } else if (a == QLatin1String("--smooth")) {
      const auto v = nextText();
      if (v != QLatin1String("exponential")) return usage(said("--smooth には exponential を指定します", "--smooth takes exponential"));
      options.exponential = true;
    } else if (a == QLatin1String("--density")) {
      const auto v = nextText();
      if (v == QLatin1String("poles")) options.lineationDensity = false;
      else if (v == QLatin1String("lineations")) options.lineationDensity = true;
      else return usage(said("--density には poles か lineations を指定します", "--density takes poles or lineations"));
    } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
      out << kUsage;
      return 0;
    } else if (a == QLatin1String("--net")) {
      const auto v = next();
      // Compared by the argument's shown text, since the value names no file.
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
  // The checks below need the whole command line, so they run after the loop.
  if (wanted.empty()) return usage(said("描くファイルがありません", "no file to plot"));
  // --fabric only adds columns, so it needs --stats or --stats-csv to add to.
  if (withFabric && !stats && csvOutput.isEmpty())
    return usage(said("--fabric は --stats に加えます", "--fabric adds to --stats"));
  // The cone's sigma and the smoothing belong to Kamb counting: with 1 % area counting they
  // would be left out without a word.
  if (options.counting == Counting::OnePercent && (options.exponential || sigmaGiven))
    return usage(said("--kamb-sigma と --smooth はカム法の計数に使います (--count area とは使えません)",
                      "--kamb-sigma and --smooth apply to Kamb counting, not to --count area"));
  // Without a picture, statistics lines or a CSV there would be nothing to do.
  if (output.isEmpty() && !stats && csvOutput.isEmpty())
    return usage(said("-o か --stats か --stats-csv を指定します", "give -o, --stats or --stats-csv"));
  // Domains filter point files only; with no --points file every --domain would be ignored.
  if (!domains.empty() && std::none_of(wanted.begin(), wanted.end(), [](const Wanted& w) { return w.kind == SourceKind::Points; }))
    return usage(said("--domain は --points の点ファイルに使います", "--domain applies to --points files"));
  // The picture's format is taken from the output name's extension.
  if (!output.isEmpty() && formatOf(output) == PictureFormat::Unknown)
    return usage(said("出力は .png, .svg, .pdf のいずれかです: ", "the output is .png, .svg or .pdf: ") + output);

  // Fonts and painting need a GUI application, never a display; the platform's chatter
  // stays off the command's standard error.
  std::unique_ptr<QCoreApplication> app;
  // A running application (the command called from inside the program) is used as it is; otherwise
  // one is made and freed when the command returns.
  if (!QCoreApplication::instance()) {
    // Set before the application starts, so no display is ever opened.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only critical and fatal messages reach standard error; warnings and debug output are
    // dropped.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", qPrintable(msg));
    });
    // Static, because Qt requires argc and argv to stay valid for the application's lifetime.
    static int appArgc = 1;
    static char name[] = "vantrel";
    static char* appArgv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(appArgc, appArgv);
  }
  // The text drawn on the picture follows the program's language.
  options.english = !programState().japanese();

  // Each domain of a point file is a source of its own, so each gets its statistics.
  std::vector<std::pair<Wanted, std::optional<std::pair<bool, QString>>>> reads;
  // For example, one point file with two --domain options plus one plot file gives three reads. A
  // file that is not a point file is read once whatever the domains.
  for (const Wanted& w : wanted) {
    if (w.kind == SourceKind::Points && !domains.empty())
      for (const auto& d : domains) reads.emplace_back(w, d);
    else
      reads.emplace_back(w, std::nullopt);
  }
  std::vector<Source> sources;
  int status = 0;
  for (const auto& [w, domain] : reads) {
    PointFilter filter;
    // The filter holds the single stratum or target of this read.
    if (domain) (domain->first ? filter.strata : filter.targets).insert(domain->second);
    // Record files take north as a flag: true-north columns or the measured ones.
    Source s = w.kind == SourceKind::Points    ? readPointFile(w.file.path, filter, north)
               : w.kind == SourceKind::Records ? readRecordFile(w.file.path, north == North::True)
                                               : readPlotFile(w.file.path, w.asLineations);
    s.name = w.file.shown;
    if (domain)
      s.name += QStringLiteral(" [%1=%2]").arg(domain->first ? QStringLiteral("stratum") : QStringLiteral("target"),
                                               domain->second);
    // An empty domain is only reported; it stays a source with no data.
    if (domain && !s.failed && s.planes.empty() && s.lineations.empty())
      err << shownSafely(s.name) << QStringLiteral(": ") << said("この区分の姿勢はありません", "no attitudes in this domain") << QLatin1Char('\n');
    for (const QString& p : s.unreadableAt)
      err << said("描けない姿勢: ", "not plotted: ") << shownSafely(p) << QLatin1Char('\n');
    for (const QString& p : s.problems)
      err << said("読めない行を飛ばしました: ", "skipped a line that cannot be read: ") << shownSafely(p) << QLatin1Char('\n');
    if (s.unreadable)
      err << shownSafely(w.file.shown) << QStringLiteral(": ")
          << said("%1 件の姿勢が読めず描きません", "%1 attitudes cannot be read and are not plotted").arg(s.unreadable)
          << QLatin1Char('\n');
    // The failure is recorded but the loop goes on, so every file's problems are reported before
    // the command stops.
    if (s.failed) {
      err << QStringLiteral("vantrel stereonet: ") << shownSafely(s.error) << QLatin1Char('\n');
      status = 1;
      continue;
    }
    // A plot file that yields no attitude but had unreadable lines is taken as some other file. An
    // empty plot file with no problems still passes.
    if (w.kind == SourceKind::PlotFile && s.planes.empty() && s.lineations.empty() && !s.problems.isEmpty()) {
      err << QStringLiteral("vantrel stereonet: ")
          << said("ステレオネットのファイルとして読めません: ", "not a stereonet plot file: ") << shownSafely(w.file.shown) << QLatin1Char('\n');
      status = 1;
      continue;
    }
    // Turns apply after reading and any north correction, to every datum of every source.
    if (!turns.empty()) turnSource(s, turns);
    sources.push_back(std::move(s));
  }
  err.flush();
  // Any failed file stops the command before any statistics or picture is made.
  if (status != 0) return status;
  // For example, with 3 sources, --density-source 4 gives index 3, which names no source.
  if (options.densitySource >= static_cast<int>(sources.size()))
    return usage(said("--density-source の番号のデータ元がありません (データ元は %1 つ)",
                      "--density-source names no source (there are %1)")
                     .arg(sources.size()));

  // One line per source and kind: a source with both gives its poles and its lineations.
  if (stats)
    for (const Source& s : sources) {
      // The poles' line is printed when there are planes, or when there are neither planes nor
      // lineations, so a source with no data still gets one line.
      if (!s.planes.empty() || s.lineations.empty()) out << statsLine(shownSafely(s.name), poleVectors(s), false, withFabric) << QLatin1Char('\n');
      if (!s.lineations.empty()) out << statsLine(shownSafely(s.name), lineationVectors(s), true, withFabric) << QLatin1Char('\n');
    }
  out.flush();
  if (!csvOutput.isEmpty()) {
    QString why;
    // On failure `why` carries the reason, and the command ends with 1 even though any statistics
    // lines were already printed.
    if (!writeBytes(csvOutput, statsCsvBytes(sourceStats(sources), north), &why)) {
      err << QStringLiteral("vantrel stereonet: ") << said("統計を保存できません: ", "the statistics cannot be saved: ")
          << csvOutput << QStringLiteral(" (") << why << QStringLiteral(")\n");
      return 1;
    }
  }

  if (!output.isEmpty()) {
    Plotter plot;
    size_t poles = 0, lineations = 0;
    // Totals over all sources decide the defaults below.
    for (const Source& s : sources) poles += s.planes.size(), lineations += s.lineations.size();
    // With --show, only what it lists is drawn. Contours are also drawn whenever --contours was
    // given.
    if (show) {
      options.poles = show->contains(QLatin1String("poles"));
      options.greatCircles = show->contains(QLatin1String("planes"));
      options.lineations = show->contains(QLatin1String("lineations"));
      options.contours = show->contains(QLatin1String("contours")) || contours.has_value();
      options.rose = show->contains(QLatin1String("rose"));
      // "stats" turns on both the analysis and the statistics written on the figure.
      options.analysis = options.statsOnFigure = show->contains(QLatin1String("stats"));
      options.betaAxis = show->contains(QLatin1String("beta"));
    } else {
      // Density shading says something once there are enough data; thousands of great
      // circles only hide it.
      options.contours = (options.lineationDensity ? lineations : poles) >= 20 || contours.has_value();
      options.greatCircles = poles <= 500;
    }
    // Labelled contour lines come only from --contours; otherwise the density is shown as shading.
    options.contourLines = contours.has_value();
    plot.setOptions(options);
    // The sources are moved into the plotter; they are not used after this.
    plot.setSources(std::move(sources));
    QString error;
    // The format was already checked against the extension, so an error here comes from drawing or
    // writing the file.
    if (!savePicture(plot, output, &error)) {
      err << QStringLiteral("vantrel stereonet: ") << error << QLatin1Char('\n');
      return 1;
    }
  }
  return 0;
}

}  // namespace vantrel::stereonet
