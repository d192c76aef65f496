// The apply of an import: the plan's edits with the user's decisions, composed into the
// bytes of each point file, its record, the memos, photos and media records, and written as
// one change through the point-file keeper, all or nothing, while every file is as planned.
#include "gis/import_apply.h"
#include "gis/import_parts.h"

#include "core/cp932.h"
#include "core/paths.h"
#include "points/point_file_keeper.h"
#include "points/point_table.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace vantrel::gis {

QString importJournalFolder(const QString& dataFolder) {
  return pointFilesJournalFolder(findCaseInsensitive(dataFolder, QStringLiteral("chisou_men")));
}

QStringList importRoots(const QString& dataFolder, const QString& mapFolder) {
  QStringList roots{dataFolder};
  if (!mapFolder.isEmpty() && mapFolder != dataFolder) roots << mapFolder;
  return roots;
}

QByteArray bytesPrint(const QByteArray& bytes) { return bytesPrintOf(bytes); }

namespace {

bool has(const std::vector<int>& v, int f) { return std::find(v.begin(), v.end(), f) != v.end(); }

QStringList namesOf(const std::vector<int>& fields) {
  QStringList out;
  for (const int f : fields)
    if (f != FMemo && f != FPhoto) out << (f == FPosition ? QStringLiteral("position") : QLatin1String(kTextColumns[f]));
  return out;
}

// Everything the change writes besides the point files and their records.
struct SideWrites {
  std::map<QString, QString> memos;  // path -> text
  std::vector<const PlannedPhoto*> photos;
};

class FileComposer {
 public:
  FileComposer(const PlannedFile& f, const ImportDecisions& d, ImportResult& res, SideWrites& side)
      : f_(f), d_(d), res_(res), side_(side), book_(IdentityBook::parse(f.recordBefore)) {
    lines_.lines = splitRawLinesShared(f.before);
    remove_.assign(lines_.lines.size(), false);
  }
  // The point file and its record as the change leaves them.
  PointFileCommit compose();

 private:
  void edit(const PlannedEdit& e);
  void remember(const PlannedEdit& e, const QByteArray& edited, const std::vector<int>& take, const std::vector<int>& decided);

