// The plan of an import: every feature paired with the line it is (by identity, then by the
// line's print, then by its number where its place and kind still agree), each editable
// field decided alone, new features given their lines and numbers, deletions listed. Nothing
// is written and nothing asked: the plan holds both values of every conflict and the bytes of
// every file it read, so that the apply writes exactly what was shown, or nothing.
#include "gis/import_apply.h"
#include "gis/import_parts.h"
#include "gis/point_columns.h"

#include "core/basic_number.h"
#include "core/cp932.h"
#include "core/paths.h"
#include "core/textfile.h"
#include "core/today.h"
#include "points/kind_words.h"
#include "points/observation.h"
#include "points/point_file_keeper.h"
#include "points/point_lines.h"
#include "points/point_table.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <map>

namespace vantrel::gis {

namespace {

// Progress: the package's copy and reading take the first 600 of 1000, the pairing the rest.
constexpr qsizetype kPlanFrom = 600;

// The point files of the survey, each read once for the whole plan.
class PointFiles {
 public:
  PointFiles(QString chisou, QString newPoints) : chisou_(std::move(chisou)), newPoints_(std::move(newPoints)) {}
  // The bytes of `path` (none when missing); false with `error` when it cannot be read.
  bool bytes(const QString& path, QByteArray* out, QString* error) {
    const auto it = read_.constFind(path);
    if (it != read_.cend()) {
      *out = *it;
      return true;
    }
    if (!readPointFileNow(path, out, error)) return false;
    read_.insert(path, *out);
    return true;
  }
  QStringList all() const {
    QStringList files = pointFilesOf(QFileInfo(chisou_).absolutePath());
    if (!newPoints_.isEmpty() && !files.contains(newPoints_)) files << newPoints_;
    return files;
  }
  // The largest serial of the numbers that begin with `prefix` in every point file.
  double largestSerial(const QString& prefix, int serialFrom) {
    if (!scanned_) scan();
    double n = 0;
    for (const QString& number : numbers_)
      if (number.startsWith(prefix)) n = std::max(n, val(QStringView(number).mid(serialFrom - 1)));
    return n;
  }

 private:
  // The ninth item of a line cut at every comma (its registration number), only that one made.
  static QStringView ninthItem(QStringView line) {
    qsizetype from = 0;
    for (int i = 1; i < 9; ++i) {
      const qsizetype comma = line.indexOf(QLatin1Char(','), from);
      if (comma < 0) return {};
      from = comma + 1;
    }
    const qsizetype comma = line.indexOf(QLatin1Char(','), from);
    return line.mid(from, comma < 0 ? line.size() - from : comma - from);
  }
  void scan() {
    scanned_ = true;
    for (const QString& name : QDir(chisou_).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
      QByteArray b;
      QString error;
      if (!bytes(joinPath(chisou_, name), &b, &error)) continue;
      for (const QString& line : splitLines(fromCp932(b)))
        if (const QStringView number = ninthItem(line); !number.isEmpty()) numbers_ << number.toString();
    }
  }
  QString chisou_, newPoints_;
  QHash<QString, QByteArray> read_;
  QStringList numbers_;
  bool scanned_ = false;
};

// The lines of a point file looked up by number and by print, each line read once.
struct LineIndex {
  QHash<QString, std::vector<qsizetype>> byNumber, byPrint;
  std::optional<bool> english;  // the language of the file's kinds, when one has more
  explicit LineIndex(const std::vector<QByteArray>& lines) : numbers_(lines.size()) {
    QStringList kinds;
    PointRecord previous;  // the line read before, whose texts the next line's share
    bool read = false;
    for (size_t k = 0; k < lines.size(); ++k) {
      const QByteArray& l = lines[k];
      byPrint[lineFingerprint(l)].push_back(static_cast<qsizetype>(k));
      if (PointFileLines::skipMarked(l)) continue;
      bool ok = true;
      const QString text = fromCp932(l, &ok);
      numbers_[k] = QString();
      if (!ok) continue;
      previous = parsePointLine(text, read ? &previous : nullptr).rec;
      read = true;
      const PointRecord& r = previous;
      numbers_[k] = r.number;
      if (!numberKey(r.number).isEmpty() && r.number != QLatin1String("*"))
        byNumber[numberKey(r.number)].push_back(static_cast<qsizetype>(k));
      if (!r.target.isEmpty()) kinds << r.target;
    }
    english = kindsInEnglish(kinds);
  }
  // The number of line `k` of `lines` (those the index was made of), read once.
  QString numberOf(const std::vector<QByteArray>& lines, qsizetype k) const {
    const std::optional<QString>& n = numbers_[static_cast<size_t>(k)];
    return n ? *n : numberOfLine(lines[static_cast<size_t>(k)]);
  }
  static qsizetype nearest(const std::vector<qsizetype>* at, qsizetype from, const std::vector<bool>& claimed) {
    qsizetype best = -1;
    if (!at) return best;
    for (const qsizetype k : *at)
      if (!claimed[static_cast<size_t>(k)] && (best < 0 || std::llabs(k - from) < std::llabs(best - from))) best = k;
    return best;
  }
  qsizetype ofNumber(const QString& n, qsizetype from, const std::vector<bool>& claimed) const {
    const auto it = byNumber.constFind(numberKey(n));
    return nearest(it == byNumber.cend() ? nullptr : &*it, from, claimed);
  }
  qsizetype ofPrint(const QString& p, qsizetype from, const std::vector<bool>& claimed) const {
    const auto it = byPrint.constFind(p);
    return nearest(it == byPrint.cend() ? nullptr : &*it, from, claimed);
  }

