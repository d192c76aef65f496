#include "gis/import_parts.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "points/kind_words.h"
#include "points/observation.h"
#include "points/point_file_keeper.h"
#include "state/bilingual.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel::gis {

const char* const kTextColumns[6] = {"stratum", "target", "strike_txt", "dip_txt", "memo", "photo"};

namespace {

// Positions that differ by less than this (degrees, some 0.1 mm) are the same position.
constexpr double kSamePosition = 1e-9;
// The longest texts a point line and the panel take, as the layers hold them.
constexpr int kLongestStrikeDip = 20, kLongestText = 254, kLongestMemo = 16384, kLongestLabel = 80;

EditableValues editable(const FieldFeature& ff) {
  const Table& t = *ff.table;
  EditableValues v{t.text(*ff.f, "stratum"), t.text(*ff.f, "target"), t.text(*ff.f, "strike_txt").trimmed(),
                   t.text(*ff.f, "dip_txt").trimmed(), t.text(*ff.f, "memo"), t.text(*ff.f, "photo"), ff.f->x, ff.f->y};
  // A ring comes back closed; the line keeps its corners once.
  if (t.geometry == Geometry::Area && v.x.size() > 3 && v.x.front() == v.x.back() && v.y.front() == v.y.back()) {
    v.x.pop_back();
    v.y.pop_back();
  }
  return v;
}

}  // namespace

Table::Table(const GpkgTable* table) : t(table) {
  for (int i = 0; i < table->fields.size(); ++i) index.insert(table->fields[i], i);
}

int Table::at(const char* name) const {
  for (const auto& [asked, i] : asked_)
    if (asked == name) return i;
  const int i = index.value(QLatin1String(name), -1);
  asked_.emplace_back(name, i);
  return i;
}

std::optional<QString> Table::value(const GpkgFeature& f, const char* name) const {
  const int i = at(name);
  if (i < 0 || static_cast<size_t>(i) >= f.values.size()) return std::nullopt;
  return f.values[static_cast<size_t>(i)];
}

// A feature's values as a change would take them (a ring closed once; the memo trimmed).
EditableValues fieldValues(const FieldFeature& ff) {
  EditableValues v = editable(ff);
  v.memo = v.memo.trimmed();
  v.photo = v.photo.trimmed();
  return v;
}

QString numberKey(const QString& number) {
  if (number.endsWith(QLatin1Char('*')) && number.indexOf(QLatin1Char('*')) == number.size() - 1) return number.chopped(1);
  return number;
}

QByteArray memoBytes(const QString& text) {
  // A memo the code page cannot hold is kept in UTF-8, which the memo reader tells apart.
  return cp932Unfit(text).isEmpty() ? toCp932(text) : text.toUtf8();
}

QString unwritable(const QString& field, const QString& text) {
  if (const QString unfit = cp932Unfit(text); !unfit.isEmpty())
    return tr2("%1 の文字 %2 はShift-JISにありません", "%1 holds characters Shift-JIS lacks: %2").arg(field, unfit);
  if (breaksFields(text)) return tr2("%1 にカンマか改行があります", "%1 holds a comma or a line break").arg(field);
  return {};
}

