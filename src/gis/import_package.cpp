// The package brought home, read from a private copy and identified: which of its tables are
// the survey's layers, which feature is which, and what its list of exported features may be
// trusted with. The user's files are never opened for writing.
#include "gis/import_parts.h"

#include "core/paths.h"
#include "core/textfile.h"
#include "gis/export_folder.h"
#include "platform/gdal_module.h"
#include "state/bilingual.h"
#include "state/program_state.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::gis {

namespace {

// The largest file of a package copied for reading, and all of them together.
constexpr qint64 kMostPackageFile = 1LL << 30;
constexpr qint64 kMostPackageBytes = 3LL << 29;
// Progress: the copy is the first 300 of 1000, the reading the next 300.
constexpr qsizetype kCopyShare = 300, kReadShare = 300;

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

struct Copying {
  qint64 done = 0, total = 0;
  const std::function<bool(qsizetype, qsizetype)>* progress = nullptr;
  bool tell() const {
    if (!*progress || total <= 0) return true;
    return (*progress)(static_cast<qsizetype>(done * kCopyShare / total), 1000);
  }
};

// Copies `from` (a regular file, no link followed) to the new file `to`; "" when copied and
// synced whole, else why not. Every write, the sync and the close are checked: a copy cut
// short is never read. `cancelled` is set when `c` was told to stop; `local` when the fault
// is the private copy's (the disk it is written to), not the package's; `unread` when the
// package's own disk failed (a read, an open): neither says anything of the package.
QString copyFile(const QString& from, const QString& to, Copying& c, bool* cancelled, bool* local, bool* unread) {
  const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    *unread = true;
    return errnoText();
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return tr2("普通のファイルではありません", "not a regular file");
  }
  const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const QString why = errnoText();
    ::close(in);
    *local = true;
    return why;
  }
  QString why;
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (;;) {
    const ssize_t n = ::read(in, chunk.data(), static_cast<size_t>(chunk.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = errnoText();
      *unread = true;
      break;
    }
    if (n == 0) {
      // The bytes on the disk before the copy is read: a sync that fails is a copy not whole.
      if (!syncOnDisk(out, &why)) *local = true;
      break;
    }
    if (!writeToDisk(out, chunk.constData(), n, &why)) {
      *local = true;
      break;
    }
    c.done += n;
    if (c.done > kMostPackageBytes) {
      why = tr2("大きすぎます", "too large");
      break;
    }
    if (!c.tell()) {
      *cancelled = true;
      break;
    }
  }
  ::close(in);
  QString closing;
  if (!closeOnDisk(out, &closing) && why.isEmpty() && !*cancelled) {
    why = closing;
    *local = true;
  }
  return why;
}

// The user's own place for private copies, <temp>/vantrel-<uid>: a folder of this user alone
// (0700), not a link; "" when another has the name.
QString privatePlace() {
  const QString place = QDir::tempPath() + QStringLiteral("/vantrel-%1").arg(::getuid());
  const QByteArray name = QFile::encodeName(place);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return {};
  return place;
}

// The private folder of one reading (import-<pid>-XXXXXX), locked (flock on the folder) while
// it lives, as the export's working folders are: one whose lock can be taken was left by a
// reading that was killed. Removed, while still locked, when the reading ends.
struct PrivateFolder {
  std::optional<QTemporaryDir> fallback;  // where the user's place cannot be had
  QString path;
  int lock = -1;
  ~PrivateFolder() {
    if (!fallback && !path.isEmpty()) removeFolderTree(QFile::encodeName(path).constData());
    fallback.reset();
    if (lock >= 0) ::close(lock);
  }
};

bool lockFolder(PrivateFolder& f, const QByteArray& path, QString* why) {
  f.lock = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (f.lock >= 0 && ::flock(f.lock, LOCK_EX | LOCK_NB) == 0) return true;
  *why = errnoText();
  return false;
}

