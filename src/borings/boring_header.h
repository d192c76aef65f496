#pragma once
// The header of one boring log, read from a boring exchange XML file or a .BOR text log.
// Neither reader parses anything: the XML reader searches the text for start and end tags,
// so no entity, reference or outside document is ever resolved; the .BOR reader takes
// values by line number. Both bound what they read.
#include <QString>

#include <optional>
#include <vector>

namespace vantrel {

// The header values both readers fill. Texts stay exactly as they stand in the log.
struct BoringLogHeader {
  QString borehole_name;     // ボーリング名 / line 6
  QString survey_name;       // 調査名 / line 2
  QString project_name;      // 事業工事名 / empty
  QString site_address;      // 調査位置住所 / line 7
  QString client;            // 発注機関名称 / line 10
  QString survey_company;    // 調査会社_名称 / line 12
  QString company_tel;       // 調査会社_TEL / line 13
  QString start_era, end_era;  // .BOR line 11, token 1
  double start_year = 0, start_month = 0, start_day = 0;
  double end_year = 0, end_month = 0, end_day = 0;
  QString elevation_datum;   // "TP" for XML
  QString collar_elevation;  // 孔口標高 / line 15
  QString total_length;      // 総掘進長 / first line of the last layer block
  QString groundwater_level; // 孔内水位_孔内水位 / "-" and line 20
  QString lat_d, lat_m, lat_s;
  QString lon_d, lon_m, lon_s;
  QString drilling_angle, drilling_azimuth;
  int datum_code = 0;        // XML: 0 Tokyo, 1 world; .BOR: 1 Tokyo, 2 world
};

// What became of one read. Only Read filled the header; every other outcome left it alone.
enum class LogRead { Read, MissingOrEmpty, Unreadable, TooLarge, TooManyLines, BadDatum };

// Largest log file either reader takes; a larger one is refused unread.
constexpr qint64 kMaxLogBytes = 16 * 1024 * 1024;
// Values one element scan keeps; further values are not taken.
constexpr int kMaxTagValues = 1000;
// Lines the .BOR line store holds; a longer log is refused, since its datum marker sits
// among the last lines and a cut log would read as the Tokyo datum.
constexpr int kMaxBorLines = 5000;

// The values of element `name` in `text`, in document order, at most `limit` of them.
// A value is the text between "<name>" and the next "</name>" after it, exactly as written.
// The scan always ends: every step moves past an end tag.
std::vector<QString> xml_tag_value(const QString& text, const QString& name, int limit = kMaxTagValues);

// The datum code a "測地系" value gives, by value conversion; nullopt when that is no whole
// number an int holds (a code beyond the int range would wrap into some datum).
std::optional<int> xmlDatumCode(QStringView value);

// Reads the exchange XML file at `path` into `h` (see BoringLogHeader for the elements).
// A "測地系" that is no whole number an int holds gives BadDatum.
LogRead xml_boring_header_read(const QString& path, BoringLogHeader& h);

// The lines of the .BOR log read last (entries 1..count; entry 0 unused).
struct BorLineStore {
  std::vector<QString> bor_line = std::vector<QString>(1);
  int bor_line_count = 0;
  // Line k of the log read last; empty beyond the count.
  const QString& line(int k) const;
};

// Loads the lines of a .BOR log. A line ends at CR or CR LF. On any outcome but Read the
// store holds no lines.
LogRead BASE_R(const QString& path, BorLineStore& store);
// Takes the header values of the log `BASE_R` loaded last.
void BASE_hed(const BorLineStore& store, BoringLogHeader& h);

// The two formats of the registration window.
enum class LogFormat { Xml, Bor };
// Reads one log of `format` into a fresh header (nothing of an earlier log carries over).
// `datum` receives the log's datum in the datum-flag coding (0 Tokyo, 1 world).
LogRead readLogHeader(LogFormat format, const QString& path, BoringLogHeader& h, BorLineStore& store,
                      int* datum = nullptr);

// A short Japanese reason for a read that gave nothing.
QString logReadReason(LogRead r);

}  // namespace vantrel
