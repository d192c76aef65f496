/*
 * Turns each line of a point file into a small card file for the field terminal and reports what
 * happened. transferPoints reads the point file, and cardPointFile turns each readable line into a
 * name and eight lines. Lines whose name could leave the chisou folder are set aside. Each file is
 * written as CP932 text with CRLF endings through the given CardWriter, and the run stops at the
 * first write that fails. transferMessage turns the counts, lists and outcome into the message
 * shown to the user.
 */
#include "pda/point_transfer.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/csv.h"
#include "core/textfile.h"
#include "core/folders.h"
#include "points/point_lines.h"
#include "points/point_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::pda {

// Degrees x 100000 to arc-seconds: "12345" is 0.12345 degrees, times 3600 gives 444.42.
QString cardSeconds(const QString& field) {
  return printForm(val(field) / 100000.0 * 3600.0).trimmed();
}

std::optional<CardPointFile> cardPointFile(const QString& pointLine) {
  FieldArray f(kTransferFields);
  const int count = csv_split(pointLine, f);
  // Field 9 holds the point number; a line without one gives no card file.
  if (f[9].isEmpty()) return std::nullopt;
  QString no = f[9];
  const qsizetype star = no.indexOf(QLatin1Char('*'));
  // Everything from the first '*' on is dropped from the number.
  if (star >= 0) no.truncate(star);
  // A number not starting with '2' gets "20" in front, and '-' becomes '_': "15-3" becomes
  // "2015_3", and its tail after '_' is "3".
  if (!no.startsWith(QLatin1Char('2'))) no.prepend(QStringLiteral("20"));
  no.replace(QLatin1Char('-'), QLatin1Char('_'));
  const qsizetype us = no.indexOf(QLatin1Char('_'));
  if (us < 0) return std::nullopt;

  const QString tail = no.mid(us + 1);
  const QString lon = cardSeconds(f[2]);
  const QString lat = cardSeconds(f[3]);
  // The two trailing attributes are taken only when the line split into at least 21 fields;
  // shorter lines leave them empty.
  const QString f50 = count >= 21 ? f[50] : QString();
  const QString f21 = count >= 21 ? f[21] : QString();
  const QString c = QStringLiteral(",");

  CardPointFile out;
  out.name = no;
  // The first line alone carries fields 7 and 8 and the two attributes; the number appears twice
  // and the tail comes last.
  out.lines << QStringLiteral("1,") + lon + c + lat + QStringLiteral(",,,,") + f[7] + c + f[8] + c + no + c + no +
                   c + f50 + c + f21 + QStringLiteral(", , , ") + tail;
  // The seven lines after it repeat the position and number with the attribute fields left empty.
  const QString rest = QStringLiteral("1,") + lon + c + lat + QStringLiteral(",,,,,,") + no + c + no +
                       QStringLiteral(",,,,1,") + tail;
  for (int i = 0; i < 7; ++i) out.lines << rest;
  return out;
}

TransferResult transferPoints(const QString& pointFile, const PdaDataSet& card, CardWriter& writer) {
  TransferResult r;
  // A missing or zero-length point file leaves the outcome at NoPointFile with nothing counted.
  if (pointFile.isEmpty() || QFileInfo(pointFile).size() <= 0) return r;
  // The lines as the map and every other output read them.
  const PointFileText in = readPointFileText(pointFile);
  if (!in.ok()) return r;
  const QString fileName = QFileInfo(pointFile).fileName();

  const QString folder = card.pointFolder();
  bool folderReady = false;
  for (size_t li = 0; li < in.lines.size(); ++li) {
    if (!in.decodable(li)) {
      // Line numbers in the report count from 1.
      r.undecodable << undecodableLineText(fileName, static_cast<qsizetype>(li) + 1);
      continue;
    }
    const auto file = cardPointFile(in.text(li));
    // A line with no name or no '_' is passed over without being counted anywhere.
    if (!file) continue;
    // The name comes from the data: it must stay one file inside chisou.
    if (!isSafeCardFileName(file->name)) {
      ++r.unsafeNames;
      r.unsafe << file->name;
      continue;
    }
    // The folder is made only when the first file is about to be written, so a point file giving
    // nothing leaves the card untouched.
    if (!folderReady) {
      if (!makeFolders(folder)) {
        r.outcome = TransferResult::Outcome::Failed;
        r.error = QDir::toNativeSeparators(folder);
        return r;
      }
      folderReady = true;
    }
    QString all;
    // Every line ends in CRLF, the last one included.
    for (const QString& l : file->lines) all += l + QStringLiteral("\r\n");
    const QString path = QDir(folder).filePath(file->name + QStringLiteral(".csv"));
    QString why;
    if (!writer.write(path, toCp932(all), &why)) {
      r.outcome = TransferResult::Outcome::Failed;
      r.error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
      return r;
    }
    ++r.written;
  }
  // NothingWritten even when lines were set aside as unsafe or undecodable; those show in the
  // message.
  r.outcome = r.written > 0 ? TransferResult::Outcome::Written : TransferResult::Outcome::NothingWritten;
  return r;
}

QString transferMessage(const TransferResult& r) {
  QString m;
  switch (r.outcome) {
    case TransferResult::Outcome::NoPointFile:
      m = QString::fromUtf8("転送する地点データがありません（地点ファイルがないか空です）。");
      break;
    case TransferResult::Outcome::NothingWritten:
      m = QString::fromUtf8("転送できる地点データがありませんでした。ＳＤカードには何も書き込んでいません。");
      break;
    case TransferResult::Outcome::Written:
      m = QString::fromUtf8("情報登録の地点データをＳＤカードに転送しました。");
      break;
    case TransferResult::Outcome::Failed:
      m = QString::fromUtf8("ＳＤカードへの書き込みに失敗したため、転送を中止しました（%1 件は転送済み）。\n%2")
              .arg(r.written)
              .arg(r.error);
      break;
  }
  if (!r.undecodable.isEmpty())
    m += QString::fromUtf8("\n文字として読めない行は転送していません:\n") + r.undecodable.mid(0, 20).join(QLatin1Char('\n'));
  if (r.unsafeNames > 0)
    m += QString::fromUtf8("\nファイル名に使えない地点名 %1 件は転送していません: %2")
             .arg(r.unsafeNames)
             .arg(r.unsafe.mid(0, 5).join(QStringLiteral(", ")));
  return m;
}

}  // namespace vantrel::pda
