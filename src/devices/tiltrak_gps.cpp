// The clinometer window's GPS tools: positions from NMEA logs into a record file, and an
// NMEA file from records with positions.
#include "devices/nmea_matching.h"
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"

#include "core/basic_number.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "platform/twips.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QFile>

namespace vantrel {

void Tiltrak_Read2::Command14_Click() {
  // The frame is shown at a fixed twips place and raised above the controls it overlaps.
  Frame1->move(twipsToPx(240), twipsToPx(4660));
  Frame1->show();
  Frame1->raise();
}

void Tiltrak_Read2::Command15_Click() { Frame1->hide(); }

void Tiltrak_Read2::Command4_Click() {
  QStringList logs;
  for (const QString& name : FileGPS2->selectedNames()) logs << joinPath(DirGPS2->path(), name);
  // The fix table is filled from every selected log before a record file is checked, so it is read
  // even when none is chosen.
  GpsFixTable.read(logs, val(Text2->text()));
  const QString name = FileImage->fileName();
  if (name.isEmpty()) {
    prompter().message(pick("緯度経度を書き込むTiltrak収録ファイルを選択して下さい。",
                            "Please choose the record file to write the positions into."));
    return;
  }
  const QString path = joinPath(DirImage->path(), name);
  // The record file is first read whole within kTextFileLimit; these bytes are what the .bak copy
  // holds.
  const FileRead source = readBoundedFile(path, kTextFileLimit);
  if (!source.ok()) {
    prompter().message(readFaultText(source, path, programState().english()));
    return;
  }
  const QByteArray& old = source.bytes;
  const auto lines = readLines(path);
  // The header follows the language: the English header, or the Japanese header with 計測NO.
  QStringList out{programState().english() ? tiltrak::headerEnglish() : tiltrak::headerMatched()};
  int matched = 0, undated = 0;
  out += tiltrak::matchRecordLines(lines.value_or(QStringList()), GpsFixTable, &matched, &undated);
  // The file is rewritten only after a copy of it is kept beside it.
  QString error;
  // The .bak copy is written first; if that fails, the record file is not rewritten.
  if (!writeBytes(path + QStringLiteral(".bak"), old, &error) || !writeLines(path, out, &error)) {
    prompter().message(pick("Tiltrak収録ファイルを書き換えられません: ", "The record file cannot be rewritten: ") + error);
    return;
  }
  FileImage->refresh();
  FileImage->setFileName(name);
  // The list is refreshed and the rewritten file chosen again before the view is redrawn.
  saihyouji();
  // What was matched, and every fix or record left without a position and why.
  QString said = pick("%1個のデータに緯度経度を書き込みました。", "Positions were written to %1 records.").arg(matched);
  const tiltrak::DroppedFixes& dropped = GpsFixTable.dropped();
  // Each count is told only when it is above zero.
  if (dropped.checksum > 0)
    said += QLatin1Char('\n') + pick("GPSファイルの%1行はチェックサムが合わないため使いませんでした。",
                                      "%1 lines of the GPS files were left out: their checksum is wrong.")
                                     .arg(dropped.checksum);
  if (dropped.badTime > 0)
    said += QLatin1Char('\n') + pick("GPSファイルの%1行は日付・時刻が正しくないため使いませんでした。",
                                      "%1 lines of the GPS files were left out: their date or time is not valid.")
                                     .arg(dropped.badTime);
  if (undated > 0)
    said += QLatin1Char('\n') + pick("%1個のデータは日時が読めないため緯度経度を書き込めませんでした。",
                                      "%1 records got no position: their date and time cannot be read.")
                                     .arg(undated);
  prompter().message(said);
}

void Tiltrak_Read2::Command16_Click() {
  const QStringList lines = selectedLines();
  if (lines.isEmpty()) {
    prompter().message(QStringLiteral("データを選択して下さい。"));
    return;
  }
  // The save dialog is asked before the export is made, so it opens even when no selected record
  // can be exported.
  const QString path =
      prompter().saveFile(QString(), userFolder(), QStringLiteral("NMEファイル (*.NME *.nme);;全てのファイル (*)"));
  const tiltrak::NmeaExport e = tiltrak::nmeaExport(lines, val(Text3->text()), val(Text4->text()));
  // A count of zero is told even when the dialog was cancelled.
  if (e.exported == 0) {
    prompter().message(QStringLiteral("選択されたデータがありません。"));
    return;
  }
  // A cancelled dialog writes nothing.
  if (path.isEmpty()) return;
  if (!writeBytes(path, e.bytes)) {
    prompter().message(QStringLiteral("NMEファイルを作成できません: ") + path);
    return;
  }
  // Selected records left out are told, with why.
  QStringList leftOut;
  if (e.unpositioned > 0)
    leftOut << pick("%1個のデータは緯度経度がないため書き込まれませんでした。",
                    "%1 records were not written: they have no position.")
                   .arg(e.unpositioned);
  if (e.undated > 0)
    leftOut << pick("%1個のデータは日時が読めないため書き込まれませんでした。",
                    "%1 records were not written: their date and time cannot be read.")
                   .arg(e.undated);
  // Records left out are told after the file is written, and only when any were left out.
  if (!leftOut.isEmpty()) prompter().message(leftOut.join(QLatin1Char('\n')));
}

}  // namespace vantrel
