#pragma once
// The files an import writes besides the point files: photos and their media records.
#include "core/file_journal.h"
#include "gis/import_parts.h"

#include <QHash>
#include <QString>

#include <map>
#include <vector>

namespace vantrel::gis {

// The numbers of the photos a plan gives, after those the image folder and the records hold.
class PhotoSlots {
 public:
  explicit PhotoSlots(QString folder);
  // The next free number for `reg` whose media record lists `listed`.
  int next(const QString& reg, const QString& listed);

 private:
  QString folder_;
  QHash<QString, int> taken_;
};

// The stored copy and the original of `p` as files of the change; its entry added to
// `records` (which hold each record as planned).
QString photoFiles(const PlannedPhoto& p, const QString& mapFolder, MediaRecords& records, std::vector<JournalFile>* files);
// The media records as files of the change.
void mediaRecordFiles(const MediaRecords& records, const QString& mapFolder, std::vector<JournalFile>* files);

}  // namespace vantrel::gis