// The line `raw` with the edited values in: only the items that differ are replaced, the
// others keep their bytes. `fields` names what changed; `problem` says why it cannot be.
QByteArray applyEdits(const QByteArray& raw, const EditableValues& v, const QStringList& edited, Geometry g,
                      QStringList* fields, QString* problem) {
  bool ok = true;
  const QString text = fromCp932(raw, &ok);
  if (!ok) {
    *problem = tr2("点の行がShift-JISとして読めません", "the point line is not readable as Shift-JIS");
    return raw;
  }
  const ParsedPoint p = parsePointLine(text);
  const PointRecord& r = p.rec;
  QList<QByteArray> items = raw.split(',');
  auto set = [&](int idx, const QByteArray& b) {
    while (items.size() <= idx + 1) items.append(QByteArray());
    items[idx] = b;
  };
  const struct {
    int item;
    const char* name;
    QString now, edited;
  } texts[] = {{kItemStratum, "stratum", r.stratum, v.stratum},
               {kItemTarget, "target", r.target, v.target},
               {kItemStrike, "strike_txt", r.strike.trimmed(), v.strike},
               {kItemDip, "dip_txt", r.dip.trimmed(), v.dip}};
  for (const auto& t : texts) {
    if (t.now == t.edited || !edited.contains(QLatin1String(t.name))) continue;
    if (const QString why = unwritable(QLatin1String(t.name), t.edited); !why.isEmpty()) {
      *problem = why;
      return raw;
    }
    set(t.item, toCp932(t.edited));
    *fields << QLatin1String(t.name);
  }
  static const QString mask = QStringLiteral("######0.#0");
  if (!edited.contains(QStringLiteral("position"))) {
    // The position as the program has it.
  } else if (g == Geometry::Point) {
    if (v.x.size() == 1 && (std::abs(r.x / 100000.0 - v.x[0]) > kSamePosition || std::abs(r.y / 100000.0 - v.y[0]) > kSamePosition)) {
      set(kItemX, formatMask(v.x[0] * 100000.0, mask).toLatin1());
      set(kItemY, formatMask(v.y[0] * 100000.0, mask).toLatin1());
      *fields << QStringLiteral("position");
    }
  } else {
    bool same = static_cast<size_t>(r.vertexCount()) == v.x.size();
    for (size_t k = 0; same && k < v.x.size(); ++k)
      same = std::abs(r.vx[k] / 100000.0 - v.x[k]) <= kSamePosition && std::abs(r.vy[k] / 100000.0 - v.y[k]) <= kSamePosition;
    if (!same) {
      if (v.x.size() > static_cast<size_t>(kVerticesPerLine)) {
        *problem = tr2("頂点が多すぎます", "too many vertices");
        return raw;
      }
      // The vertices and everything after them anew; the items before keep their bytes.
      items = items.mid(0, kItemVertexCount);
      while (items.size() < kItemVertexCount) items.append(QByteArray());
      items.append(printForm(static_cast<double>(v.x.size())).toLatin1());
      for (size_t k = 0; k < v.x.size(); ++k) {
        items.append(printForm(v.x[k] * 100000.0).toLatin1());
        items.append(printForm(v.y[k] * 100000.0).toLatin1());
      }
      items.append(QByteArray());
      *fields << QStringLiteral("vertices");
    }
  }
  if (fields->isEmpty()) return raw;
  return items.join(',');
}

// Why the geometry of a feature cannot be a point line's position or vertices; "" when it can.
QString shapeProblem(const GpkgFeature& f) {
  if (f.curved) return tr2("曲線を含む図形です (直線の頂点で描いて下さい)", "a curved geometry (draw it with straight segments)");
  if (f.parts > 1) return tr2("複数の部分からなる図形です", "a multi-part geometry");
  if (f.holes > 0) return tr2("穴のある範囲です", "an area with holes");
  return {};
}

// The vertices of a new line or area: "" when there are enough and not too many, else why not.
QString vertexProblem(const EditableValues& v, Geometry g) {
  size_t n = v.x.size();
  // A ring that comes back closed holds its first corner twice.
  if (g == Geometry::Area && n >= 2 && v.x.front() == v.x.back() && v.y.front() == v.y.back()) --n;
  const size_t least = g == Geometry::Area ? 3 : 2;
  if (n < least)
    return g == Geometry::Area ? tr2("範囲の頂点が3点未満です", "an area needs at least three vertices")
                               : tr2("線の頂点が2点未満です", "a line needs at least two vertices");
  if (v.x.size() > static_cast<size_t>(kVerticesPerLine)) return tr2("頂点が多すぎます", "too many vertices");
  return {};
}

