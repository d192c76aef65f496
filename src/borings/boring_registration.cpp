/*
 * Turns boring logs into point-file lines and writes them. registerBoringLogs reads each named
 * log's header and leaves out, with a reason, every log it cannot use. For each remaining log it
 * builds one line through logPosition and boringRecordLine, and it hands all the lines to
 * writePointLines in one call at the end. When appending, it first reads the target through
 * registeredNames, so logs already linked there are skipped. A log of another datum returns before
 * any write.
 */
#include "borings/boring_registration.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/paths.h"
#include "points/point_files.h"
#include "points/point_record.h"
#include "points/point_table.h"

#include <QFile>
#include <QFileInfo>

#include <QSet>

namespace vantrel {
namespace {

// Rounds by formatting with three decimal places and reading the text back, so the value is
// exactly the one the mask would print.
double rounded3(double v) { return val(formatMask(v, QStringLiteral("###################.##0"))); }

// Removes only plain blanks (U+0020) at both ends; tabs and other whitespace stay in the result.
QString trimBlanks(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
  while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
  return s.mid(a, b - a);
}

}  // namespace

std::optional<LogPosition> logPosition(const BoringLogHeader& h) {
  const double latD = val(h.lat_d), latM = val(h.lat_m), latS = val(h.lat_s);
  const double lonD = val(h.lon_d), lonM = val(h.lon_m), lonS = val(h.lon_s);
  // A degrees value of 0 or -1 on either axis marks a log without a position; minutes and seconds
  // are not checked.
  if (latD == 0 || lonD == 0 || latD == -1 || lonD == -1) return std::nullopt;
  LogPosition p;
  // Degrees, minutes and seconds become decimal degrees times 100000: 139° 30' 0" gives (500400 +
  // 1800 + 0) / 3600 = 139.5, so X = 13950000.
  p.x = rounded3((lonD * 3600 + lonM * 60 + lonS) / 3600 * 100000);
  p.y = rounded3((latD * 3600 + latM * 60 + latS) / 3600 * 100000);
  return p;
}

QString boringRecordLine(const LogPosition& pos, const QString& name, const QString& link,
                         const RegistrationStyle& style) {
  const QString mask = QStringLiteral("############0.##0");
  QStringList f;
  f << QStringLiteral("1") << formatMask(pos.x, mask) << formatMask(pos.y, mask);
  // Fields 4 to 8 are single blanks, which puts the name ninth and the link tenth, where
  // registeredNames looks for it.
  for (int i = 4; i <= 8; ++i) f << QStringLiteral(" ");
  f << name << link << style.symbol << style.size;
  // Three colour fields follow, in the red, green, blue order of RegistrationStyle::mark.
  for (int c : style.mark) f << printForm(static_cast<double>(c));
  return f.join(QLatin1Char(','));
}

QStringList registeredNames(const QByteArray& bytes) {
  QStringList names;
  FieldArray fields(1000);
  for (const QByteArray& raw : splitRawLines(bytes)) {
    const int n = csv_split(fromCp932(raw), fields);
    // Only the file-name part of the link is kept, so an appended run compares bare log names, and
    // a log counts as registered even when it was linked from another folder.
    names << (n >= 10 ? lastPathPart(fields[10]) : QString());
  }
  return names;
}

// The name occupies the first kListNameWidth characters of a list line, so a longer file name
// comes back cut at that width.
QString listLineFileName(const QString& line) { return trimBlanks(line.left(kListNameWidth)); }

RegistrationRun registerBoringLogs(const QStringList& fileNames, const QString& folder, const QString& target,
                                   bool append, int mapDatum, const RegistrationStyle& style,
                                   const std::function<void(int)>& progress) {
  RegistrationRun run;
  QSet<QString> known;
  // Known names are gathered only when appending to an existing target; a new registration writes
  // the file anew and has nothing to compare against.
  if (append && QFileInfo::exists(target)) {
    QFile f(target);
    // A target that exists but is not a file, or that cannot be opened, fails the run before any
    // log is read.
    if (!QFileInfo(target).isFile() || !f.open(QIODevice::ReadOnly)) {
      run.failed = true;
      run.error = f.errorString();
      return run;
    }
    for (const QString& n : registeredNames(f.readAll())) known.insert(n);
  }

  QStringList lines;
  BoringLogHeader h;
  BorLineStore store;
  int count = 0;
  for (const QString& name : fileNames) {
    ++count;
    // count is 1-based and is reported before the log is checked, so a skipped log still advances
    // the progress.
    if (progress) progress(count);
    const QString path = joinPath(folder, name);
    const QString upper = path.toUpper();
    LogFormat format;
    // Upper-casing makes the extension test case-blind; any other extension skips the log.
    if (upper.endsWith(QLatin1String(".BOR"))) format = LogFormat::Bor;
    else if (upper.endsWith(QLatin1String(".XML"))) format = LogFormat::Xml;
    else {
      run.skipped.push_back({name, QStringLiteral("ファイルがありません(名前が切れています)")});
      continue;
    }
    int datum = -1;
    const LogRead r = readLogHeader(format, path, h, store, &datum);
    if (r != LogRead::Read) {
      run.skipped.push_back({name, logReadReason(r)});
      continue;
    }
    // The datum check comes before the position, duplicate and character checks, and it ends the
    // whole run: written is set to 0 and nothing reaches the file, not even logs already accepted.
    if (datum != mapDatum) {
      run.datumStopped = true;
      run.datumLog = name;
      run.written = 0;
      return run;
    }
    const auto pos = logPosition(h);
    if (!pos) {
      run.skipped.push_back({name, QStringLiteral("緯度・経度がありません")});
      continue;
    }
    // This check runs only when appending; a new registration writes every usable log.
    if (append && known.contains(name)) {
      run.skipped.push_back({name, QStringLiteral("登録済みです")});
      continue;
    }
    // A comma or line break in the name or path would shift the fields of the line.
    if (breaksFields(h.borehole_name) || breaksFields(path)) {
      run.skipped.push_back({name, QStringLiteral("ボーリング名かパスにカンマ(,)や改行があります")});
      continue;
    }
    // Point files are code page 932: a link written with "?" would name no file.
    if (const QString unfit = cp932Unfit(h.borehole_name + path); !unfit.isEmpty()) {
      run.skipped.push_back({name, QStringLiteral("ボーリング名かパスにシフトJISで書けない文字があります: ") + unfit});
      continue;
    }
    lines << boringRecordLine(*pos, h.borehole_name, path, style);
  }
  // written stays 0 when the write fails, and run.error carries the writer's message.
  if (!writePointLines(target, lines, append, &run.error)) {
    run.failed = true;
    return run;
  }
  run.written = static_cast<int>(lines.size());
  return run;
}

}  // namespace vantrel