 private:
  std::vector<std::optional<QString>> numbers_;  // none for a line marked to be skipped
};

// A feature the program knows (exported in this package, or taken in before), or a point
// taken in before that the package no longer holds.
struct Paired {
  QString uid;
  const ExportedRow* exported = nullptr;
  const FieldFeature* feature = nullptr;
  const IdentityEntry* fieldMade = nullptr;  // a field feature taken before, not in the package
  bool placedEdit = false;  // a feature without identity paired with the point it became, edited since
  bool askPosition = false;  // paired by its values alone: its new position is asked, never taken
};

struct Context {
  const ImportRequest& req;
  const PackageView& pv;
  ImportPlan& plan;
  PlanBody& body;
  PointFiles files;
  QString chisou, mapFolder, newName;
  QStringList memoFolders;
  SheetScan sheets;
  Checks checks;
  PhotoSlots photoSlots;
  QHash<QString, double> serials;  // prefix -> largest serial given in this plan
  QString copy;  // this copy of the package, as the points it adds remember it
  QSet<QString> stamped;
  qsizetype done = 0, total = 1;
  bool stopped = false;
  QString failed;  // why the plan stops (a record it must read cannot be read); "" while it goes on
  Context(const ImportRequest& r, const PackageView& v, ImportPlan& p, PlanBody& b, const QString& chisouMen)
      : req(r), pv(v), plan(p), body(b), files(chisouMen, r.newPointsFile), chisou(chisouMen),
        mapFolder(r.mapFolder.isEmpty() ? r.dataFolder : r.mapFolder), newName(QFileInfo(r.newPointsFile).fileName()),
        memoFolders(vantrel::memoFolders(mapFolder, r.dataFolder)), sheets(registeredSheets(r.dataFolder)),
        photoSlots(joinPath(mapFolder, QStringLiteral("image"))) {
    checks.targets = targetChoices();
    checks.sheets = &sheets;
    checks.exportedSymbols = v.exportedSymbols;
  }
  bool step() {
    ++done;
    if (stopped || !req.progress || done % 256 != 0) return !stopped;
    stopped = !req.progress(kPlanFrom + done * (1000 - kPlanFrom) / std::max<qsizetype>(total, 1), 1000);
    return !stopped;
  }
  size_t report(ImportChange c) {
    plan.changes.push_back(std::move(c));
    return plan.changes.size() - 1;
  }
  // A file the apply writes, as it is now: the apply writes only while it is still so.
  void stamp(const QString& path) {
    if (stamped.contains(path)) return;
    stamped.insert(path);
    const FileRead in = readBoundedFile(path, kTextFileLimit);
    body.stamps.push_back({path, in.ok() && !in.bytes.isEmpty() ? bytesPrintOf(in.bytes) : QByteArray()});
  }
};

bool has(const std::vector<int>& v, int f) { return std::find(v.begin(), v.end(), f) != v.end(); }

// Whether the line `raw` is still at the place `prints` give (a line found by its number alone
// is the point exported only there: another point renumbered into the number stands elsewhere,
// while its kind and values may be changed at home as any field is).
bool samePlace(const QByteArray& raw, Geometry g, const QString& prints) {
  if (prints.size() != kEditableCount * kPrintLength) return false;
  bool ok = true;
  const QString text = fromCp932(raw, &ok);
  if (!ok) return false;
  const QStringList now = fieldPrints(programValues(parsePointLine(text).rec, QString(), g));
  return now[FPosition] == IdentityEntry::printAt(prints, FPosition);
}

// Where a known feature's line is now: the line as last written or exported, else the line
// with its number where the place still agrees. `refused` is set when a line has the number
// but is another point now.
qsizetype locate(const Paired& p, const IdentityEntry* entry, const QString& prints, const LineIndex& index,
                 const std::vector<QByteArray>& lines, const std::vector<bool>& claimed, Geometry g, bool* refused) {
  const QString fp = entry ? entry->lineFp : p.exported ? p.exported->lineFp : QString();
  const long long line = entry ? entry->line : p.exported ? p.exported->line : 0;
  qsizetype k = fp.isEmpty() ? -1 : index.ofPrint(fp, line - 1, claimed);
  if (k >= 0 && PointFileLines::skipMarked(lines[static_cast<size_t>(k)])) k = -1;
  if (k >= 0) return k;
  const QString number = entry ? entry->number : p.exported ? numberOf(p.exported->reg, p.exported->meas) : QString();
  if (numberKey(number).isEmpty()) return -1;
  k = index.ofNumber(number, line - 1, claimed);
  if (k < 0) return -1;
  if (samePlace(lines[static_cast<size_t>(k)], g, prints)) return k;
  *refused = true;
  return -1;
}

}  // namespace

namespace {

QStringList namesOf(const std::vector<int>& fields) {
  QStringList out;
  for (const int f : fields)
    if (f != FMemo && f != FPhoto) out << (f == FPosition ? QStringLiteral("position") : QLatin1String(kTextColumns[f]));
  return out;
}

// Whether a feature's own identity columns (not editable: the registration number and the
// line's print as exported) are those of the row its identity names; a column emptied says nothing.
bool ownRow(const FieldFeature& ff, const ExportedRow& row) {
  const QString fp = ff.table->text(*ff.f, "line_fp"), reg = ff.table->text(*ff.f, "reg_no");
  const QString meas = ff.table->text(*ff.f, "meas_no").trimmed();
  const bool printed = !fp.isEmpty() && !row.lineFp.isEmpty();
  if ((printed && fp != row.lineFp) || (!reg.isEmpty() && reg != row.reg)) return false;
  // Without the line's print (a tool that drops fields it does not know) the whole number says
  // it: points share a registration number and differ by their measurement numbers.
  return printed || meas.isEmpty() || meas == row.meas.trimmed();
}

// What this copy of the package changed of a feature: each field it holds otherwise than it was
// given (the export's value, or its own value when its edits were last settled), and, for a
// copy that keeps no record of its edits, the fields equal to the export that an earlier
// import changed (a change back cannot be told from a copy that never changed them: asked).
struct CopyChanges {
  std::vector<int> changed, unsure;
  QString before;     // kEditableCount prints: what the copy held before its changes
  QString copy;       // the copy's identity, when it records its edits
  long long seq = 0;  // its last edit
};

CopyChanges copyChanges(const PackageView& pv, const QString& layer, long long fid, const IdentityEntry* entry,
                        const QString& exportedPrints, const QStringList& fp) {
  CopyChanges out;
  const bool exportedKnown = exportedPrints.size() == kEditableCount * kPrintLength;
  const EditLog& log = pv.log;
  const IdentityEntry::CopyMark* mark = log.kept && entry && !log.copy.isEmpty() ? entry->copyMark(log.copy) : nullptr;
  out.copy = log.kept ? log.copy : QString();
  out.seq = log.last;
  const long long newest = log.kept && !log.copy.isEmpty() ? log.newestChange(layer, fid) : 0;
  out.before.reserve(kEditableCount * kPrintLength);
  for (int i = 0; i < kEditableCount; ++i) {
    QStringView given = mark ? IdentityEntry::printViewAt(mark->prints, i) : QStringView();
    if (given.isEmpty() || given.startsWith(QLatin1Char('-')))
      given = exportedKnown ? IdentityEntry::printViewAt(exportedPrints, i) : QStringView();
    // A feature made in the field: as it was when the field was last settled.
    const QString lastSeen = given.isEmpty() && entry ? entry->lastSeen(i) : QString();
    if (given.isEmpty()) given = lastSeen;
    out.before += given;
    static_assert(kPrintLength == 6);
    if (given.size() < kPrintLength) out.before += QLatin1String("------").left(kPrintLength - given.size());
    if (log.kept) {
      // Only what this copy's own record says it edited since its edits were last settled.
      const long long since = mark ? mark->seq[static_cast<size_t>(i)] : 0;
      if (!log.copy.isEmpty() && newest > since && fp[i] != given) out.changed.push_back(i);
    } else if (fp[i] != given) {
      // A value settled before (taken, or decided) is no change of this copy's: any copy may hold it.
      if (!(entry && exportedKnown && entry->hasSeen(i, fp[i]))) out.changed.push_back(i);
    } else if (exportedKnown && entry && pv.origin.identities) {
      out.unsure.push_back(i);
    }
  }
  return out;
}

// One point file's part of the plan.
class FilePlanner {
 public:
  FilePlanner(Context& c, PlannedFile& pf)
      : c_(c), pf_(pf), book_(IdentityBook::parse(pf.recordBefore)), lines_(splitRawLinesShared(pf.before)), index_(lines_),
        claimed_(lines_.size(), false) {}
  void known(const Paired& p);
  // `takenThereBefore`: the number of the point taken before at the place of a feature without
  // identity ("" for none).
  void added(const FieldFeature& ff, const QString& takenThereBefore = {});

 private:
  struct Known {
    const Paired& p;
    const IdentityEntry* entry;
    QString layer, number, exportedPrints;
    long long fid;
    Geometry g;
  };
  void missing(const Known& k, qsizetype line);
  void newOnlyNamed(const Known& k);
  void edit(const Known& k, qsizetype line, const EditableValues& fv, const QStringList& fp, const CopyChanges& cc);
  FieldDifference difference(const Known& k, int i, const EditableValues& pvals, const EditableValues& fv, const QStringList& pp) const;
  bool checked(const Known& k, const EditableValues& fv, const PointRecord& r, std::vector<int>& take,
               const std::vector<int>& conflict, PlannedEdit& e, const MemoParts& memo, const QString& reg);
  void stampMemos(const MemoParts& m, const std::vector<MemoWrite>& writes);
  bool photo(const Known& k, const QString& path, const QString& reg, const PointRecord& r, std::optional<PlannedPhoto>* into);
  ImportChange change(ChangeKind kind, const Known& k, const QString& detail = {}) const {
    return {kind, k.layer, k.fid, pf_.name, k.number, {}, detail, {}};
  }

