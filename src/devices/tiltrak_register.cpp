// The clinometer window's registration of records as survey points.
#include "devices/registration.h"
#include "devices/tiltrak_read2.h"

#include "core/basic_number.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "points/point_file_keeper.h"
#include "points/point_files.h"
#include "points/point_table.h"
#include "state/program_state.h"

#include <QFileInfo>

namespace vantrel {

// With a point file already set, registration runs at once. Otherwise the chosen file must lie
// under a folder named chisou_men, and the part before that folder becomes the data folder:
// /d/survey/chisou_men/a.csv gives data folder /d/survey and point file a.csv. A cancelled dialog
// gives an empty path and so gets the same message.
void Tiltrak_Read2::Command24_Click() {
  ProgramState& st = programState();
  if (!st.point_file.isEmpty()) return Tiltrak_File_Make();
  const QString chosen = prompter().saveFile(QStringLiteral("地点記録ファイルの選択"), st.data_folder,
                                             QStringLiteral("CSVファイル (*.CSV *.csv);;全てのファイル (*)"));
  const QString p = toSlashes(chosen);
  const qsizetype at = p.indexOf(QLatin1String("/chisou_men"));
  const QString name = lastPathPart(p);
  if (at < 0 || !isSafeComponent(name)) {
    prompter().message(QStringLiteral("地点登録ファイルを選択して下さい。(必ず\\chisou_menフォルダ内)"));
    return;
  }
  st.data_folder = p.left(at);
  st.point_file = name;
  Tiltrak_File_Make();
}

void Tiltrak_Read2::Tiltrak_File_Make() {
  ProgramState& st = programState();
  if (st.point_file.trimmed().isEmpty()) {
    prompter().message(QStringLiteral("データ地点ファイルが設定してありません。ヴァントレルの基本設定を行って下さい。"));
    return;
  }
  // The chisou_men folder is found whatever its letter case.
  const QString path = joinPath(findCaseInsensitive(st.data_folder, QStringLiteral("chisou_men")), st.point_file);
  writeRsport(false);
  const QStringList lines = selectedLines();
  // An empty selection ends the run without a message.
  if (lines.isEmpty()) return;
  std::vector<tiltrak::ClinoRecord> records;
  for (const QString& l : lines)
    if (auto r = tiltrak::recordFromListLine(l)) records.push_back(*r);

  tiltrak::RegistrationResult result;
  PointLoadReport report;
  const KeeperResult written = tiltrak::registerIntoPointFile(path, records, result, report);
  // An over-limit point file stops the run here with the load report; nothing else is reported.
  if (report.overLimit) {
    prompter().message(loadReportMessage(report));
    return;
  }
  if (written.failed) {
    prompter().message(pick("地点登録ファイルに書き込めません: ", "The point file cannot be written: ") + written.error);
    return;
  }
  PointTable& shown = pointTable();
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // Canonical paths are compared, so the open table is updated in memory only when it is the very
  // file written, even if it was reached by another path.
  if (!shown.path.isEmpty() && QFileInfo(shown.path).canonicalFilePath() == canonical) {
    tiltrak::registerRecords(shown, records);
    // The entries the records changed hold their new lines, so that a panel opened on one
    // of them now, or a delete, meets the line as it is (no change by another window).
    std::vector<QByteArray> onDisk;
    if (written.written && readPointFileLines(path, onDisk)) {
      PointFileLines now;
      now.lines = std::move(onDisk);
      for (PointEntry& e : shown.entries()) {
        // Only entries of source 0 that have a file line, are not reserved, and whose number holds
        // '*' are checked against the records.
        if (e.source != 0 || e.reserved || e.fileLine < 0 || !e.number.contains(QLatin1Char('*'))) continue;
        bool patched = false;
        // An entry belongs to a record when its label's value equals the record's ID.
        for (const tiltrak::ClinoRecord& r : records) patched = patched || val(e.label) == r.id;
        if (!patched) continue;
        const PointFileLines::Match m = now.find({e.number, e.fileLine, e.raw});
        // Entries whose line is unchanged or not found keep what they already hold.
        if (m.how != PointFileLines::Found::Changed) continue;
        e.fileLine = m.line;
        e.raw = now.lines[static_cast<size_t>(m.line)];
      }
    }
  }
  const QString n = QString::number(result.written);
  QString message = programState().english() ? n + QStringLiteral(" Data Saved") : n + QStringLiteral("個のデータを書き込みました。");
  // Records that went nowhere are told, so a count below the selection is never a riddle.
  if (result.unplaced > 0)
    message += pick("\n%1個のデータは同じ計測番号の地点も北緯・東経の緯度経度もないため登録されていません。",
                    "\n%1 records were not registered: no point carries their ID and they have no north and east position.")
                   .arg(result.unplaced);
  // New points off the open sheet are written but not drawn: said, so that a map without
  // them is no riddle either.
  if (result.added > 0 && openSheetArea) {
    const std::optional<QRectF> area = openSheetArea();
    qsizetype outside = 0;
    // With no open sheet, every added point counts as outside, but the message then names the
    // missing sheet instead.
    for (const auto& [lon, lat] : result.addedAt)
      if (!area || !(lon >= area->left() && lon <= area->right() && lat >= area->top() && lat <= area->bottom())) ++outside;
    if (!area)
      message += pick("\n地形図が開かれていないため、新しい地点は地図に表示されません。",
                      "\nNo sheet is open: the new points do not appear on the map.");
    else if (outside > 0)
      message += pick("\n%1個のデータは開いている地形図の範囲外にあるため、地図には表示されません。",
                      "\n%1 records lie outside the open sheet and do not appear on it.")
                     .arg(outside);
  }
  if (result.full)
    message += pick("\n地点数が上限に達したため、残りのデータは登録されていません。",
                    "\nThe point file is full; the remaining records were not registered.");
  prompter().message(message);
  // review is a callback, called after the message only when it is set.
  if (review) review();
}

}  // namespace vantrel
