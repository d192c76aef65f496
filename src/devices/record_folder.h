#pragma once
// Where the clinometer's record files live: in the survey's data folder, so that a backup
// of the survey holds them.
#include <QString>
#include <QStringList>

namespace vantrel::tiltrak {

// <data folder>/Tiltrak; <program folder>/Tiltrak while no data folder is there.
QString recordsFolder();
// <program folder>/Tiltrak, where record files were kept before.
QString oldRecordsFolder();

struct AdoptedRecords {
  QStringList moved;   // names now in the records folder
  QStringList left;    // names left in the old folder: the records folder holds a file of
                       // that name already (in any letter case), or the file could not be copied
};
// Moves the record files of the old folder into the records folder: each is written whole
// there before the old one is removed. None replaces a file of the records folder, nor
// joins one whose name differs only in letter case.
AdoptedRecords adoptOldRecords();

}  // namespace vantrel::tiltrak