// A new private folder for one reading's copy; why not in `why`. In the user's place it is
// made under a name no clean-up takes (claim-...), locked, and only then given its name: a
// clean-up of another program's reading never finds it unlocked.
bool makePrivateFolder(PrivateFolder& f, QString* why) {
  const QString place = privatePlace();
  if (place.isEmpty()) {
    f.fallback.emplace(QDir::tempPath() + QStringLiteral("/vantrel-import-XXXXXX"));
    if (!f.fallback->isValid()) {
      *why = f.fallback->errorString();
      return false;
    }
    f.path = f.fallback->path();
    return lockFolder(f, QFile::encodeName(f.path), why);
  }
  removeLeftFolders(place, "import-");
  const QByteArray stem = QByteArray::number(::getpid()) + "-XXXXXX";
  QByteArray claim = QFile::encodeName(place) + "/claim-" + stem;
  if (!::mkdtemp(claim.data())) {
    *why = errnoText();
    return false;
  }
  const QByteArray named = QFile::encodeName(place) + "/import-" + claim.mid(claim.lastIndexOf("/claim-") + 7);
  if (!lockFolder(f, claim, why) || ::rename(claim.constData(), named.constData()) != 0) {
    if (why->isEmpty()) *why = errnoText();
    ::rmdir(claim.constData());
    return false;
  }
  f.path = QFile::decodeName(named);
  return true;
}

qint64 sizeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// The header of a database in WAL mode says so in its bytes 18 and 19.
bool walHeader(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray h = f.read(20);
  return h.size() == 20 && h.startsWith("SQLite format 3") && h[18] == 2 && h[19] == 2;
}

// What is said of the files beside the package before anything is read.
QStringList sideNotes(const QString& gpkg) {
  QStringList notes;
  const QString name = QFileInfo(gpkg).fileName();
  if (sizeOf(gpkg + QStringLiteral("-journal")) > 0)
    notes << tr2("%1-journal があります: QField か QGIS が保存している途中でコピーされました。その保存は取り込まず、"
                 "その前に保存したものを取り込みます。プロジェクトを閉じてからフォルダをもう一度コピーして下さい",
                 "There is a %1-journal: the package was copied while QField or QGIS was saving. That save is left "
                 "out and what was saved before it is imported. Close the project, then copy the folder again")
                 .arg(name);
  return notes;
}

// A reading of the private copy that the disk or the system stopped (an I/O error, a full
// temporary folder, memory), with the system's reason.
QString readingFailedText(const QString& copy, const QString& detail) {
  return tr2("GeoPackage の写しを読み終えられません (ディスクかシステムの誤り。GeoPackage は判断していません): ",
             "Reading the copy of the GeoPackage failed (a disk or system error, nothing is said of the package): ") +
         copy + QStringLiteral(": ") + detail;
}

}  // namespace

QString walWithoutLogText(const QString& gpkg) {
  const QString name = QFileInfo(gpkg).fileName();
  return tr2("%1 は編集を %1-wal に書く形式ですが、%1-wal がありません。編集がまだ %1-wal にあるかもしれません: "
             "フォルダを丸ごとコピーして下さい",
             "%1 keeps its edits in %1-wal first, but there is no %1-wal beside it: the edits may still be in "
             "%1-wal. Copy the whole folder")
      .arg(name);
}

