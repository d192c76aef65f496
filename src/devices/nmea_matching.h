#pragma once
// GPS fixes for clinometer records: $GPRMC fixes of NMEA logs counted in seconds of the
// user's standard time, the first fix within 15 s of a record, the rewrite of a record
// file with matched positions, and the NMEA file written from records with positions.
#include "points/route_logs.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel::tiltrak {

// Seconds from 1 January 2006 00:00; an hour past 23 counts on into the next day. Nullopt
// for a time the 32-bit count cannot hold (before 1938 or after 2074) or a date part beyond
// 16 bits.
std::optional<qint32> timeCount(int year, int month, int day, double hour, double minute, double second);
// The time count of a record's column 8; nullopt when it is no date and time.
std::optional<qint32> recordTimeCount(const QString& column8);

struct GpsFix {
  qint32 count = 0;
  RmcFix rmc;
};

// $GPRMC lines a reading left out, by reason.
struct DroppedFixes {
  int checksum = 0;  // the checksum does not fit the sentence
  int badTime = 0;   // the date or time is not one (31 February, 25 o'clock, letters)
  int total() const { return checksum + badTime; }
};

class GpsFixTable {
 public:
  // Fixes a reading keeps at most.
  static constexpr int kLimit = 100000;
  void clear() {
    fixes_.clear();
    dropped_ = {};
  }
  // GPS_Fix_Read: the $GPRMC fixes of the logs in order; `offsetHours` is added to the
  // UTC hour. Files that cannot be read add nothing. Returns the number of fixes.
  int read(const QStringList& paths, double offsetHours);
  // Adds the fixes of one log's lines.
  void addLines(const QStringList& lines, double offsetHours);
  // Fix_Match: the index of the first valid fix within 15 s of `t`; -1 for none. Void
  // fixes (status V) carry no position and are passed over.
  int match(qint32 t) const;
  const std::vector<GpsFix>& fixes() const { return fixes_; }
  // The $GPRMC lines left out since the table was last emptied.
  const DroppedFixes& dropped() const { return dropped_; }

 private:
  std::vector<GpsFix> fixes_;
  DroppedFixes dropped_;
};

// The lines of a record file with matched positions in columns 18 to 21: header lines
// dropped, reading stopped at "END". `matched` counts the records that got a fix,
// `undated` those whose column 8 is no date and time (they keep their lines).
QStringList matchRecordLines(const QStringList& fileLines, const GpsFixTable& fixes, int* matched = nullptr,
                             int* undated = nullptr);

struct NmeaExport {
  QByteArray bytes;    // the NME file, CR LF line ends, code page 932; empty when no record was taken
  int exported = 0;
  int undated = 0;     // records with a position but no readable date and time
  int unpositioned = 0;  // records without a position (none, void "-", or no N/S letter)
};
// The NME file of the List2 lines: "@Sonygps/ver1.0/wgs-84", then $GPGGA and $GPRMC for a
// first point and for each record with a position, at its time plus `cameraSeconds` minus
// `offsetHours`, with checksums. Written straight into bytes, with no text per line: an
// export may hold 100,000 records.
NmeaExport nmeaExport(const QStringList& listLines, double offsetHours, double cameraSeconds);

}  // namespace vantrel::tiltrak
