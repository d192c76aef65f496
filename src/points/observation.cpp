/*
 * Turns one point record into an Observation and finds the memo files of a registration number.
 * readObservation sends the strike and dip texts to readPlane or readLineation, depending on
 * whether the point is a lineation point, and sends the trend and plunge texts to readLineation.
 * It then picks the kind from what was read or from the symbol words, and finally applies the
 * declination to get true-north values. Memos are found case-insensitively, either folder by
 * folder (readMemo) or through a MemoIndex listed once. Each file is decoded by decodeMemo and
 * merged by memoOf, which drops empty and repeated texts.
 */
#include "points/observation.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"
#include "core/strike_dip.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Packs a colour as 0xRRGGBB, with each part rounded and clamped to 0..255 and a non-finite part
// read as 0. For example, {300, 12.4, -5} gives 255<<16 | 12<<8 | 0 = 0xFF0C00.
int colourOf(const std::array<double, 3>& rgb) {
  auto c = [](double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(std::nearbyint(v), 0.0, 255.0)) : 0; };
  return c(rgb[0]) << 16 | c(rgb[1]) << 8 | c(rgb[2]);
}

// The "cannot be read" message in the current language, naming the field and quoting the text as
// written.
QString cannotRead(const char* jaWhat, const char* enWhat, const QString& text) {
  return programState().japanese() ? QStringLiteral("%1「%2」が読めません").arg(QString::fromUtf8(jaWhat), text)
                                   : QStringLiteral("%1 \"%2\" cannot be read").arg(QString::fromUtf8(enWhat), text);
}

// The number of a dip or plunge text: its leading number ("45SE" is 45).
double leadingNumber(const QString& text) { return val(text); }

// A strike-like text (a strike, or a trend) read as the map reads it: the azimuth the text
// names and the signed dip of `dipText`.
void mapReading(const QString& strikeText, const QString& dipText, double& azimuth, double& signedDip) {
  // Both outputs start at 0, so whatever readAttitude leaves unset reads as 0.
  azimuth = 0;
  signedDip = 0;
  // readAttitude gets a copy of the dip text, so the caller's text stays as it was.
  QString dip = dipText;
  readAttitude(strikeText, dip, azimuth, signedDip);
}

// A lineation from a trend and a plunge text (fields 7 and 8 of a lineation point, or
// 22 and 23): the trend as the map's arrow points, the plunge when it lies in 0..90.
void readLineation(const QString& trendText, const QString& plungeText, Observation& o, bool& unreadable) {
  // Upper-cased so that every check and the reading see letter case alike.
  const QString t = trendText.toUpper(), p = plungeText.toUpper();
  if (t.isEmpty()) {
    o.problems << tr2("線構造の方位がありません", "a plunge without a trend");
    unreadable = true;
    return;
  }
  if (!strikeReadable(t)) {
    o.problems << cannotRead("線構造の方位", "trend", trendText);
    unreadable = true;
    return;
  }
  // An empty plunge is allowed: the trend alone is then kept.
  if (!p.isEmpty() && !dipReadable(p)) {
    o.problems << cannotRead("プランジ", "plunge", plungeText);
    unreadable = true;
    return;
  }
  double a = 0, ignored = 0;
  // Only the azimuth is wanted here, so the dip text is empty and the signed dip is thrown away.
  mapReading(t, QString(), a, ignored);
  // trendTurn's turn for this text is added to the azimuth, then the sum is wrapped to 0..360.
  o.trend = azimuth360(a + trendTurn(t));
  if (p.isEmpty()) return;
  const double plunge = leadingNumber(p);
  // A plunge above 90 goes to leftEmpty rather than problems. The point then stays readable and
  // keeps its trend, but gets no plunge.
  if (plunge > 90) {
    o.leftEmpty << (programState().japanese()
                       ? QStringLiteral("プランジ「%1」が 0 から 90 の外なので空にしました").arg(plungeText)
                       : QStringLiteral("plunge \"%1\" lies outside 0 to 90 and is left empty").arg(plungeText));
    return;
  }
  o.plunge = plunge;
}