namespace {

// Copies the package `gpkg`, its log and its journal into the private folder `dir` and makes
// the copy one file; the copy's path, or "" with `out`'s error (and `copyFailed`, `cancelled`,
// `sequences`) set.
QString settledCopy(const QString& gpkg, PrivateFolder& dir, const std::function<bool(qsizetype, qsizetype)>& progress,
                    PackageRead& out) {
  auto fail = [&](const QString& e) {
    out.error = e;
    return QString();
  };
  if (sizeOf(gpkg) < 0) return fail(tr2("GeoPackageがありません: ", "There is no GeoPackage: ") + gpkg);
  const QStringList sides{QString(), QStringLiteral("-wal"), QStringLiteral("-journal")};
  Copying c;
  c.progress = &progress;
  for (const QString& s : sides) {
    const qint64 n = sizeOf(gpkg + s);
    if (n > kMostPackageFile) return fail(tr2("GeoPackageが大きすぎます: ", "The GeoPackage is too large: ") + gpkg + s);
    c.total += std::max<qint64>(n, 0);
  }
  if (c.total > kMostPackageBytes) return fail(tr2("GeoPackageが大きすぎます: ", "The GeoPackage is too large: ") + gpkg);
  // A folder of this user alone (QTemporaryDir makes it 0700), removed when done; one a killed
  // reading left goes now.
  if (QString why; !makePrivateFolder(dir, &why)) {
    out.copyFailed = true;
    return fail(tr2("読むための一時フォルダを作れません: ", "No folder can be made to read it in: ") + why);
  }
  const QString copy = dir.path + QStringLiteral("/survey.gpkg");
  for (const QString& s : sides) {
    if (!s.isEmpty() && sizeOf(gpkg + s) <= 0) continue;
    bool cancelled = false, local = false, unread = false;
    const QString why = copyFile(gpkg + s, copy + s, c, &cancelled, &local, &unread);
    if (cancelled) {
      out.cancelled = true;
      return fail(tr2("取り消しました", "Cancelled"));
    }
    // A copy not whole is never read: the disk it went to is named, not the package; nor is
    // a package whose own disk failed taken for one that cannot be read.
    out.copyFailed = local || unread;
    if (local)
      return fail(tr2("GeoPackage を読むための写しを書けません (ディスクがいっぱいか、書き込みの誤り): ",
                      "The copy the GeoPackage is read from could not be written (a full disk or a write error): ") +
                  copy + s + QStringLiteral(": ") + why);
    if (unread)
      return fail(tr2("GeoPackage を読み取れません (ディスクの誤り): ", "Reading the GeoPackage failed (a disk error): ") + gpkg + s +
                  QStringLiteral(": ") + why);
    if (!why.isEmpty()) return fail(tr2("GeoPackageを読めません: ", "The GeoPackage cannot be read: ") + gpkg + s + QStringLiteral(": ") + why);
  }
  QString why;
  const auto settle = reinterpret_cast<GpkgSettleFunction>(gdalModuleFunction(kGpkgSettleName, programState().japanese(), &why));
  QString detail;
  std::vector<std::pair<QString, qint64>> sequences;
  bool system = false;
  if (!settle) return fail(why);
  if (!settle(&copy, &detail, &sequences, &system)) {
    // The disk or the system failed as SQLite read or wrote the copy: no verdict on the package.
    out.copyFailed = system;
    return fail(system ? readingFailedText(copy, detail) : tr2("GeoPackageを読めません: ", "The GeoPackage cannot be read: ") + detail);
  }
  for (const auto& [table, seq] : sequences) out.sequences.insert(table, seq);
  return copy;
}

}  // namespace

SettledPackage settlePackageCopy(const QString& gpkg) {
  SettledPackage out;
  auto dir = std::make_shared<PrivateFolder>();
  PackageRead read;
  out.path = settledCopy(gpkg, *dir, {}, read);
  out.error = read.error;
  out.systemFailure = read.copyFailed;
  if (!out.path.isEmpty()) out.folder = dir;
  return out;
}

PackageRead readPackage(const ImportRequest& req, const std::function<bool(qsizetype, qsizetype)>& progress) {
  PackageRead out;
  auto fail = [&](const QString& e) {
    out.error = e;
    return std::move(out);
  };
  PrivateFolder dir;
  const QString copy = settledCopy(req.gpkg, dir, progress, out);
  if (copy.isEmpty()) return out;
  out.notes = sideNotes(req.gpkg);
  out.walWithoutLog = walHeader(req.gpkg) && sizeOf(req.gpkg + QStringLiteral("-wal")) <= 0;
  const bool japanese = programState().japanese();
  QString why;
  const auto read = reinterpret_cast<GpkgReadWithinFunction>(gdalModuleFunction(kGpkgReadWithinName, japanese, &why));
  if (!read) return fail(why);
  GpkgReadJob job;
  job.path = copy;
  job.japanese = japanese;
  bool stopped = false;
  if (progress)
    job.progress = [&](qint64 done, qint64 total) {
      stopped = !progress(kCopyShare + static_cast<qsizetype>(total > 0 ? done * kReadShare / total : 0), 1000);
      return !stopped;
    };
  read(&job, &out.content);
  if (stopped) {
    out.cancelled = true;
    return fail(tr2("取り消しました", "Cancelled"));
  }
  if (!out.content.ok) {
    out.copyFailed = out.content.systemFailure;
    return fail(out.copyFailed ? readingFailedText(copy, out.content.detail)
                               : tr2("GeoPackageを読めません: ", "The GeoPackage cannot be read: ") + out.content.detail);
  }
  out.ok = true;
  return out;
}