  Context& c_;
  PlannedFile& pf_;
  IdentityBook book_;
  std::vector<QByteArray> lines_;
  LineIndex index_;
  std::vector<bool> claimed_;
};

Geometry geometryOfLayer(const QString& layer) {
  bool known = false;
  return geometryOfType(QString(), layer, &known);
}

void FilePlanner::known(const Paired& p) {
  const IdentityEntry* entry = book_.find(p.uid);
  const ExportedRow* row = p.exported;
  const FieldFeature* ff = p.feature;
  Known k{p, entry, {}, {}, row ? row->editFp : QString(), ff ? ff->f->fid : -1, Geometry::Point};
  if (ff && row && k.exportedPrints.size() != kEditableCount * kPrintLength) k.exportedPrints = ff->table->text(*ff->f, "edit_fp");
  k.layer = ff ? ff->table->t->name : row ? row->layer : entry ? entry->layer : QString();
  k.g = ff ? ff->table->geometry : geometryOfLayer(row ? row->layer : k.layer);
  bool refused = false;
  const qsizetype line = locate(p, entry, entry ? entry->base : k.exportedPrints, index_, lines_, claimed_, k.g, &refused);
  k.number = line >= 0 ? index_.numberOf(lines_, line)
             : entry   ? entry->number
             : row     ? numberOf(row->reg, row->meas)
                       : QString();
  if (!ff) return missing(k, line);
  if (row && !ownRow(*ff, *row)) {
    // Its identity names another line (identities exchanged or given in a GIS): nothing of it
    // may reach that line, or points would take each other's places and attitudes.
    c_.report(change(ChangeKind::Unreadable, k,
                     tr2("識別 (uid) が別の点 %1 のものです (番号か行の指紋が一覧と違います)。この地物は何も取り込みません",
                         "its identity (uid) is that of another point, %1 (its number or line print differs from the "
                         "list of exported points): nothing of this feature is imported")
                         .arg(numberOf(row->reg, row->meas))));
    return;
  }
  if (row) newOnlyNamed(k);
  const EditableValues fv = fieldValues(*ff);
  const QStringList fp = fieldPrints(fv);
  // The log names a layer as the export made it, whatever it is called now.
  const QString logLayer = ff->table->exportedAs.isEmpty() ? ff->table->t->name : ff->table->exportedAs;
  const CopyChanges cc = copyChanges(c_.pv, logLayer, ff->f->fid, entry, row ? k.exportedPrints : QString(), fp);
  const std::vector<int>& changed = cc.changed;
  if (changed.empty() && cc.unsure.empty()) return;
  if (ff->placed && !changed.empty() && !p.placedEdit) {
    // Copies of one package may each hold another feature at this place: no edit can be told
    // from another copy's feature.
    c_.report(change(ChangeKind::Unreadable, k,
                     tr2("識別 (uid) のない地物が取り込んだ後に変えられています。変更は取り込みません (uid を付けるか、新しい地物として描いて下さい)",
                         "a feature without an identity (uid) of its own was changed after it was taken in: the change is "
                         "not imported (give it a uid, or draw it as a new feature)")));
    return;
  }
  if (line < 0 && refused) {
    c_.report(change(ChangeKind::Unreadable, k,
                     tr2("この番号の点は今は別の場所にあり、別の点です。変更は取り込みません",
                         "the point with this number now stands at another place (another point): the change is not imported")));
    return;
  }
  if (line < 0) {
    c_.report(change(ChangeKind::GoneInProgram, k));
    return;
  }
  claimed_[static_cast<size_t>(line)] = true;
  edit(k, line, fv, fp, cc);
}

void FilePlanner::missing(const Known& k, qsizetype line) {
  // Deleted in the field: removed only when asked and the program has not changed it.
  if (line < 0) return;
  claimed_[static_cast<size_t>(line)] = true;
  const QString expected = k.entry ? k.entry->lineFp : k.p.exported ? k.p.exported->lineFp : QString();
  if (lineFingerprint(lines_[static_cast<size_t>(line)]) != expected) {
    c_.report(change(ChangeKind::Missing, k,
                     tr2("書き出し後にプログラムで変更されたので残しました", "changed in the program since the export: kept")));
    return;
  }
  const QString detail = k.p.fieldMade ? tr2("野外で追加して取り込んだ点がこのパッケージにありません (野外で削除したか、別の写しで追加したもの)",
                                             "a point added in the field and taken in before is not in this package (deleted in "
                                             "the field, or added in another copy of it)")
                                       : QString();
  const size_t idx = c_.report(change(ChangeKind::Missing, k, detail));
  pf_.removals.push_back({idx, line});
}

// A symbol, text or colour changed on a feature the program has: taken only from a new one,
// so named rather than passed over.
void FilePlanner::newOnlyNamed(const Known& k) {
  const FieldFeature& ff = *k.p.feature;
  for (const auto& [column, exportedValue] : k.p.exported->newOnly) {
    const auto now = ff.table->value(*ff.f, column);
    if (!ff.table->has(column) || now.value_or(QString()).trimmed().compare(exportedValue.trimmed(), Qt::CaseInsensitive) == 0)
      continue;
    c_.report(change(ChangeKind::Unreadable, k,
                     tr2("%1 は新しい地物でだけ取り込みます。「%2」は取り込みませんでした (プログラムで変えて下さい)",
                         "%1 is taken only from a new feature: \"%2\" was not taken (change it in the program)")
                         .arg(QLatin1String(column), shown(now.value_or(QString())))));
  }
}

void FilePlanner::edit(const Known& k, qsizetype line, const EditableValues& fv, const QStringList& fp, const CopyChanges& cc) {
  const std::vector<int>& changed = cc.changed;
  const QByteArray& now = lines_[static_cast<size_t>(line)];
  bool readable = true;
  const QString nowText = fromCp932(now, &readable);
  if (!readable) {
    c_.report(change(ChangeKind::Unreadable, k, tr2("点の行がShift-JISとして読めません", "the point line is not readable as Shift-JIS")));
    return;
  }
  const PointRecord r = parsePointLine(nowText).rec;
  const QString reg = numbersOf(now).first;
  const MemoParts memo = memoParts(c_.memoFolders, reg);
  EditableValues pvals = programValues(r, memo.joined, k.g);
  pvals.photo = fv.photo;  // the program keeps no photo path: the field's is never a conflict
  const QString base = k.entry ? k.entry->base : k.exportedPrints;
  const bool baseKnown = base.size() == kEditableCount * kPrintLength;
  const QStringList pp = fieldPrints(pvals);
  std::vector<int> take, conflict, same;
  for (const int i : changed) {
    if (i == FPhoto) {
      (fv.photo.isEmpty() || reg.isEmpty() ? same : take).push_back(i);
      continue;
    }
    // Changed by this copy: taken where the program still holds what the copy was given (the
    // export's value, or the copy's own as its edits were last settled), asked where it holds
    // another (the program's change, or another copy's). A package made before identities
    // gives no such ground for anything: every change is asked.
    if (fp[i] == pp[i]) same.push_back(i);
    else if (pp[i] == IdentityEntry::printAt(cc.before, i) && c_.pv.origin.identities && !(i == FPosition && k.p.askPosition))
      take.push_back(i);
    else conflict.push_back(i);
  }
  // Equal to the export in a copy that keeps no record of its edits, where an earlier import
  // left another value: changed back on this copy, or never changed by it; asked.
  for (const int i : cc.unsure)
    if (i != FPhoto && fp[i] != pp[i] && baseKnown && pp[i] == IdentityEntry::printAt(base, i) &&
        pp[i] != IdentityEntry::printAt(k.exportedPrints, i))
      conflict.push_back(i);
  std::sort(conflict.begin(), conflict.end());
  PlannedEdit e;
  e.line = line;
  e.geometry = k.g;
  e.field = fv;
  e.prints = fp;
  e.entry = k.entry ? *k.entry : IdentityEntry{};
  e.entry.uid = k.p.uid;
  e.firstTime = !k.entry;
  e.exportedPrints = k.p.exported ? k.exportedPrints : QString();
  e.base = base;
  e.copy = cc.copy;
  e.copySeq = cc.seq;
  e.memoJoined = memo.joined;
  if (!checked(k, fv, r, take, conflict, e, memo, reg)) {
    // What already agrees is settled all the same: else a later change in the program would
    // meet it as a change of the field's, and a question whose answer puts a stale value back.
    if (!same.empty()) {
      e.same = same;
      pf_.edits.push_back(std::move(e));
    }
    return;
  }
  e.same = same;
  QStringList fields;
  QString problem;
  applyEdits(now, fv, namesOf(take), k.g, &fields, &problem);
  if (has(take, FMemo)) fields << QStringLiteral("memo");
  if (has(take, FPhoto)) fields << QStringLiteral("photo");
  e.take = take;
  e.conflict = conflict;
  if (!fields.isEmpty() || !conflict.empty()) {
    ImportChange c = change(conflict.empty() ? ChangeKind::Changed : ChangeKind::Conflict, k);
    c.fields = fields;
    for (const int i : conflict) c.conflicts.push_back(difference(k, i, pvals, fv, pp));
    e.change = c_.report(std::move(c));
  }
  if (!take.empty() || !same.empty() || !conflict.empty()) pf_.edits.push_back(std::move(e));
}

// Both values of a field asked about, and where each came from.
FieldDifference FilePlanner::difference(const Known& k, int i, const EditableValues& pvals, const EditableValues& fv,
                                        const QStringList& pp) const {
  FieldDifference d{QLatin1String(kEditableNames[i]), fieldValue(pvals, i), fieldValue(fv, i), {}, {}};
  const QString copy = c_.pv.log.kept && !c_.pv.log.copy.isEmpty() ? c_.pv.log.copy.left(8) : QString();
  d.gisFrom = copy.isEmpty() ? tr2("このパッケージ %1", "this package, %1").arg(shown(c_.req.gpkg))
                             : tr2("このパッケージ %1 (写し %2)", "this package, %1 (copy %2)").arg(shown(c_.req.gpkg), copy);
  const IdentityEntry* e = k.entry;
  QString other;
  if (e)
    for (const IdentityEntry::CopyMark& m : e->copies)
      if (m.copy != c_.pv.log.copy && IdentityEntry::printAt(m.prints, i) == pp[i]) other = m.copy.left(8);
  if (!other.isEmpty())
    d.programFrom = tr2("前の取り込みで写し %1 から", "taken from copy %1 by an earlier import").arg(other);
  else if (e && e->base.size() == kEditableCount * kPrintLength && IdentityEntry::printAt(e->base, i) == pp[i] &&
           pp[i] != IdentityEntry::printAt(k.exportedPrints, i))
    d.programFrom = tr2("前の取り込みで別の写しから", "taken from a copy of the package by an earlier import");
  else
    d.programFrom = tr2("点ファイル (プログラムで変更)", "the point file (changed in the program)");
  return d;
}

// The values to be taken checked as a new point's are, the memo placed and the photo read;
// false when nothing of the feature can be taken (named). A photo that cannot be read is
// named and left out alone.
bool FilePlanner::checked(const Known& k, const EditableValues& fv, const PointRecord& r, std::vector<int>& take,
                          const std::vector<int>& conflict, PlannedEdit& e, const MemoParts& memo, const QString& reg) {
  std::vector<int> wanted = take;
  wanted.insert(wanted.end(), conflict.begin(), conflict.end());
  const FieldFeature& ff = *k.p.feature;
  QString problem;
  if (has(wanted, FPosition)) {
    problem = shapeProblem(*ff.f);
    if (problem.isEmpty() && !ff.f->geometryProblem.isEmpty()) problem = ff.f->geometryProblem;
    if (problem.isEmpty() && k.g != Geometry::Point) problem = vertexProblem(fv, k.g);
  }
  if (problem.isEmpty()) problem = valueProblem(fv, wanted, has(wanted, FTarget) ? fv.target : r.target, c_.checks);
  if (problem.isEmpty() && has(wanted, FMemo)) {
    if (reg.isEmpty()) problem = tr2("登録番号がないのでメモを書けません", "no registration number to keep the memo by");
    else e.memos = placeMemo(memo, fv.memo, c_.mapFolder, reg, &problem);
  }
  if (!problem.isEmpty()) {
    c_.report(change(ChangeKind::Unreadable, k, problem));
    return false;
  }
  if (has(wanted, FMemo)) stampMemos(memo, e.memos);
  if (has(take, FPhoto) && !photo(k, fv.photo, reg, r, &e.photo)) take.erase(std::find(take.begin(), take.end(), int(FPhoto)));
  return true;
}

void FilePlanner::stampMemos(const MemoParts& m, const std::vector<MemoWrite>& writes) {
  for (const QString& p : m.paths) c_.stamp(p);
  for (const MemoWrite& w : writes) c_.stamp(w.path);
}

bool FilePlanner::photo(const Known& k, const QString& path, const QString& reg, const PointRecord& r,
                        std::optional<PlannedPhoto>* into) {
  static const QString mask = QStringLiteral("######0.#0");
  PlannedPhoto ph;
  QString why = isSafeComponent(reg + QStringLiteral(".dat"))
                    ? planPhoto(c_.body.gpkg, path, &ph)
                    : tr2("登録番号がファイル名に使えません: ", "the registration number cannot name a file: ") + shown(reg);
  const QString record = joinPath(c_.mapFolder, QStringLiteral("image"), reg + QStringLiteral(".dat"));
  if (why.isEmpty() && !c_.body.media.count(reg)) {
    const QStringList old = readLines(record).value_or(QStringList());
    c_.body.media[reg] = {old.value(0), old.value(1)};
    c_.stamp(record);
  }
  if (why.isEmpty()) {
    ph.slot = c_.photoSlots.next(reg, c_.body.media[reg].line2);
    if (ph.slot > 9) why = tr2("写真は9枚までです: ", "a point holds at most nine photos: ") + reg;
  }
  if (!why.isEmpty()) {
    c_.report(change(ChangeKind::Unreadable, k, why));
    return false;
  }
  ph.reg = reg;
  ph.x = formatMask(r.x, mask);
  ph.y = formatMask(r.y, mask);
  const QString folder = joinPath(c_.mapFolder, QStringLiteral("image"));
  c_.stamp(joinPath(folder, reg + QStringLiteral("_%1.bmp").arg(ph.slot)));
  c_.stamp(joinPath(folder, reg + QStringLiteral("_%1.").arg(ph.slot) + ph.suffix));
  *into = std::move(ph);
  return true;
}

// The feature's columns read into its line by the table the export wrote them by
// (pointColumns): an empty column leaves the new point's own value. The symbol is the caller's.
void takeColumns(const FieldFeature& ff, PointRecord& r) {
  for (const PointColumn& c : pointColumns()) {
    if (!c.read || qstrcmp(c.column, "symbol") == 0) continue;
    const auto text = ff.table->value(*ff.f, c.column);
    if (text && !text->trimmed().isEmpty()) c.read(*text, r);
  }
}

// The line of a new feature as the panel saves a new point, line or area, its number not yet
// given: every value its layer holds that a point of its kind holds. `copied`: a duplicate of
// an exported feature, which keeps what the original had (no mark of its own where it had none).
PointRecord newRecord(const FieldFeature& ff, const EditableValues& v, bool english, bool copied, QString* label) {
  PointRecord r;
  r.stratum = v.stratum;
  r.target = v.target;
  r.strike = v.strike;
  r.dip = v.dip;
  if (ff.table->geometry != Geometry::Point) {
    drawnShape(r, *ff.table, *ff.f, v, english);
    takeColumns(ff, r);
    return r;
  }
  r.x = v.x[0] * 100000.0;
  r.y = v.y[0] * 100000.0;
  if (!copied) {
    // As the panel saves a new point (a mark, a text point, a plane or a lineation alike): the
    // boundary tick on, the size list empty, black colours, no declination flag.
    r.boundary = 1;
    r.size = 0;
    r.f19 = QStringLiteral("0");
  }
  const QString symbol = ff.table->text(*ff.f, "symbol").trimmed();
  if (!symbol.isEmpty()) {
    r.symbol = symbol;
    if (isTextWord(symbol)) *label = ff.table->text(*ff.f, "meas_no").trimmed();
  }
  takeColumns(ff, r);
  if (symbol.isEmpty() && !copied && r.strike.isEmpty() && r.f22.trimmed().isEmpty())
    r.symbol = english ? QStringLiteral("circle") : QStringLiteral("○");
  return r;
}

// Whether a new feature copies an exported one (its identity columns came with it).
bool copiedFeature(const FieldFeature& ff) {
  return !ff.table->text(*ff.f, "line_fp").isEmpty() || !ff.table->text(*ff.f, "reg_no").isEmpty();
}

// The line of the exported point a duplicate copies, as the point file still holds it ("" when
// it is no longer there unchanged, or cannot be read).
QString originalLine(Context& c, const FieldFeature& ff) {
  const QString fp = ff.table->text(*ff.f, "line_fp"), reg = ff.table->text(*ff.f, "reg_no");
  if (fp.isEmpty()) return {};
  for (const ExportedRow& row : c.pv.exported) {
    if (row.lineFp != fp || row.reg != reg || !isSafeComponent(row.file)) continue;
    QByteArray bytes;
    QString error;
    if (!c.files.bytes(findCaseInsensitive(c.chisou, row.file), &bytes, &error)) return {};
    for (const QByteArray& l : splitRawLinesShared(bytes))
      if (lineFingerprint(l) == fp) return fromCp932(l);
    return {};
  }
  return {};
}

// What a duplicate's columns cannot say, as its original's line holds it: the panel's empty size
// (read as 2, written " 0 "), and a line's or area's X and Y beside its vertices (where the point
// was placed, moved as the first vertex moved).
void asTheOriginal(PointRecord& r, const QString& original) {
  const QStringList items = original.split(QLatin1Char(','));
  if (items.size() < 24) return;
  if (val(items[11]) == 0 && r.size == 2) r.size = 0;
  if (!r.vx.empty() && val(items[23]) >= 1 && items.size() >= 26) {
    r.x = val(items[1]) + (r.vx.front() - val(items[24]));
    r.y = val(items[2]) + (r.vy.front() - val(items[25]));
  }
}

// A memo beginning with its point's number (as the photo window begins one), copied with a
// duplicate: it names the duplicate's own number.
QString ownNumberLine(const QString& memo, const QString& original, const QString& reg) {
  qsizetype end = 0;
  while (end < memo.size() && memo[end] != QLatin1Char('\r') && memo[end] != QLatin1Char('\n')) ++end;
  if (original.isEmpty() || memo.left(end).trimmed().compare(original, Qt::CaseInsensitive) != 0) return memo;
  return reg + memo.mid(end);
}

// Why a column a new feature's line takes cannot go into it; "" when every one can.
QString columnProblem(const FieldFeature& ff, const QString& target) {
  for (const PointColumn& c : pointColumns()) {
    if (!c.read || c.longest == 0) continue;
    const QString text = ff.table->text(*ff.f, c.column).trimmed();
    if (text.size() > c.longest)
      return tr2("%1 が長すぎます (%2 文字まで)", "%1 is too long (at most %2 characters)").arg(QLatin1String(c.column)).arg(c.longest);
    if (const QString why = unwritable(QLatin1String(c.column), text); !why.isEmpty()) return why;
  }
  PointRecord r;
  r.target = target;
  r.f22 = ff.table->text(*ff.f, "trend_txt").trimmed();
  r.f23 = ff.table->text(*ff.f, "plunge_txt").trimmed();
  if (r.f22.isEmpty()) return {};
  const Observation o = readObservation(r);
  const QStringList why = o.problems + o.leftEmpty;
  if (why.isEmpty()) return {};
  return tr2("線構造「%1 %2」が読めません: ", "the lineation \"%1 %2\" cannot be read: ").arg(shown(r.f22), shown(r.f23)) +
         why.join(QStringLiteral("; "));
}

// Why a new feature cannot be a point line; "" when it can.
QString newFeatureProblem(const Context& c, const FieldFeature& ff, const EditableValues& v) {
  const Table& t = *ff.table;
  QString problem = shapeProblem(*ff.f);
  if (problem.isEmpty()) problem = ff.f->geometryProblem;
  if (!problem.isEmpty()) return problem;
  if (!ff.f->hasGeometry || (t.geometry == Geometry::Point && v.x.size() != 1)) return tr2("位置がありません", "no geometry");
  if (t.geometry != Geometry::Point) problem = vertexProblem(v, t.geometry);
  if (problem.isEmpty()) problem = valueProblem(v, {FStratum, FTarget, FStrike, FDip, FMemo, FPosition}, v.target, c.checks);
  // A duplicate carries the identity columns of what it copied: they never refuse it.
  const bool copied = copiedFeature(ff);
  if (problem.isEmpty() && t.geometry == Geometry::Point) problem = pointSymbolProblem(t, *ff.f, c.checks, copied);
  if (problem.isEmpty()) problem = columnProblem(ff, v.target);
  return problem;
}

void FilePlanner::added(const FieldFeature& ff, const QString& takenThereBefore) {
  const EditableValues v = fieldValues(ff);
  const ImportChange named{ChangeKind::Unreadable, ff.table->t->name, ff.f->fid, {}, {}, {}, {}, {}};
  if (const QString problem = newFeatureProblem(c_, ff, v); !problem.isEmpty()) {
    ImportChange c = named;
    c.detail = problem;
    c_.report(c);
    return;
  }
  // In the language of the point file's kinds, else of the new feature's, else the program's.
  const bool english = index_.english.value_or(kindsInEnglish({v.target}).value_or(programState().english()));
  QString label;  // a text point's text, after the "*" of its number
  const bool copied = copiedFeature(ff);
  PointRecord r = newRecord(ff, v, english, copied, &label);
  if (copied) asTheOriginal(r, originalLine(c_, ff));
  static const QString mask = QStringLiteral("######0.#0");
  // Registration numbers as the point panel gives them, but no measurement number: the
  // clinometer's registration gives a record's attitude to the point whose measurement
  // number is the record's ID, and no clinometer measured what the field drew.
  QString prefix = datePrefix(c_.req.today.isNull() ? todaysDate() : c_.req.today);
  int serialFrom = 8, digits = 3;
  if (c_.req.numbering == NumberingScheme::BySheetCode) {
    prefix = sheetCodeOf(formatMask(r.x, mask), formatMask(r.y, mask));
    serialFrom = 10;
    digits = 2;
  }
  // Nor one a point panel of the program holds for a new point not saved yet.
  QString unread;
  const std::optional<double> held = largestHeldSerial(prefix, serialFrom, c_.chisou, &unread);
  if (!held) {
    c_.failed = heldNumbersUnreadable(unread);
    return;
  }
  const double largest = std::max({c_.files.largestSerial(prefix, serialFrom), c_.serials.value(prefix), *held});
  const QString reg = nextNumber(prefix, largest, digits);
  c_.serials[prefix] = largest + 1;
  r.number = label.isEmpty() ? reg : reg + QLatin1Char('*') + label;
  PlannedNew n;
  n.line = formatPointLine(r);
  n.entry.uid = ff.uid;
  n.entry.number = r.number;
  n.entry.lineFp = lineFingerprint(toCp932(n.line));
  n.entry.origin = c_.pv.origin.exportId;
  n.entry.layer = ff.table->exportedAs.isEmpty() ? ff.table->t->name : ff.table->exportedAs;
  n.entry.fid = ff.f->fid;
  n.entry.copy = c_.copy;
  const QStringList fp = fieldPrints(v);
  EditableValues written = v;
  if (copied) written.memo = ownNumberLine(v.memo, ff.table->text(*ff.f, "reg_no"), reg);
  n.entry.base = fieldPrints(written).join(QString());
  // Remembered with the line, so that no copy of the package adds it again; a photo that
  // cannot be stored is not, so that the next import tries it again.
  for (int i = 0; i < kEditableCount; ++i)
    if (i != FPhoto || v.photo.isEmpty()) n.entry.see(i, fp[i]);
  // This copy's later edits of it are decided against what it held when taken.
  if (c_.pv.log.kept && !c_.pv.log.copy.isEmpty())
    for (int i = 0; i < kEditableCount; ++i)
      if (i != FPhoto || v.photo.isEmpty()) n.entry.markCopy(c_.pv.log.copy, i, c_.pv.log.last, fp[i]);
  const QString detail =
      takenThereBefore.isEmpty()
          ? QString()
          : tr2("識別 (uid) のない地物で、この場所 (地物番号) から前に取り込んだ点 %1 と値か位置が違うので新しい点にしました "
                "(パッケージの写しがそれぞれ同じ場所に地物を加えたものか、その点を変えたものかは分かりません)",
                "a feature without an identity (uid) whose values or position differ from the point %1 taken before at "
                "its place (feature id): taken as a new point (copies of the package cannot tell another copy's new "
                "feature from an edit of that point)")
                .arg(takenThereBefore);
  n.change = c_.report({ChangeKind::Added, ff.table->t->name, ff.f->fid, pf_.name, r.number, {}, detail, {}});
  if (!written.memo.isEmpty()) {
    QString problem;
    n.memos = placeMemo({}, written.memo, c_.mapFolder, reg, &problem);
    for (const MemoWrite& w : n.memos) c_.stamp(w.path);
  }
  if (!v.photo.isEmpty()) {
    const Paired self{ff.uid, nullptr, &ff, nullptr};
    const Known k{self, nullptr, ff.table->t->name, r.number, {}, ff.f->fid, ff.table->geometry};
    if (photo(k, v.photo, reg, r, &n.photo)) n.entry.see(FPhoto, fp[FPhoto]);
  }
  bool inside = true;
  for (size_t q = 0; q < v.x.size() && inside; ++q) inside = nearSheets(v.x[q], v.y[q], c_.sheets, 0);
  if (!inside || c_.sheets.sheets.empty()) ++c_.plan.outsideSheets;
  pf_.added.push_back(std::move(n));
}

// What goes into each point file: the features paired by identity with what the package
// exported or an earlier import took in, the points taken in before that the package lacks,
// and the new features.
struct Pairing {
  std::map<QString, std::vector<Paired>> byFile;  // lower-case file -> its features
  QHash<QString, QString> fileNames;              // lower-case -> as written
  std::vector<const FieldFeature*> added;
  std::vector<IdentityEntry> taken;  // field features taken before, kept for the pairs above
  // Features without an identity of their own taken before, by their place (the identity of the
  // place: the one taken there and those taken as new features of other copies there).
  QHash<QString, std::vector<IdentityEntry>> placedTaken;
  // The copies of the package this one is recognised as: those whose points it still holds.
  QSet<QString> copies;
  // A feature without identity that differs from the one taken at its place: a new point under
  // an identity of its own values, and the number of the point taken there before.
  std::deque<FieldFeature> variants;
  QHash<const FieldFeature*, QString> takenThereBefore;
};

// The identity of the place a feature without identity of its own was taken at (a new feature
// of another copy there is known by it and its values: "<place>-<values>").
QString placeIdentityOf(const QString& uid) {
  static const qsizetype length = placedIdentity(QString(), QString(), 0).size();
  return uid.left(length);
}

// The identities earlier imports took in, by the point file whose record knows them.
void readRecords(Context& c, Pairing& out, QHash<QString, QString>& fileOfTaken) {
  for (const QString& p : c.files.all()) {
    const QString name = QFileInfo(p).fileName();
    QByteArray bytes;
    QString error;
    if (!c.files.bytes(p, &bytes, &error)) continue;
    const QByteArray record = peekPointFileRecord(p, bytes);
    if (record.isEmpty()) continue;
    const IdentityBook known = IdentityBook::parse(record);
    for (const IdentityEntry& e : known.entries()) {
      if (fileOfTaken.contains(e.uid)) continue;
      fileOfTaken.insert(e.uid, name.toLower());
      if (!e.origin.isEmpty() && e.origin == c.pv.origin.exportId) out.taken.push_back(e);
      if (e.uid.startsWith(QLatin1String("placed-"))) out.placedTaken[placeIdentityOf(e.uid)].push_back(e);
    }
    out.fileNames.insert(name.toLower(), name);
  }
}

// The largest feature id the table holding the layer `layer` ever gave; -1 when not known.
qint64 givenOut(const PackageView& pv, const QString& layer) {
  for (const auto& t : pv.tables)
    if ((t->exportedAs.isEmpty() ? t->t->name : t->exportedAs) == layer) return pv.sequences.value(t->t->name, -1);
  return -1;
}

// A feature without an identity of its own is known by its place, the same in every copy of
// the package: copies each adding a feature there (plain GDAL gives each the same feature id)
// cannot tell a sibling's feature by its place alone. Whether it still holds the values taken
// from it (the photo left out: one that could not be stored is not remembered).
bool holdsTaken(const QStringList& fp, const IdentityEntry& there) {
  for (int i = 0; i < kEditableCount; ++i)
    if (i != FPhoto && fp[i] != there.lastSeen(i)) return false;
  return true;
}

// A feature at a place where another was taken, neither that one nor it edited: a new point,
// known by its place and its values.
FieldFeature placedVariant(const FieldFeature& ff, const QStringList& fp) {
  QStringList values = fp;
  values.removeAt(FPhoto);
  FieldFeature v = ff;
  v.uid = ff.uid + QLatin1Char('-') + lineFingerprint(values.join(QString()).toLatin1());
  return v;
}

// How a feature without identity is paired with a point taken at its place.
enum class PlacedPairing { Same, Edited, Moved };

// Which point taken at its place a feature without identity is: the one whose values it still
// holds; else the one it became, edited since: taken from a copy this one is recognised as, or
// standing where that point stood, or moved holding every other value it had (another copy's
// new feature there may hold those too: its position is asked); null for another copy's new
// feature there.
const IdentityEntry* placedMatch(const QStringList& fp, const std::vector<IdentityEntry>& there, const QSet<QString>& copies,
                                 PlacedPairing* how) {
  *how = PlacedPairing::Same;
  for (const IdentityEntry& e : there)
    if (holdsTaken(fp, e)) return &e;
  *how = PlacedPairing::Edited;
  for (const IdentityEntry& e : there)
    if (!e.copy.isEmpty() && copies.contains(e.copy)) return &e;
  for (const IdentityEntry& e : there)
    if (fp[FPosition] == e.lastSeen(FPosition)) return &e;
  *how = PlacedPairing::Moved;
  QStringList unmoved = fp;
  for (const IdentityEntry& e : there) {
    unmoved[FPosition] = e.lastSeen(FPosition);
    if (holdsTaken(unmoved, e)) return &e;
  }
  return nullptr;
}

// The copies of the package this one holds points of: each field-made point it holds with its
// own identity, and each feature without one that still holds what was taken from it.
QSet<QString> recognisedCopies(const PackageView& pv, const Pairing& p) {
  QHash<QString, QString> copyOf;
  for (const IdentityEntry& e : p.taken)
    if (!e.copy.isEmpty()) copyOf.insert(e.uid, e.copy);
  QSet<QString> out;
  for (const FieldFeature& ff : pv.features) {
    if (!ff.placed) {
      if (const auto it = copyOf.constFind(ff.uid); it != copyOf.cend()) out.insert(*it);
      continue;
    }
    const auto there = p.placedTaken.constFind(ff.uid);
    if (there == p.placedTaken.cend()) continue;
    const QStringList fp = fieldPrints(fieldValues(ff));
    for (const IdentityEntry& e : *there)
      if (!e.copy.isEmpty() && holdsTaken(fp, e)) out.insert(e.copy);
  }
  return out;
}

// The exported row a feature without an identity of its own still names by its identity
// columns (the line's print and number as exported) when no feature carries that row's
// identity: the row's own feature, its uid changed or emptied. Null for a copy of a feature
// the package still holds, or a feature made in the field.
const ExportedRow* uidLost(const FieldFeature& ff, const QHash<QString, const ExportedRow*>& byPrint,
                           const QSet<QString>& present) {
  if (!ff.placed) return nullptr;
  const QString fp = ff.table->text(*ff.f, "line_fp");
  if (fp.isEmpty()) return nullptr;
  const ExportedRow* row = byPrint.value(fp + QLatin1Char('\t') + ff.table->text(*ff.f, "reg_no"));
  return row && !present.contains(row->uid) ? row : nullptr;
}

// The feature without identity `ff` as the plan takes it: the point taken at its place that it
// is (`how` says whether it was edited since, and whether its position is asked), or a new point of its own values there (said naming the one
// taken there); null when nothing was taken at its place.
const FieldFeature* placedPoint(const FieldFeature& ff, Pairing& out, Paired* how) {
  const auto there = out.placedTaken.constFind(ff.uid);
  if (there == out.placedTaken.cend() || there->empty()) return nullptr;
  const QStringList fp = fieldPrints(fieldValues(ff));
  PlacedPairing pairing = PlacedPairing::Same;
  const IdentityEntry* e = placedMatch(fp, *there, out.copies, &pairing);
  FieldFeature v = e ? ff : placedVariant(ff, fp);
  if (e) v.uid = e->uid;
  how->placedEdit = e && pairing != PlacedPairing::Same;
  how->askPosition = e && pairing == PlacedPairing::Moved;
  out.variants.push_back(std::move(v));
  if (!e) out.takenThereBefore.insert(&out.variants.back(), there->front().number);
  return &out.variants.back();
}

Pairing pairFeatures(Context& c) {
  Pairing out;
  const PackageView& pv = c.pv;
  QHash<QString, QString> fileOfTaken;  // identity -> lower-case point file whose record knows it
  readRecords(c, out, fileOfTaken);
  out.copies = recognisedCopies(pv, out);
  QHash<QString, const ExportedRow*> exportedByUid, exportedByPrint;
  exportedByUid.reserve(static_cast<qsizetype>(pv.exported.size()));
  exportedByPrint.reserve(static_cast<qsizetype>(pv.exported.size()));
  for (const ExportedRow& r : pv.exported) {
    exportedByUid.insert(r.uid, &r);
    if (!r.lineFp.isEmpty()) exportedByPrint.insert(r.lineFp + QLatin1Char('\t') + r.reg, &r);
  }
  QSet<QString> present, places, own, standing;
  for (QSet<QString>* set : {&present, &places, &own, &standing}) set->reserve(static_cast<qsizetype>(pv.features.size()));
  for (const FieldFeature& ff : pv.features) {
    own.insert(ff.uid);
    // A feature carrying a row's own identity columns keeps that row's point from being taken
    // for deleted, whatever uid it carries now (uids exchanged, then a feature deleted).
    if (const ExportedRow* r = exportedByPrint.value(ff.table->text(*ff.f, "line_fp") + QLatin1Char('\t') +
                                                     ff.table->text(*ff.f, "reg_no")))
      standing.insert(r->uid);
  }
  for (const FieldFeature& original : pv.features) {
    if (const ExportedRow* lost = c.req.otherSurvey ? nullptr : uidLost(original, exportedByPrint, own)) {
      // An exported point whose identity was changed or emptied in a GIS: its values may not
      // reach its line by a guess, nor may its line be taken for deleted.
      present.insert(lost->uid);
      c.report({ChangeKind::Unreadable, original.table->t->name, original.f->fid, lost->file, numberOf(lost->reg, lost->meas),
                {},
                tr2("書き出した点ですが、識別 (uid) が変えられたか消されています。この地物は何も取り込みません (uid を元に戻して下さい)",
                    "an exported point whose identity (uid) was changed or emptied: nothing of this feature is "
                    "imported (put its uid back)"),
                {}});
      continue;
    }
    places.insert((original.table->exportedAs.isEmpty() ? original.table->t->name : original.table->exportedAs) +
                  QLatin1Char('\t') + QString::number(original.f->fid));
    Paired how;
    const FieldFeature* variant = original.placed ? placedPoint(original, out, &how) : nullptr;
    // The identity it is taken as (a place's is another copy's point when this one is new there).
    present.insert(variant ? variant->uid : original.uid);
    const FieldFeature& ff = variant ? *variant : original;
    // Another survey's exported features are new here: its rows name other lines.
    const ExportedRow* r = c.req.otherSurvey ? nullptr : exportedByUid.value(ff.uid);
    if (r) {
      out.byFile[r->file.toLower()].push_back({ff.uid, r, &ff, nullptr});
      out.fileNames.insert(r->file.toLower(), r->file);
    } else if (const auto it = fileOfTaken.constFind(ff.uid); it != fileOfTaken.cend()) {
      out.byFile[*it].push_back({ff.uid, nullptr, &ff, nullptr, how.placedEdit, how.askPosition});
    } else {
      out.added.push_back(&ff);
    }
  }
  if (c.req.otherSurvey) return out;
  auto stopped = [&](const QString& uid, const QString& layer) {
    return pv.stopped.contains(uid) || pv.stopped.contains(QStringLiteral("layer:") + layer);
  };
  for (const ExportedRow& r : pv.exported)
    if (!present.contains(r.uid) && !standing.contains(r.uid) && !stopped(r.uid, r.layer) && !pv.copiedFrom.contains(r.uid)) {
      out.byFile[r.file.toLower()].push_back({r.uid, &r, nullptr, nullptr});
      out.fileNames.insert(r.file.toLower(), r.file);
    }
  // A field feature of this package taken in before and gone from it: deleted in the field,
  // when this copy's layer has given out its feature id (an older copy never reached it) and
  // holds no other feature there, and this copy may be the one it was taken from: never when
  // this copy holds other features where that copy's points were (a copy's feature ids are not
  // another's), nor, where copies each added a feature at one place, unless this copy is
  // recognised as that one by its points.
  auto placeOf = [](const IdentityEntry& e) { return e.layer + QLatin1Char('\t') + QString::number(e.fid); };
  auto copyOf = [](const IdentityEntry& e) { return e.copy.isEmpty() ? e.uid : e.copy; };
  QHash<QString, QSet<QString>> copiesAt;
  QSet<QString> others;  // copies this one is not: it holds other features at their points' places
  for (const IdentityEntry& e : out.taken) {
    copiesAt[placeOf(e)].insert(copyOf(e));
    if (!present.contains(e.uid) && places.contains(placeOf(e))) others.insert(copyOf(e));
  }
  for (const IdentityEntry& e : out.taken)
    if (!present.contains(e.uid) && !stopped(e.uid, e.layer) && e.fid >= 0 && e.fid <= givenOut(pv, e.layer) &&
        !places.contains(placeOf(e)) && !others.contains(copyOf(e)) &&
        (copiesAt.value(placeOf(e)).size() == 1 || out.copies.contains(e.copy)))
      out.byFile[fileOfTaken.value(e.uid)].push_back({e.uid, nullptr, nullptr, &e});
  return out;
}

// This copy of the package as the points it adds remember it: a print of the export and of the
// identities of the features it adds (its own content, not the feature ids every copy gives).
QString copyOfAdded(const Pairing& p, const QString& exportId) {
  QStringList uids;
  for (const FieldFeature* ff : p.added) uids << ff->uid;
  uids.sort();
  return lineFingerprint((exportId + QLatin1Char('\n') + uids.join(QLatin1Char('\n'))).toUtf8());
}

// Said before the import: a point file the new points take past what the program's table
// holds (its points beyond are kept in the file but not shown or found).
void overCapacityNote(Context& c, const PlannedFile& pf) {
  if (pf.added.empty()) return;
  qsizetype points = 0;
  for (const QByteArray& l : splitRawLinesShared(pf.before))
    if (!l.trimmed().isEmpty() && !PointFileLines::skipMarked(l)) ++points;
  const qsizetype after = points + static_cast<qsizetype>(pf.added.size());
  if (after <= kPointCapacity) return;
  c.plan.notes << tr2("取り込むと点ファイル %1 の点は %2 点になり、%3 点を超えます。プログラムは最初の %3 点だけを表示し、残りはファイルに残したまま表示も検索もしません",
                      "Imported, the point file %1 holds %2 points, more than %3: the program shows only the first %3, "
                      "and keeps the rest in the file without showing or finding them")
                      .arg(pf.name)
                      .arg(after)
                      .arg(kPointCapacity);
}

// Plans one point file; false when the plan was stopped.
bool planFile(Context& c, const QString& name, const std::vector<Paired>& paired, bool takesNew, const Pairing& pairing) {
  if (!isSafeComponent(name)) {
    c.plan.problems << tr2("点ファイルの名前に使えません: ", "not a point file name: ") + name;
    return true;
  }
  PlannedFile pf;
  pf.name = name;
  pf.path = takesNew ? c.req.newPointsFile : findCaseInsensitive(c.chisou, name);
  QString error;
  if (!c.files.bytes(pf.path, &pf.before, &error)) {
    c.plan.problems << error;
    return true;
  }
  pf.recordBefore = peekPointFileRecord(pf.path, pf.before);
  const size_t before = c.plan.changes.size();
  FilePlanner planner(c, pf);
  for (const Paired& p : paired) {
    planner.known(p);
    if (!c.step()) return false;
  }
  if (takesNew)
    for (const FieldFeature* ff : pairing.added) {
      planner.added(*ff, pairing.takenThereBefore.value(ff));
      if (!c.failed.isEmpty() || !c.step()) return false;
    }
  overCapacityNote(c, pf);
  if (!pf.edits.empty() || !pf.added.empty() || !pf.removals.empty() || c.plan.changes.size() > before)
    c.body.files.push_back(std::move(pf));
  return true;
}

// The package of another survey, said in a sentence; "" when it is this survey's (or cannot be told).
QString otherSurveyText(const PackageView& pv, const QString& dataFolder) {
  if (pv.origin.surveyId.isEmpty()) return {};
  const QString ours = surveyIdentity(dataFolder);
  if (ours == pv.origin.surveyId) return {};
  return tr2("このパッケージは別の調査 (%1、観測点ファイル %2) から書き出したものです。取り込むと、その地物はみな新しい点になります",
             "This package was exported from another survey (%1, point files %2). Imported, its features all become new points")
      .arg(shown(pv.origin.dataFolder), shown(pv.origin.pointFiles));
}

}  // namespace

std::vector<size_t> ImportPlan::conflicts() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < changes.size(); ++i)
    if (changes[i].kind == ChangeKind::Conflict) out.push_back(i);
  return out;
}

