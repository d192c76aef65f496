#pragma once
// The field guide of the survey points in a region, copied to the card's files folder:
// each point's summary line into pdata.txt, its memo, its photos as a small 256-colour
// bitmap and a small JPEG, and their sounds.
#include "pda/sd_card.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

namespace vantrel::pda {

// A region in degrees x 100000; bounds count as inside.
struct GuideRegion {
  double west = 0, north = 0, east = 0, south = 0;
  bool contains(double x, double y) const { return x >= west && x <= east && y >= south && y <= north; }
};

// The media record names ("<name>.dat") of the points of `pointFile` inside `region`, in
// file order: field 9 before its first "*", or field 10 when field 9 holds no "*".
QStringList guideRecordsInRegion(const QString& pointFile, const GuideRegion& region);

// A path with its extension replaced: the file name up to and including its first ".",
// then `ext`. A name without "." is returned unchanged.
QString withExtension(const QString& path, const QString& ext);

struct GuideCopyResult {
  bool ok = true;
  int points = 0;        // lines written to pdata.txt
  int photos = 0;        // photos converted
  QStringList skipped;   // names from the records that were not usable, with the reason
  QString error;         // the card file that could not be written, when !ok
};

// The field guide copied one media record at a time, so that a long copy can give way to
// the window between records; pdata.txt is written by finish().
class GuideCopier {
 public:
  GuideCopier(const QString& imageFolder, const PdaDataSet& card, CardWriter& writer);
  // Copies one record's guide; false when a card file could not be written.
  bool add(const QString& recordName);
  // Writes pdata.txt with the summary lines of the records added.
  bool finish();
  const GuideCopyResult& result() const { return r_; }

 private:
  QDir images_, files_;
  CardWriter& writer_;
  QByteArray pdata_;
  GuideCopyResult r_;
};

// Copies the field guide of each media record of `recordNames` (names inside
// `imageFolder`) to the card and writes <card>/files/pdata.txt with their summary lines
// (an empty file when there are none). Stops at the first card file that cannot be written.
GuideCopyResult copyFieldGuides(const QString& imageFolder, const QStringList& recordNames, const PdaDataSet& card,
                                CardWriter& writer);

}  // namespace vantrel::pda