namespace {

const GpkgTable* tableNamed(const GpkgContent& content, const char* name) {
  for (const GpkgTable& t : content.tables)
    if (t.name == QLatin1String(name)) return &t;
  return nullptr;
}

ImportChange named(const QString& layer, long long fid, const QString& why) {
  return {ChangeKind::Unreadable, layer, fid, {}, {}, {}, why, {}};
}

// What the package says of where it came from; an older package is known by a print of its list.
PackageOrigin originOf(const GpkgTable* package, const GpkgTable& exported) {
  PackageOrigin o;
  o.identities = exported.fields.contains(QStringLiteral("uid"));
  if (package && !package->features.empty()) {
    const Table t(package);
    const GpkgFeature& f = package->features.front();
    o.exportId = normalIdentity(t.text(f, "export_id"));
    o.surveyId = normalIdentity(t.text(f, "survey_id"));
    o.dataFolder = t.text(f, "data_folder");
    o.pointFiles = t.text(f, "point_files");
  }
  if (o.exportId.isEmpty()) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const GpkgFeature& f : exported.features)
      for (const auto& v : f.values) h.addData(v.value_or(QStringLiteral("\x01")).toUtf8() + '\t');
    o.exportId = QStringLiteral("list-") + QString::fromLatin1(h.result().toHex().left(24));
  }
  return o;
}

const char* const kRowColumns[] = {"uid", "layer", "file", "line", "reg_no", "meas_no", "line_fp", "edit_fp"};
const char* const kNewFeatureFields[] = {"meas_no", "symbol", "mark_color", "line_color"};

// The rows of the list, each checked: one row an identity, its print as the export wrote it,
// a file name and a line that can be. A row failing is named and its identity stopped.
void readExportedRows(const GpkgTable& exported, PackageView& pv) {
  const Table manifest(&exported);
  const bool printed = manifest.has("row_fp");
  QHash<QString, int> count;
  count.reserve(static_cast<qsizetype>(exported.features.size()));
  // The rows read go straight into the view; those of an identity listed twice come out after.
  std::vector<ExportedRow>& rows = pv.exported;
  const size_t first = rows.size();
  rows.reserve(first + exported.features.size());
  for (const GpkgFeature& f : exported.features) {
    ExportedRow r{normalIdentity(manifest.text(f, "uid")), manifest.text(f, "layer"), manifest.text(f, "file"),
                  manifest.text(f, "reg_no"), manifest.text(f, "meas_no"), manifest.text(f, "line_fp"),
                  manifest.text(f, "edit_fp"), manifest.text(f, "line").toLongLong(), {}};
    if (!pv.origin.identities)
      r.uid = QStringLiteral("old-") + exportedRowPrint(QString(), {r.file, QString::number(r.line), r.lineFp});
    r.newOnly.reserve(std::size(kNewFeatureFields));
    for (const char* c : kNewFeatureFields)
      if (manifest.has(c)) r.newOnly.push_back({c, manifest.text(f, c)});
    if (manifest.has("symbol")) {
      const QString symbol = manifest.text(f, "symbol").trimmed();
      if (!symbol.isEmpty()) pv.exportedSymbols.insert(symbol);
    }
    if (r.uid.isEmpty() || r.file.isEmpty()) continue;
    QString why;
    if (printed) {
      QStringList values;
      values.reserve(std::size(kRowColumns) + 3);
      for (const char* c : kRowColumns) values << manifest.text(f, c);
      for (const char* c : {"symbol", "mark_color", "line_color"}) values << manifest.text(f, c);
      if (exportedRowPrint(pv.origin.exportId, values) != manifest.text(f, "row_fp"))
        why = tr2("書き出した点の一覧のこの行は書き出しの後に変えられています", "this row of the list of exported points was changed after the export");
    }
    // A line number no point file reaches identifies nothing; checked before any sum is made of it.
    if (why.isEmpty() && (r.line < 1 || r.line > kMostLineNumber || !isSafeComponent(r.file)))
      why = tr2("書き出した点の一覧の行が読めません", "a row of the list of exported points cannot be read");
    if (!why.isEmpty()) {
      pv.problems.push_back(named(QLatin1String(kExportedTable), f.fid, why + QStringLiteral(" (uid %1)").arg(r.uid)));
      pv.stopped.insert(r.uid);
      pv.stopped.insert(QStringLiteral("print:") + r.lineFp);
      continue;
    }
    ++count[r.uid];
    rows.push_back(std::move(r));
  }
  const auto listedTwice = [&](const ExportedRow& r) {
    if (count.value(r.uid) <= 1) return false;
    if (!pv.stopped.contains(r.uid))
      pv.problems.push_back(named(QLatin1String(kExportedTable), -1,
                                  tr2("書き出した点の一覧に同じ識別 (uid %1) の行が %2 つあります。その点は取り込みません",
                                      "the list of exported points holds the identity (uid %1) %2 times: that point is not imported")
                                      .arg(r.uid)
                                      .arg(count.value(r.uid))));
    pv.stopped.insert(r.uid);
    pv.stopped.insert(QStringLiteral("print:") + r.lineFp);
    return true;
  };
  size_t kept = first;
  for (size_t k = first; k < rows.size(); ++k) {
    if (listedTwice(rows[k])) continue;
    if (kept != k) rows[kept] = std::move(rows[k]);
    ++kept;
  }
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
}

}  // namespace