  const PlannedFile& f_;
  const ImportDecisions& d_;
  ImportResult& res_;
  SideWrites& side_;
  IdentityBook book_;
  PointFileLines lines_;
  std::vector<bool> remove_;
};

void FileComposer::edit(const PlannedEdit& e) {
  std::vector<int> take = e.take, decided;
  ImportChange* c = e.change == SIZE_MAX ? nullptr : &res_.changes[e.change];
  if (!e.conflict.empty()) {
    const auto it = d_.choices.find(e.change);
    const ConflictChoice choice = it == d_.choices.end() ? ConflictChoice::Leave : it->second;
    if (choice == ConflictChoice::TakeGis) {
      c->kind = ChangeKind::ConflictTaken;
      take.insert(take.end(), e.conflict.begin(), e.conflict.end());
    } else if (choice == ConflictChoice::KeepProgram) {
      c->kind = ChangeKind::ConflictKept;
    }
    if (choice != ConflictChoice::Leave) decided = e.conflict;
  }
  const QByteArray now = lines_.lines[static_cast<size_t>(e.line)];
  QStringList fields;
  QString problem;
  const QStringList names = namesOf(take);
  const QByteArray edited = names.isEmpty() ? now : applyEdits(now, e.field, names, e.geometry, &fields, &problem);
  if (!problem.isEmpty()) {
    if (c) *c = {ChangeKind::Unreadable, c->layer, c->fid, c->file, c->number, {}, problem, {}};
    return;
  }
  if (has(take, FMemo)) {
    fields << QStringLiteral("memo");
    for (const MemoWrite& m : e.memos) side_.memos[m.path] = m.text;
  }
  if (has(take, FPhoto) && e.photo) {
    fields << QStringLiteral("photo");
    side_.photos.push_back(&*e.photo);
  }
  if (c) c->fields = fields;
  lines_.lines[static_cast<size_t>(e.line)] = edited;
  remember(e, edited, take, decided);
}

// Remembered: what was taken or decided, and the program's values as they now are.
void FileComposer::remember(const PlannedEdit& e, const QByteArray& edited, const std::vector<int>& take,
                            const std::vector<int>& decided) {
  if (take.empty() && e.same.empty() && decided.empty()) return;
  IdentityEntry en = e.entry;
  en.line = e.line + 1;
  en.number = numberOfLine(edited);
  en.lineFp = lineFingerprint(edited);
  const PointRecord after = parsePointLine(fromCp932(edited)).rec;
  EditableValues afterValues = programValues(after, has(take, FMemo) ? e.field.memo : e.memoJoined, e.geometry);
  afterValues.photo = e.field.photo;
  // The base moves to the program's value only for the fields settled here; another field
  // keeps the value it was last reconciled at, so that a change the program made meanwhile
  // still meets a later change in the field as a conflict.
  const QStringList afterPrints = fieldPrints(afterValues);
  const bool baseKnown = e.base.size() == kEditableCount * kPrintLength;
  en.base.clear();
  for (int i = 0; i < kEditableCount; ++i) {
    const bool settled = has(take, i) || has(e.same, i) || has(decided, i);
    en.base += settled || !baseKnown ? afterPrints[i] : IdentityEntry::printAt(e.base, i);
  }
  // The exported values first: the newest print of a field is what the field holds now.
  if (e.firstTime && e.exportedPrints.size() == kEditableCount * kPrintLength)
    for (int i = 0; i < kEditableCount; ++i) en.see(i, IdentityEntry::printAt(e.exportedPrints, i));
  for (const std::vector<int>* list : {&take, &e.same, &decided})
    for (const int i : *list) {
      en.see(i, e.prints[i]);
      // This copy's edits of the field are settled up to its last one.
      if (!e.copy.isEmpty()) en.markCopy(e.copy, i, e.copySeq, e.prints[i]);
    }
  book_.put(en);
}

PointFileCommit FileComposer::compose() {
  for (const PlannedEdit& e : f_.edits) edit(e);
  for (const PlannedRemoval& r : f_.removals)
    if (d_.deleteMissing) {
      remove_[static_cast<size_t>(r.line)] = true;
      res_.changes[r.change].kind = ChangeKind::Deleted;
    }
  for (const PlannedNew& n : f_.added) {
    lines_.appendText(n.line);
    IdentityEntry e = n.entry;
    e.line = static_cast<long long>(lines_.lines.size());
    book_.put(e);
    for (const MemoWrite& m : n.memos) side_.memos[m.path] = m.text;
    if (n.photo) side_.photos.push_back(&*n.photo);
  }
  for (qsizetype k = static_cast<qsizetype>(remove_.size()) - 1; k >= 0; --k)
    if (remove_[static_cast<size_t>(k)]) lines_.lines.erase(lines_.lines.begin() + k);
  PointFileCommit out{f_.path, f_.before, f_.recordBefore, lines_.bytes(), book_.bytes()};
  // A record only where an identity was taken: an emptied file keeps none.
  if (book_.entries().empty()) out.recordAfter = f_.recordBefore;
  return out;
}

JournalFile textFile(const QString& place, const QByteArray& bytes) {
  return {place, [bytes](QIODevice& out, QString* why) {
            if (out.write(bytes) == bytes.size()) return true;
            *why = out.errorString();
            return false;
          }};
}

}  // namespace