// A new line or area as the panel saves one drawn with its line input: the symbol of its
// kind in the survey's language, the vertices, the position at the first one, and what a new
// point of the panel starts with (the boundary tick on, the size list empty, black colours, no
// declination flag); the feature's other columns are read over these (pointColumns).
void drawnShape(PointRecord& r, const Table& t, const GpkgFeature& f, const EditableValues& v, bool english) {
  const bool area = t.geometry == Geometry::Area;
  const QString symbol = t.text(f, "symbol").trimmed();
  const bool fits = area ? isAreaWord(symbol) : isLineWord(symbol);
  r.symbol = fits ? symbol : (area ? kAreaWord : kLineWord).in(!english);
  r.boundary = 1;
  r.f19 = QStringLiteral("0");
  r.size = 0;
  size_t n = v.x.size();
  if (area && n >= 2 && v.x.front() == v.x.back() && v.y.front() == v.y.back()) --n;
  for (size_t k = 0; k < n; ++k) {
    r.vx.push_back(v.x[k] * 100000.0);
    r.vy.push_back(v.y[k] * 100000.0);
  }
  r.x = r.vx.front();
  r.y = r.vy.front();
}


std::pair<QString, QString> numbersOf(const QByteArray& raw) {
  const QString n = numberOfLine(raw);
  const qsizetype star = n.indexOf(QLatin1Char('*'));
  if (star < 0) return {n, QString()};
  return {n.left(star), n.mid(star + 1)};
}



// A value shown in a message: control characters as \xNN, long texts cut.
QString shown(const QString& text) {
  QString out;
  for (const QChar c : text.left(60)) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else out += c;
  }
  return text.size() > 60 ? out + QStringLiteral("...") : out;
}

Geometry geometryOfType(QString type, const QString& name, bool* known) {
  *known = true;
  type.remove(QLatin1Char(' '));  // OGR names them "Line String", "Multi Polygon", ...
  if (type.contains(QLatin1String("Polygon"), Qt::CaseInsensitive)) return Geometry::Area;
  if (type.contains(QLatin1String("LineString"), Qt::CaseInsensitive)) return Geometry::Line;
  if (type.contains(QLatin1String("Point"), Qt::CaseInsensitive)) return Geometry::Point;
  if (name.endsWith(QLatin1String("areas"))) return Geometry::Area;
  if (name.endsWith(QLatin1String("lines"))) return Geometry::Line;
  if (name.endsWith(QLatin1String("points"))) return Geometry::Point;
  *known = false;
  return Geometry::Point;
}

// The editable values of a point line as the export printed them.
EditableValues programValues(const PointRecord& r, const QString& memo, Geometry g) {
  EditableValues v{r.stratum, r.target, r.strike.trimmed(), r.dip.trimmed(), memo, {}, {}, {}};
  if (g == Geometry::Point) {
    v.x = {r.x / 100000.0};
    v.y = {r.y / 100000.0};
  } else {
    for (size_t k = 0; k < r.vx.size() && k < r.vy.size(); ++k) {
      v.x.push_back(r.vx[k] / 100000.0);
      v.y.push_back(r.vy[k] / 100000.0);
    }
  }
  return v;
}

QString fieldValue(const EditableValues& v, int f) {
  switch (f) {
    case FStratum: return v.stratum;
    case FTarget: return v.target;
    case FStrike: return v.strike;
    case FDip: return v.dip;
    case FMemo: return v.memo;
    case FPhoto: return v.photo;
    default: {
      QStringList xy;
      for (size_t k = 0; k < v.x.size() && k < v.y.size(); ++k)
        xy << QStringLiteral("%1 %2").arg(v.x[k], 0, 'f', 7).arg(v.y[k], 0, 'f', 7);
      return xy.join(QStringLiteral(", "));
    }
  }
}


bool nearSheets(double x, double y, const SheetScan& s, double margin) {
  if (s.sheets.empty()) return true;
  for (const RegisteredSheet& sh : s.sheets)
    if (x >= std::min(sh.west, sh.east) - margin && x <= std::max(sh.west, sh.east) + margin &&
        y >= std::min(sh.south, sh.north) - margin && y <= std::max(sh.south, sh.north) + margin)
      return true;
  return false;
}