// Checks run in order: a missing strike, an unreadable strike, an unreadable dip. The first
// failure marks the point unreadable and sets nothing on the observation.
void readPlane(const QString& strikeText, const QString& dipText, Observation& o, bool& unreadable) {
  const QString s = strikeText.toUpper(), d = dipText.toUpper();
  if (s.isEmpty()) {
    o.problems << tr2("走向のない傾斜です", "a dip without a strike");
    unreadable = true;
    return;
  }
  if (!strikeReadable(s)) {
    o.problems << cannotRead("走向", "strike", strikeText);
    unreadable = true;
    return;
  }
  if (!dipReadable(d)) {
    o.problems << cannotRead("傾斜", "dip", dipText);
    unreadable = true;
    return;
  }
  double a = 0, signedDip = 0;
  mapReading(s, d, a, signedDip);
  // An empty dip that passed dipReadable gives the strike alone, with no dip direction, form or
  // signed dip.
  if (d.isEmpty()) {
    // A strike alone: its line as written, no side and no dip.
    o.strike = azimuth360(a);
    return;
  }
  // The dip's number is not zero but the reading gave no side. This is told apart from a real dip
  // of 0, which gives a horizontal plane.
  if (signedDip == 0 && leadingNumber(d) != 0) {
    // "45N" beside "NS": the letter names no side of the strike.
    o.problems << (programState().japanese()
                       ? QStringLiteral("傾斜「%1」の向きが走向「%2」のどちら側でもありません").arg(dipText, strikeText)
                       : QStringLiteral("dip \"%1\" names no side of strike \"%2\"").arg(dipText, strikeText));
    unreadable = true;
    return;
  }
  o.signedDip = signedDip;
  // A positive dip lies to the right of the strike as read: dip direction = azimuth +/- 90,
  // the strike by the right-hand rule 90 before it.
  const double dipDirection = azimuth360(a + (signedDip >= 0 ? 90.0 : -90.0));
  o.dipDirection = dipDirection;
  o.strike = azimuth360(dipDirection - 90.0);
  const double magnitude = std::abs(signedDip);
  // Checked in order 0, 90, above 90, so only magnitudes strictly between 0 and 90 (or below 0 in
  // magnitude, which abs rules out) count as inclined.
  o.form = magnitude == 0    ? PlaneForm::Horizontal
           : magnitude == 90 ? PlaneForm::Vertical
           : magnitude > 90  ? PlaneForm::Overturned
                             : PlaneForm::Inclined;
  // An overturned plane keeps its strike, dip direction, signed dip and form. Only the dip is left
  // empty.
  if (magnitude > 90) {
    o.leftEmpty << (programState().japanese()
                       ? QStringLiteral("傾斜「%1」は 90 を超える (逆転) ので傾斜を空にしました").arg(dipText)
                       : QStringLiteral("dip \"%1\" is above 90 (overturned) and is left empty").arg(dipText));
    return;
  }
  o.dip = magnitude;
}

}  // namespace

// None falls out of the switch and gives "none".
QString kindName(ObservationKind kind) {
  switch (kind) {
    case ObservationKind::Plane: return QStringLiteral("plane");
    case ObservationKind::Lineation: return QStringLiteral("lineation");
    case ObservationKind::PlaneWithLineation: return QStringLiteral("plane_lin");
    case ObservationKind::Text: return QStringLiteral("text");
    case ObservationKind::Mark: return QStringLiteral("mark");
    case ObservationKind::Line: return QStringLiteral("line");
    case ObservationKind::Area: return QStringLiteral("area");
    case ObservationKind::Unreadable: return QStringLiteral("unreadable");
    case ObservationKind::None: break;
  }
  return QStringLiteral("none");
}

// None gives an empty string.
QString formName(PlaneForm form) {
  switch (form) {
    case PlaneForm::Inclined: return QStringLiteral("inclined");
    case PlaneForm::Horizontal: return QStringLiteral("horizontal");
    case PlaneForm::Vertical: return QStringLiteral("vertical");
    case PlaneForm::Overturned: return QStringLiteral("overturned");
    case PlaneForm::None: break;
  }
  return QString();
}