namespace {

// The exported layer a table is: the one most of its identities were exported in.
QString exportedLayerOf(const GpkgTable& t, const Table& table, const QHash<QString, QString>& layerOfUid,
                        const QSet<QString>& exportedLayers) {
  QHash<QString, int> votes;
  for (const GpkgFeature& f : t.features)
    if (const auto it = layerOfUid.constFind(normalIdentity(table.text(f, "uid"))); it != layerOfUid.cend()) ++votes[*it];
  QString as = exportedLayers.contains(t.name) ? t.name : QString();
  for (auto it = votes.cbegin(); it != votes.cend(); ++it)
    if (as.isEmpty() || it.value() > votes.value(as)) as = it.key();
  return as;
}

// Why a table of ours cannot be read: a column missing or retyped, a geometry not ours.
QString tableProblem(const GpkgTable& t, bool known, bool withUid) {
  QStringList missing, retyped;
  if (withUid && t.nonTextFields.contains(QStringLiteral("uid"))) retyped << QStringLiteral("uid");
  for (const char* c : kTextColumns) {
    if (!t.fields.contains(QLatin1String(c))) missing << QLatin1String(c);
    else if (t.nonTextFields.contains(QLatin1String(c))) retyped << QLatin1String(c);
  }
  if (!missing.isEmpty())
    return tr2("レイヤーに編集する列 %1 がありません (名前を変えたか消しましたか)。このレイヤーは取り込みません",
               "the layer lacks the editable column %1 (renamed or removed?): nothing of it is imported")
        .arg(missing.join(QStringLiteral(", ")));
  // A text kept in a column now typed as a number reads as 0: taken, it would replace the
  // line's text; identities read so would make every feature a new one.
  if (!retyped.isEmpty())
    return tr2("レイヤーの編集する列 %1 が文字列ではありません (型を変えましたか)。このレイヤーは取り込みません",
               "the layer's editable column %1 is not text (its type changed?): nothing of it is imported")
        .arg(retyped.join(QStringLiteral(", ")));
  if (!known)
    return tr2("レイヤーの図形の種類 (%1) が分かりません", "the layer's geometry type (%1) is not a point, line or area").arg(t.geometryType);
  return {};
}

// The package's tables that are the survey's layers, found by the identities they hold (a
// layer renamed in QGIS is still found). False with `pv.error` when the package is refused.
bool resolveTables(const GpkgContent& content, const GpkgTable* exportedTable, const ImportRequest& req, PackageView& pv) {
  QHash<QString, QString> layerOfUid;
  QSet<QString> exportedLayers, foundLayers;
  for (const ExportedRow& r : pv.exported) {
    layerOfUid.insert(r.uid, r.layer);
    exportedLayers.insert(r.layer);
  }
  for (const GpkgTable& t : content.tables) {
    if (&t == exportedTable || t.name == QLatin1String("layer_styles") || t.name == QLatin1String("package")) continue;
    const bool withUid = t.fields.contains(QStringLiteral("uid"));
    const bool ours = withUid || exportedLayers.contains(t.name) || t.fields.contains(QStringLiteral("line_fp"));
    if (!ours) continue;
    auto table = std::make_unique<Table>(&t);
    table->exportedAs = exportedLayerOf(t, *table, layerOfUid, exportedLayers);
    bool known = false;
    table->geometry = geometryOfType(t.geometryType, table->exportedAs.isEmpty() ? t.name : table->exportedAs, &known);
    // A layer of a package with identities whose uid column is gone: its features would all
    // look new, so nothing of it is taken.
    const QString problem = pv.origin.identities && !withUid
                                ? tr2("レイヤーに列 uid がありません (名前を変えたか消しましたか)。このレイヤーは取り込みません",
                                      "the layer has no column uid (renamed or removed?): nothing of it is imported")
                                : tableProblem(t, known, withUid);
    if (problem.isEmpty() && req.datum && t.epsg != 0 && t.epsg != epsgOf(*req.datum)) {
      pv.error = tr2("レイヤー %1 の座標系 (EPSG:%2) が調査の測地系 (EPSG:%3) と違います", "The layer %1 is in EPSG:%2, not in the survey's EPSG:%3")
                     .arg(t.name)
                     .arg(t.epsg)
                     .arg(epsgOf(*req.datum));
      return false;
    }
    if (!problem.isEmpty()) {
      pv.problems.push_back(named(t.name, -1, problem));
      // Its features are neither edits nor deletions.
      for (const GpkgFeature& f : t.features) pv.stopped.insert(normalIdentity(table->text(f, "uid")));
      if (!table->exportedAs.isEmpty()) pv.stopped.insert(QStringLiteral("layer:") + table->exportedAs);
      continue;
    }
    if (!table->exportedAs.isEmpty()) foundLayers.insert(table->exportedAs);
    pv.tables.push_back(std::move(table));
  }
  for (const QString& l : exportedLayers)
    if (!foundLayers.contains(l) && !pv.stopped.contains(QStringLiteral("layer:") + l)) {
      pv.problems.push_back(named(l, -1,
                                  tr2("書き出したレイヤーが見つかりません。その点は削除したものとはしません",
                                      "the exported layer cannot be found: its points are not taken as deleted")));
      pv.stopped.insert(QStringLiteral("layer:") + l);
    }
  return true;
}

// The identity a feature of an older package has: that of the row it was exported as.
QString olderIdentity(const Table& t, const GpkgFeature& f) {
  const QString fp = t.text(f, "line_fp"), file = t.text(f, "file");
  if (fp.isEmpty() || file.isEmpty()) return {};
  return QStringLiteral("old-") + exportedRowPrint(QString(), {file, QString::number(t.text(f, "line").toLongLong()), fp});
}

// Every feature its identity: its own uid once (the original of a duplicate, in the layer its
// row names, else the first); a duplicate, a feature without a uid or with one that cannot be
// read is new, known by its place. A feature in another layer than its row names, or a copy
// of a feature whose row is refused, is named and stopped.
void assignIdentities(PackageView& pv) {
  QHash<QString, const ExportedRow*> rowOf;
  for (const ExportedRow& r : pv.exported) rowOf.insert(r.uid, &r);
  std::map<QString, std::vector<FieldFeature>> byUid;
  std::vector<FieldFeature> placed;
  for (const auto& table : pv.tables)
    for (const GpkgFeature& f : table->t->features) {
      FieldFeature ff{table.get(), &f, {}, false};
      const QString uid = pv.origin.identities ? normalIdentity(table->text(f, "uid")) : olderIdentity(*table, f);
      if (uid.isEmpty()) placed.push_back(ff);
      else byUid[uid].push_back(ff);
    }
  for (auto& [uid, group] : byUid) {
    const ExportedRow* row = rowOf.value(uid);
    // Of copies, the one whose own identity columns are its row's (a uid given to another feature
    // leaves them behind).
    auto own = [row](const FieldFeature& f) {
      return row && f.table->text(*f.f, "line_fp") == row->lineFp && f.table->text(*f.f, "reg_no") == row->reg;
    };
    std::stable_sort(group.begin(), group.end(), [row, &own](const FieldFeature& a, const FieldFeature& b) {
      const bool ina = row && a.table->exportedAs == row->layer, inb = row && b.table->exportedAs == row->layer;
      if (ina != inb) return ina;
      if (own(a) != own(b)) return own(a);
      return a.table->t != b.table->t ? a.table->t < b.table->t : a.f->fid < b.f->fid;
    });
    FieldFeature& first = group.front();
    first.uid = uid;
    const QString fp = first.table->text(*first.f, "line_fp");
    if (pv.stopped.contains(uid) || (!row && !fp.isEmpty() && pv.stopped.contains(QStringLiteral("print:") + fp))) {
      pv.stopped.insert(uid);
      pv.problems.push_back(named(first.table->t->name, first.f->fid,
                                  tr2("書き出した点の一覧の行が使えないので取り込みません", "not imported: its row of the list of exported points cannot be used")));
    } else if (row && first.table->exportedAs != row->layer) {
      pv.problems.push_back(named(first.table->t->name, first.f->fid,
                                  tr2("書き出した点の一覧ではレイヤー %1 の地物です。取り込みません", "the list of exported points has it in the layer %1: not imported")
                                      .arg(row->layer)));
      pv.stopped.insert(uid);
    } else {
      pv.features.push_back(first);
    }
    for (size_t k = 1; k < group.size(); ++k) {
      placed.push_back(group[k]);
      pv.copiedFrom.insert(uid);
    }
  }
  for (FieldFeature& ff : placed) {
    const Table& t = *ff.table;
    ff.uid = placedIdentity(pv.origin.exportId, t.exportedAs.isEmpty() ? t.t->name : t.exportedAs, ff.f->fid);
    ff.placed = true;
    const QString fp = t.text(*ff.f, "line_fp");
    if (!fp.isEmpty() && pv.stopped.contains(QStringLiteral("print:") + fp)) {
      pv.problems.push_back(named(t.t->name, ff.f->fid,
                                  tr2("書き出した点の一覧の使えない行の点の写しなので取り込みません",
                                      "a copy of a point whose row of the list of exported points cannot be used: not imported")));
      pv.stopped.insert(ff.uid);
      continue;
    }
    pv.features.push_back(ff);
  }
  // In the order of the package, for a stable report.
  std::sort(pv.features.begin(), pv.features.end(), [](const FieldFeature& a, const FieldFeature& b) {
    return a.table->t != b.table->t ? a.table->t < b.table->t : a.f->fid < b.f->fid;
  });
}

}  // namespace