// Why the values of `fields` (Field indexes) cannot go into a point line, as a new point's
// are checked; "" when they can. `target` is the kind the line would have.
QString valueProblem(const EditableValues& v, const std::vector<int>& fields, const QString& target, const Checks& c) {
  auto has = [&](int f) { return std::find(fields.begin(), fields.end(), f) != fields.end(); };
  const struct {
    int f;
    const char* name;
    int longest;
  } texts[] = {{FStratum, "stratum", kLongestText}, {FTarget, "target", kLongestText},
               {FStrike, "strike_txt", kLongestStrikeDip}, {FDip, "dip_txt", kLongestStrikeDip}};
  for (const auto& t : texts) {
    if (!has(t.f)) continue;
    const QString value = fieldValue(v, t.f);
    if (value.size() > t.longest)
      return tr2("%1 が長すぎます (%2 文字まで)", "%1 is too long (at most %2 characters)").arg(QLatin1String(t.name)).arg(t.longest);
    if (const QString why = unwritable(QLatin1String(t.name), value); !why.isEmpty()) return why;
  }
  if (has(FTarget) && !v.target.isEmpty() && !c.targets.contains(v.target))
    return tr2("測定対象「%1」を知りません", "unknown kind \"%1\"").arg(shown(v.target));
  if (has(FStrike) || has(FDip)) {
    if (!v.strike.isEmpty() || !v.dip.isEmpty()) {
      PointRecord r;
      r.target = target;
      r.strike = v.strike;
      r.dip = v.dip;
      const Observation o = readObservation(r);
      QStringList why = o.problems + o.leftEmpty;
      if (why.isEmpty() && !v.strike.isEmpty() && !o.hasPlane() && !o.hasLineation())
        why << tr2("読めません", "not readable");
      if (o.dip && (*o.dip < 0 || *o.dip > 90)) why << tr2("傾斜は0から90です", "a dip is 0 to 90");
      if (!why.isEmpty())
        return tr2("走向傾斜「%1 %2」が読めません: ", "strike and dip \"%1 %2\" cannot be read: ").arg(shown(v.strike), shown(v.dip)) +
               why.join(QStringLiteral("; "));
    }
  }
  if (has(FMemo) && v.memo.size() > kLongestMemo)
    return tr2("メモが長すぎます (%1 文字まで)", "the memo is too long (at most %1 characters)").arg(kLongestMemo);
  if (has(FPosition)) {
    for (size_t k = 0; k < v.x.size() && k < v.y.size(); ++k) {
      const double x = v.x[k], y = v.y[k];
      if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 180 || std::abs(y) > 90)
        return tr2("位置 %1 %2 が経緯度ではありません", "the position %1 %2 is not a longitude and latitude").arg(x).arg(y);
      if (c.sheets && !nearSheets(x, y, *c.sheets, kNearSheets))
        return tr2("位置 %1 %2 は登録したどの図面からも %3 度より離れています",
                   "the position %1 %2 lies farther than %3 degrees from every registered sheet")
            .arg(x, 0, 'f', 6)
            .arg(y, 0, 'f', 6)
            .arg(kNearSheets);
    }
  }
  return {};
}

// The symbol of a new point and the text of a text point (meas_no), checked as the panel's
// save checks them; "" when the point can be written. A symbol the export wrote on some point
// is taken too. The measurement number of a copy (a duplicate of a point) is the copied
// point's, and is passed over rather than refused.
QString pointSymbolProblem(const Table& t, const GpkgFeature& f, const Checks& c, bool copied) {
  const QString symbol = t.text(f, "symbol").trimmed(), text = t.text(f, "meas_no").trimmed();
  if (!symbol.isEmpty() && !isMarkWord(symbol) && !isTextWord(symbol) && !c.exportedSymbols.contains(symbol))
    return tr2("記号「%1」を知りません (点の記号は○などの印か「文字」です)",
               "unknown symbol \"%1\" (a point's symbol is one of the marks or Word)")
        .arg(shown(symbol));
  if (!symbol.isEmpty())
    if (const QString why = unwritable(QStringLiteral("symbol"), symbol); !why.isEmpty()) return why;
  if (text.isEmpty() || (copied && !isTextWord(symbol))) return {};
  if (!isTextWord(symbol))
    return tr2("meas_no「%1」は文字の点の文字としてだけ取り込みます (計測番号はプログラムが付けます)",
               "meas_no \"%1\" is taken only as the text of a Word point (measurement numbers are the program's)")
        .arg(shown(text));
  if (text.size() > kLongestLabel)
    return tr2("文字が長すぎます (%1 文字まで)", "the text is too long (at most %1 characters)").arg(kLongestLabel);
  if (const QString why = unwritable(QStringLiteral("meas_no"), text); !why.isEmpty()) return why;
  if (text.contains(kSkipMark))
    return tr2("文字「%1」に %2 があると点として読まれません", "the text \"%1\" holds %2, which makes a line no point")
        .arg(shown(text), kSkipMark);
  // The clinometer's registration gives a record's attitude to every point whose text after
  // "*" reads as the record's ID.
  if (val(text) != 0)
    return tr2("文字「%1」は数で始まります。クリノメータの登録がこれを計測番号と読み、その記録の走向傾斜を書き込みます "
               "(数以外の文字で始めて下さい)",
               "the text \"%1\" begins with a number: the clinometer's registration would read it as a measurement "
               "number and write that record's attitude onto the point (begin it with another character)")
        .arg(shown(text));
  return {};
}