// fmod keeps the sign of its input, so a negative remainder is moved up by 360; for example, -30
// becomes 330. A remainder within 1e-9 below 360 counts as 0, so 719.9999999999 gives 0. A
// remainder within 1e-12 of zero, including -0, also gives 0.
double azimuth360(double a) {
  double r = std::fmod(a, 360.0);
  if (r < 0) r += 360.0;
  if (r >= 360.0 - 1e-9 || std::abs(r) < 1e-12) r = 0;
  return r;
}

// An empty folder name adds nothing. When both names resolve to the same folder, it is listed
// once.
QStringList memoFolders(const QString& mapFolder, const QString& dataFolder) {
  QStringList out;
  if (!mapFolder.isEmpty()) out << findCaseInsensitive(mapFolder, QStringLiteral("image"));
  if (!dataFolder.isEmpty())
    out << findCaseInsensitive(findCaseInsensitive(dataFolder, QStringLiteral("chisou_men")), QStringLiteral("txt"));
  out.removeDuplicates();
  return out;
}

// Pure ASCII without a byte order mark goes straight to code page 932, which reads ASCII alike.
// Bytes that fail as UTF-8 also fall back to code page 932. A leading byte order mark is removed
// from the UTF-8 text.
QString decodeMemo(const QByteArray& bytes, MemoEncoding* encoding) {
  const bool bom = bytes.startsWith("\xEF\xBB\xBF");
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii || bom) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
      if (encoding) *encoding = MemoEncoding::Utf8;
      return bom && text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    }
  }
  if (encoding) *encoding = MemoEncoding::Cp932;
  return fromCp932(bytes);
}

namespace {
// Every file that opens is listed in paths, even when its text is empty or repeats an earlier one.
// A trimmed text is kept only the first time it appears. The encoding is that of the last text
// kept, and is None if no text was kept.
Memo memoOf(const QStringList& paths) {
  Memo memo;
  QStringList texts;
  for (const QString& path : paths) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) continue;
    MemoEncoding enc = MemoEncoding::None;
    const QString text = decodeMemo(f.readAll(), &enc).trimmed();
    memo.paths << path;
    if (text.isEmpty() || texts.contains(text)) continue;
    texts << text;
    memo.encoding = enc;
  }
  memo.text = texts.join(QStringLiteral("\n\n"));
  return memo;
}
}  // namespace

// An empty number, or a name isSafeComponent refuses, gives an empty memo without touching the
// disk. Each folder adds the name as found there; memoOf skips any path that is not a file.
Memo readMemo(const QStringList& folders, const QString& registrationNumber) {
  const QString name = registrationNumber + QStringLiteral(".txt");
  if (registrationNumber.isEmpty() || !isSafeComponent(name)) return {};
  QStringList paths;
  for (const QString& folder : folders)
    if (!folder.isEmpty()) paths << findCaseInsensitive(folder, name);
  return memoOf(paths);
}

// One table is pushed for every folder, empty for a missing or empty folder, so the tables stay in
// the folders' order. If two file names differ only in letter case, the one listed later replaces
// the earlier.
MemoIndex::MemoIndex(const QStringList& folders) {
  for (const QString& folder : folders) {
    QHash<QString, QString> names;
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
      for (const QString& n : QDir(folder).entryList(QDir::Files))
        if (n.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) names.insert(n.toLower(), QDir(folder).filePath(n));
    names_.push_back(std::move(names));
  }
}

// Looks the lower-cased name up in each folder's table, in folder order. If no folder holds it,
// the result is an empty memo and no file is read.
Memo MemoIndex::of(const QString& registrationNumber) const {
  const QString name = registrationNumber + QStringLiteral(".txt");
  if (registrationNumber.isEmpty() || !isSafeComponent(name)) return {};
  QStringList paths;
  const QString key = name.toLower();
  for (const auto& names : names_)
    if (auto it = names.find(key); it != names.end()) paths << *it;
  if (paths.isEmpty()) return {};
  return memoOf(paths);
}

// A magnetic reading is returned unchanged. A true reading is turned back by the declination, so
// 10 with a declination of -7 gives 17. With no measured value or no known declination, the result
// is none.
std::optional<double> Observation::magnetic(const std::optional<double>& measured) const {
  if (!measured) return std::nullopt;
  if (!trueReading) return measured;
  if (!declinationAtPoint) return std::nullopt;
  return azimuth360(*measured - *declinationAtPoint);
}