PackageView identifyPackage(const GpkgContent& content, const ImportRequest& req) {
  PackageView pv;
  const GpkgTable* exportedTable = tableNamed(content, kExportedTable);
  if (!exportedTable) {
    pv.error = tr2("野外用に書き出したGeoPackageではありません (点のレイヤーか書き出した点の一覧がありません): ",
                   "This is not a GeoPackage written for the field (no point layer or no list of exported points): ") +
               req.gpkg;
    return pv;
  }
  pv.origin = originOf(tableNamed(content, "package"), *exportedTable);
  // A text kept in a column now typed as a number reads as one (mostly 0): identities, files
  // and prints read so would pair nothing, or the wrong lines.
  QStringList retyped;
  for (const char* c : {"uid", "layer", "file", "reg_no", "meas_no", "line_fp", "edit_fp", "row_fp"})
    if (exportedTable->nonTextFields.contains(QLatin1String(c))) retyped << QLatin1String(c);
  if (!retyped.isEmpty()) {
    pv.error = tr2("書き出した点の一覧に文字列でない列があります (型を変えましたか): %1。GeoPackageを読めません: ",
                   "The list of exported points has columns that are not text (their type changed?): %1. The GeoPackage cannot be read: ")
                   .arg(retyped.join(QStringLiteral(", "))) +
               req.gpkg;
    return pv;
  }
  readExportedRows(*exportedTable, pv);
  if (!resolveTables(content, exportedTable, req, pv)) return pv;
  if (pv.tables.empty() && pv.problems.empty()) {
    pv.error = tr2("野外用に書き出したGeoPackageではありません (点のレイヤーか書き出した点の一覧がありません): ",
                   "This is not a GeoPackage written for the field (no point layer or no list of exported points): ") +
               req.gpkg;
    return pv;
  }
  assignIdentities(pv);
  return pv;
}

}  // namespace vantrel::gis