ImportResult applyImport(const ImportPlan& plan, const ImportDecisions& decisions,
                         const std::function<bool(qsizetype, qsizetype)>& progress, bool write) {
  ImportResult res;
  res.notes = plan.notes;
  res.outsideSheets = plan.outsideSheets;
  if (!plan.ok || !plan.body) {
    res.error = plan.error.isEmpty() ? tr2("取り込む計画がありません", "There is no plan to import") : plan.error;
    res.cancelled = plan.cancelled;
    return res;
  }
  const PlanBody& b = *plan.body;
  res.changes = plan.changes;
  res.keeperErrors = plan.problems;
  std::vector<PointFileCommit> commits;
  SideWrites side;
  for (const PlannedFile& f : b.files) {
    PointFileCommit c = FileComposer(f, decisions, res, side).compose();
    if (c.after != c.before || c.recordAfter != c.recordBefore) commits.push_back(std::move(c));
  }
  if (!write) {
    res.ok = true;
    return res;
  }
  std::vector<JournalFile> files;
  for (const auto& [path, text] : side.memos) files.push_back(textFile(path, memoBytes(text)));
  MediaRecords media;
  for (const PlannedPhoto* p : side.photos) {
    if (!media.count(p->reg)) media[p->reg] = b.media.count(p->reg) ? b.media.at(p->reg) : MediaRecord{};
    photoFiles(*p, b.mapFolder, media, &files);
  }
  mediaRecordFiles(media, b.mapFolder, &files);
  std::vector<FileStamp> stamps;
  for (const ReadStamp& s : b.stamps) stamps.push_back({s.path, s.print});
  // A number a point panel took for a new point since the plan is not given: planned again.
  for (const PlannedFile& f : b.files)
    for (const PlannedNew& n : f.added) {
      QString unread;
      const std::optional<bool> held =
          numberHeld(n.entry.number.section(QLatin1Char('*'), 0, 0), findCaseInsensitive(b.dataFolder, QStringLiteral("chisou_men")), &unread);
      if (!held) {
        res.error = heldNumbersUnreadable(unread);
        res.changes.clear();
        return res;
      }
      if (*held) {
        res.stale = true;
        res.error = tr2("計画の後に点パネルが同じ登録番号を新しい点に付けました。計画を作り直します",
                        "A point panel gave a new point a number the plan had given: the plan is made again");
        res.changes.clear();
        return res;
      }
    }
  // What this change brings, said by the run that finishes it should this one be stopped.
  QStringList brings;
  for (const ImportChange& c : res.changes)
    if (c.kind == ChangeKind::Added || c.kind == ChangeKind::Changed || c.kind == ChangeKind::Deleted ||
        c.kind == ChangeKind::ConflictTaken)
      brings << changeText(c);
  const SetCommit sc = commitPointFiles(findCaseInsensitive(b.dataFolder, QStringLiteral("chisou_men")), commits, files, stamps,
                                        importRoots(b.dataFolder, b.mapFolder), progress, brings);
  if (!sc.note.isEmpty()) res.notes << sc.note;
  res.unsettled = sc.unsettled;
  if (!sc.ok) {
    res.stale = sc.stale;
    res.cancelled = sc.cancelled;
    res.error = sc.stale ? tr2("確認の後に点ファイルかメモ・写真が変わりました。計画を作り直します",
                               "The point files, memos or photos changed since the plan was made: it is made again")
                         : sc.error;
    res.changes.clear();
    return res;
  }
  res.ok = true;
  return res;
}

ImportDecisions decisionsOf(const ImportPlan& plan, const ConflictResolver& resolve) {
  ImportDecisions d;
  d.deleteMissing = plan.req.deleteMissing;
  for (const size_t i : plan.conflicts()) d.choices[i] = resolve ? resolve(plan.changes[i]) : ConflictChoice::Leave;
  return d;
}

QStringList settledNotes(const ImportPlan& plan, const ImportResult& r) {
  QStringList out;
  for (const QString& n : r.notes)
    if (!plan.notes.contains(n)) out << n;
  return out;
}

ImportResult resultOf(const ImportPlan& plan) {
  ImportResult r;
  r.ok = plan.ok;
  r.cancelled = plan.cancelled;
  r.error = plan.error;
  r.notes = plan.notes;
  r.changes = plan.changes;
  r.outsideSheets = plan.outsideSheets;
  r.keeperErrors = plan.problems;
  return r;
}

ImportResult importGeoPackage(const ImportRequest& req, const ConflictResolver& resolve) {
  ImportPlan plan = planImport(req);
  if (!plan.ok) return resultOf(plan);
  // A dry run says what the import would do with these decisions, writing nothing.
  if (req.dryRun) return applyImport(plan, decisionsOf(plan, resolve), {}, false);
  ImportResult r = applyImport(plan, decisionsOf(plan, resolve));
  if (!r.stale) return r;
  // The files changed between the plan and its apply (an earlier change finished first, say):
  // planned again, once, with a word, and what the first apply said of them kept.
  const QStringList said = settledNotes(plan, r);
  plan = planImport(req);
  if (!plan.ok) return resultOf(plan);
  r = applyImport(plan, decisionsOf(plan, resolve));
  r.notes = said + r.notes;
  r.notes.prepend(tr2("確認の後にファイルが変わったので、計画を作り直して取り込みました",
                      "The files changed after the plan was made: it was made again and imported"));
  return r;
}

}  // namespace vantrel::gis
