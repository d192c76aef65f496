#pragma once
// Clinometer records carried into a point file: a record updates the points that carry its
// ID as measurement number, or else becomes a new point at its own GPS position.
#include "points/point_file_keeper.h"
#include "points/point_table.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vantrel::tiltrak {

struct ClinoRecord {
  double id = 0;
  QString strike, dip, lineation, plunge, dateTime;
  double deviceDeclination = 0;
  double lon = -999999999, lat = -999999999;  // degrees x 100000; -999999999 without a position
};

// ddmm.mmmm (degreeDigits 2) or dddmm.mmmm (3) in degrees x 100000.
double positionAngle(const QString& text, int degreeDigits);
// The record of a List2 line; nullopt for a line of 4 fields or fewer.
std::optional<ClinoRecord> recordFromListLine(const QString& line);

struct RegistrationResult {
  int written = 0;   // points updated plus points added
  int added = 0;
  int unplaced = 0;  // records that updated no point and have no position north and east
  bool full = false;  // the table could take no more points
  std::vector<std::pair<double, double>> addedAt;  // lon, lat (degrees x 100000) of each point added
};
// Applies the records in order to the entries of the point file itself (entries of other
// files and a new entry not saved yet are left alone).
RegistrationResult registerRecords(PointTable& table, const std::vector<ClinoRecord>& records);

// The records applied to the point file at `path` as it is on disk, through the keeper:
// the lines of the points they update are replaced, new points appended, every other line
// left as it is. `report` tells a file too large to take (then nothing is written).
KeeperResult registerIntoPointFile(const QString& path, const std::vector<ClinoRecord>& records,
                                   RegistrationResult& result, PointLoadReport& report);

}  // namespace vantrel::tiltrak