std::vector<size_t> ImportPlan::removable() const {
  std::vector<size_t> out;
  if (body)
    for (const PlannedFile& f : body->files)
      for (const PlannedRemoval& r : f.removals) out.push_back(r.change);
  std::sort(out.begin(), out.end());
  return out;
}

bool ImportPlan::writesAnything() const {
  if (!body) return false;
  for (const PlannedFile& f : body->files) {
    if (!f.added.empty()) return true;
    for (const PlannedEdit& e : f.edits)
      if (!e.take.empty() || !e.same.empty()) return true;
  }
  return false;
}

ImportPlan planImport(const ImportRequest& req) {
  ImportPlan plan;
  plan.req = req;
  auto body = std::make_shared<PlanBody>();
  body->dataFolder = req.dataFolder;
  body->mapFolder = req.mapFolder.isEmpty() ? req.dataFolder : req.mapFolder;
  body->gpkg = req.gpkg;
  PackageRead read = readPackage(req, req.progress);
  if (!read.ok) {
    plan.error = read.error;
    plan.cancelled = read.cancelled;
    plan.copyFailed = read.copyFailed;
    return plan;
  }
  plan.notes = read.notes;
  PackageView pv = identifyPackage(read.content, req);
  pv.sequences = read.sequences;
  pv.log = readEditLog(read.content);
  if (!pv.error.isEmpty()) {
    plan.error = pv.error;
    return plan;
  }
  plan.otherSurvey = otherSurveyText(pv, req.dataFolder);
  if (!plan.otherSurvey.isEmpty() && !req.otherSurvey) {
    plan.error = plan.otherSurvey;
    return plan;
  }
  if (!pv.origin.identities)
    plan.notes << tr2("このパッケージは地物に識別のない古い版で書き出したものです。変更はどれも確かめて取り込みます",
                      "This package was written by an older version whose features carry no identity: every change is asked about");
  const QString chisou = findCaseInsensitive(req.dataFolder, QStringLiteral("chisou_men"));
  bool committed = false;
  if (filesLeft(pointFilesJournalFolder(chisou), &committed))
    plan.notes << tr2("前回の取り込みが途中で止まっています。取り込みの最初にそれを済ませるか元に戻します",
                      "An earlier import stopped half-way: the import finishes or undoes it first");
  plan.changes = pv.problems;
  Context c(req, pv, plan, *body, chisou);
  const Pairing pairing = pairFeatures(c);
  c.copy = copyOfAdded(pairing, pv.origin.exportId);
  for (const auto& [file, list] : pairing.byFile) c.total += static_cast<qsizetype>(list.size());
  c.total += static_cast<qsizetype>(pairing.added.size());
  const QString newLower = c.newName.toLower();
  if (!pairing.added.empty() && req.newPointsFile.isEmpty()) {
    plan.error = tr2("新しい点を入れる点ファイルがありません", "No point file is named for the new points");
    return plan;
  }
  std::map<QString, QString> names;  // in the order of their names, for a stable report
  for (auto it = pairing.fileNames.cbegin(); it != pairing.fileNames.cend(); ++it) names[it.key()] = it.value();
  if (!pairing.added.empty()) names[newLower] = c.newName;
  static const std::vector<Paired> none;
  for (const auto& [lower, name] : names) {
    const auto mine = pairing.byFile.find(lower);
    const bool takesNew = !pairing.added.empty() && lower == newLower;
    if (mine == pairing.byFile.end() && !takesNew) continue;
    if (!planFile(c, name, mine == pairing.byFile.end() ? none : mine->second, takesNew, pairing)) {
      plan.cancelled = c.failed.isEmpty();
      plan.error = plan.cancelled ? tr2("取り消しました", "Cancelled") : c.failed;
      return plan;
    }
  }
  // Nothing found in a package whose edits may be in a log left behind: said, never "nothing to change".
  // A package an earlier import already took edits from shows its log was folded in (saved and
  // closed): nothing is said of it then.
  const bool found = std::any_of(plan.changes.begin(), plan.changes.end(), [](const ImportChange& ch) {
    return ch.kind != ChangeKind::Unreadable && ch.kind != ChangeKind::GoneInProgram;
  });
  if (read.walWithoutLog && !found && pairing.taken.empty()) plan.notes << walWithoutLogText(req.gpkg);
  plan.body = std::move(body);
  plan.ok = true;
  return plan;
}

}  // namespace vantrel::gis