Observation readObservation(const PointRecord& rec, const ObservationContext& context) {
  Observation o;
  o.strikeText = rec.strike.trimmed();
  o.dipText = rec.dip.trimmed();
  o.trendText = rec.f22.trimmed();
  o.plungeText = rec.f23.trimmed();
  o.trueReading = readingIsTrue(rec);
  o.markColour = colourOf(rec.mark);
  o.lineColour = colourOf(rec.line);
  if (context.memos) o.memo = context.memos->of(rec.registrationNumber());

  // Either text present makes an attitude. A dip without a strike then becomes a problem rather
  // than being ignored.
  const bool attitude = !o.strikeText.isEmpty() || !o.dipText.isEmpty();
  // "-0-" is the clinometer's "no lineation".
  const bool lineation = !o.trendText.isEmpty() && o.trendText != QLatin1String("-0-");
  // On a lineation point, fields 7 and 8 are read as a trend and a plunge instead of a plane.
  const bool lineationPoint = isLineationWord(rec.target);
  bool unreadable = false;
  if (attitude) {
    if (lineationPoint) readLineation(o.strikeText, o.dipText, o, unreadable);
    else readPlane(o.strikeText, o.dipText, o, unreadable);
  }
  // A lineation point's fields 7 and 8 are its lineation already.
  if (lineation && !(lineationPoint && o.trend)) readLineation(o.trendText, o.plungeText, o, unreadable);

  // Unreadable wins even when part of the attitude was read. The symbol words are asked only when
  // no attitude was kept. Two or more vertices make a line whatever the symbol. If nothing
  // matches, the kind stays None.
  if (unreadable) o.kind = ObservationKind::Unreadable;
  else if (o.hasPlane() && o.hasLineation()) o.kind = ObservationKind::PlaneWithLineation;
  else if (o.hasPlane()) o.kind = ObservationKind::Plane;
  else if (o.hasLineation()) o.kind = ObservationKind::Lineation;
  else if (isAreaWord(rec.symbol)) o.kind = ObservationKind::Area;
  else if (isLineWord(rec.symbol) || rec.vertexCount() >= 2) o.kind = ObservationKind::Line;
  else if (isTextWord(rec.symbol)) o.kind = ObservationKind::Text;
  else if (rec.boundary == 1) o.kind = ObservationKind::Mark;

  // The declination is asked only for points with an attitude. rec.y and rec.x are divided by
  // 100000 to give latitude and longitude in degrees, and a non-finite answer is dropped.
  if ((o.hasPlane() || o.hasLineation()) && context.declination) {
    o.declinationAtPoint = context.declination(rec.y / 100000.0, rec.x / 100000.0);
    if (o.declinationAtPoint && !std::isfinite(*o.declinationAtPoint)) o.declinationAtPoint.reset();
  }
  // A true reading needs no declination function, since it gets 0. Without a function, the
  // declination is none. Otherwise it is the value at the point, which may itself be none.
  if (o.trueReading) o.declination = 0.0;
  else if (!context.declination) o.declination = std::nullopt;
  else o.declination = o.declinationAtPoint;
  if (o.declination) {
    // Adds the declination and wraps the sum, so a strike of 355 with a declination of 7 gives 2.
    // An empty value stays empty.
    auto turned = [&](const std::optional<double>& v) -> std::optional<double> {
      if (!v) return std::nullopt;
      return azimuth360(*v + *o.declination);
    };
    o.strikeTrue = turned(o.strike);
    o.dipDirectionTrue = turned(o.dipDirection);
    o.trendTrue = turned(o.trend);
  }
  return o;
}

// Fills in the file name, the line number and the reason in the current language's word order.
QString placedProblem(const QString& file, qsizetype line, const QString& reason) {
  return programState().japanese() ? QStringLiteral("%1 %2行目: %3").arg(file).arg(line).arg(reason)
                                   : QStringLiteral("%1 line %2: %3").arg(file).arg(line).arg(reason);
}

}  // namespace vantrel