MemoParts memoParts(const QStringList& folders, const QString& reg) {
  MemoParts m;
  const Memo memo = readMemo(folders, reg);
  m.joined = memo.text;
  for (const QString& p : memo.paths) {
    FileRead in = readBoundedFile(p, kTextFileLimit);
    if (!in.ok()) continue;
    MemoEncoding enc = MemoEncoding::None;
    const QString text = decodeMemo(in.bytes, &enc).trimmed();
    if (text.isEmpty()) continue;
    m.paths << p;
    m.texts << text;
  }
  return m;
}


// Where the field's memo text goes: each file its own part, never one file the others'
// text; "" in `problem` when it can be placed, else why not.
std::vector<MemoWrite> placeMemo(const MemoParts& m, const QString& text, const QString& mapFolder, const QString& reg,
                                 QString* problem) {
  if (!isSafeComponent(reg + QStringLiteral(".txt"))) {
    *problem = tr2("登録番号がファイル名に使えません: ", "the registration number cannot name a file: ") + shown(reg);
    return {};
  }
  QStringList distinct;
  for (const QString& t : m.texts)
    if (!distinct.contains(t)) distinct << t;
  if (distinct.size() <= 1) {
    // One text (perhaps in both folders): every file holding it takes the new one.
    if (m.paths.isEmpty()) return {{joinPath(mapFolder, QStringLiteral("image"), reg + QStringLiteral(".txt")), text}};
    std::vector<MemoWrite> out;
    for (const QString& p : m.paths) out.push_back({p, text});
    return out;
  }
  // Parts of several files, shown joined by a blank line: split back the same way.
  const QString sep = QStringLiteral("\n\n");
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList pieces = t.split(sep);
  bool parts = pieces.size() == distinct.size();
  for (const QString& d : distinct) parts = parts && !d.contains(sep);
  if (!parts) {
    *problem = tr2("メモが %1 個のファイルに分かれていて、どこを変えたか分かりません (プログラムで編集して下さい): ",
                   "the memo is kept in %1 files and the edit cannot be told apart (edit it in the program): ")
                   .arg(distinct.size()) +
               m.paths.join(QStringLiteral(", "));
    return {};
  }
  std::vector<MemoWrite> out;
  for (qsizetype i = 0; i < m.paths.size(); ++i) out.push_back({m.paths[i], pieces[distinct.indexOf(m.texts[i])].trimmed()});
  return out;
}

QString numberOf(const QString& reg, const QString& meas) {
  return reg + (meas.isEmpty() ? QString() : QLatin1Char('*') + meas);
}

QString heldNumbersUnreadable(const QString& why) {
  return tr2("点パネルが新しい点に付けた登録番号の記録を読めません。新しい点に番号を付けられないので取り込みません: ",
             "The record of the numbers point panels gave new points cannot be read, so no new point can be given a number: "
             "nothing is imported: ") +
         why;
}


}  // namespace vantrel::gis
