// The clinometer window's record list: List1 shows, List2 keeps the record lines.
#include "devices/record_list.h"
#include "devices/record_table.h"
#include "devices/tiltrak_read2.h"

#include "core/paths.h"
#include "core/textfile.h"

namespace vantrel {

void Tiltrak_Read2::Tiltrak_out(const QString& path) {
  Label3->setText(pick("磁北表示", "Magnetic North"));
  Check2->setChecked(false);
  List1->clear();
  List2->clear();
  if (!fileExists(path)) return;
  const auto lines = readLines(path);
  if (!lines) return;
  const tiltrak::RecordList list = tiltrak::tiltrakOutRows(*lines);
  List1->addItems(list.rows);
  List2->addItems(list.lines);
}

void Tiltrak_Read2::Tiltrak_out2(const QString& /*path*/) {
  Label3->setText(Check2->isChecked() ? pick("真北表示", "True North") : pick("磁北表示", "Magnetic North"));
  QStringList lines;
  for (int i = 0; i < List2->count(); ++i) lines << List2->item(i)->text();
  List1->clear();
  List1->addItems(tiltrak::tiltrakOut2Rows(lines, Check2->isChecked(), Text1->text()));
}

void Tiltrak_Read2::Command18_Click() {
  const QString name = FileImage->fileName();
  Tiltrak_out2(joinPath(DirImage->path(), name));
  Label14->setText(name);
}

void Tiltrak_Read2::Command13_Click() {
  Tiltrak_out(tiltrak::tablePath());
  Label13->setText(pick("Tiltrakメモリー表示", "Tiltrak Memory View"));
}

}  // namespace vantrel
