#include "pda/region_cutout.h"

#include "core/basic_number.h"
#include "core/folders.h"
#include "core/mesh_code.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "pda/tile_pyramid.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::pda {

namespace {

constexpr int kMaxTiles = 100;     // columns and rows per level on the card
constexpr int kStepMillis = 15;    // work per step before the window gets its turn
constexpr int kListedNames = 5;
// Threads copying tiles at most. With each tile opened and named relative to its folders,
// one keeps up with the card as fast as two, for less processor time: a second only spins
// for the card folder's lock.
constexpr unsigned kTileThreads = 1;
constexpr int kFlushTiles = 256;       // tiles copied before the card is asked to take them

using CodeFunction = void (*)(float, float, float, float, float, float, QString&);
constexpr CodeFunction kCodeFunctions[4] = {tile_code_ss, tile_code_s, tile_code_m, tile_code_L};

const LevelSpec& specOf(int level) { return levelSpec(kAllLevels[static_cast<size_t>(level)]); }

// The digits of a ten-character tile code, or nullopt for anything else (a corner outside
// the mesh codes gives signs or more digits).
struct CodeParts {
  int aa, bb, c, d, rr, cc;
};
std::optional<CodeParts> partsOf(const QString& code, const LevelSpec& spec) {
  if (code.size() != 10) return std::nullopt;
  for (QChar ch : code)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
  CodeParts p{code.mid(0, 2).toInt(), code.mid(2, 2).toInt(), code.mid(4, 1).toInt(),
              code.mid(5, 1).toInt(), code.mid(6, 2).toInt(), code.mid(8, 2).toInt()};
  if (p.c > 7 || p.d > 7 || p.rr >= spec.rows || p.cc >= spec.cols) return std::nullopt;
  return p;
}

// Tile rows counted from latitude 0 and columns from longitude 100 on the level's grid.
long globalRow(const CodeParts& p, const LevelSpec& s) { return (p.aa * 8L + p.c) * s.rows + p.rr; }
long globalCol(const CodeParts& p, const LevelSpec& s) { return (p.bb * 8L + p.d) * s.cols + p.cc; }

bool isBmp(const QString& name) { return name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive); }

QString listed(const QStringList& names) {
  QString s = names.mid(0, kListedNames).join(QStringLiteral(", "));
  if (names.size() > kListedNames) s += QStringLiteral(" ...");
  return s;
}

QByteArray readFile(const QString& path, bool* ok) {
  FileRead r = readBoundedFile(path, kCopyFileLimit);
  *ok = r.ok();
  return std::move(r.bytes);
}

enum class TileRead { Read, Missing, Failed };

// What became of one tile.
struct TileOutcome {
  TileRead read = TileRead::Missing;
  bool written = false;
  QString error;  // why the writer could not write it
};

// A tile's name on the card, "RRCC.bmp" (rows and columns below 100).
void cardTileName(int row, int col, char (&name)[32]) { std::snprintf(name, sizeof name, "%02d%02d.bmp", row, col); }

// A level's tiles as the copying threads take them: the pyramid's sheet folders and the
// card's zoom folder are opened once, and each tile is opened and named relative to them,
// so no whole path is built or walked per tile.
struct LevelTiles {
  LevelTiles(const QString& cardFolder, const QString& tileFolder, int level, const CardTilePlan& plan)
      : card(cardFolder), cols(plan.cols) {
    // A sheet's folder is named by the code's first six digits; neighbouring tiles share it.
    std::map<QString, int> known;
    QStringView last;
    int lastSheet = -1;
    sheetOf.reserve(plan.codes.size());
    names.reserve(plan.codes.size());
    for (const QString& code : plan.codes) {
      if (lastSheet < 0 || QStringView(code).left(6) != last) {
        const QString sheet = pyramidSheetFolder(tileFolder, level, code);
        auto [at, fresh] = known.emplace(sheet, static_cast<int>(sheets.size()));
        if (fresh) {
          sheets.push_back(sheet);
          // A level can span more sheets than a process may hold files open (1024 by
          // default): past the first ones, a sheet's tiles are opened by their whole paths.
          constexpr size_t kOpenSheetFolders = 256;
          sheetFds.push_back(sheets.size() <= kOpenSheetFolders
                                 ? ::open(QFile::encodeName(sheet).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                 : -1);
        }
        lastSheet = at->second;
        last = QStringView(code).left(6);
      }
      sheetOf.push_back(lastSheet);
      QByteArray name = QFile::encodeName(code);
      name += ".bmp";
      names.push_back(std::move(name));
    }
  }
  ~LevelTiles() {
    for (int fd : sheetFds)
      if (fd >= 0) ::close(fd);
  }
  LevelTiles(const LevelTiles&) = delete;
  LevelTiles& operator=(const LevelTiles&) = delete;

  // Tile i's source: a folder to open it relative to and its name there. A sheet folder
  // that could not be opened is walked by the whole path, which tells missing from failed.
  int sourceFolder(int i, QByteArray* whole) const {
    const auto s = static_cast<size_t>(sheetOf[static_cast<size_t>(i)]);
    if (sheetFds[s] >= 0) return sheetFds[s];
    *whole = QFile::encodeName(joinPath(sheets[s], QFile::decodeName(names[static_cast<size_t>(i)])));
    return AT_FDCWD;
  }
  // Tile i's name on the card, "RRCC.bmp" (at most 99 rows and columns).
  void cardName(int i, char (&name)[32]) const { cardTileName(i / cols, i % cols, name); }

  CardFolder card;
  int cols;
  std::vector<QString> sheets;
  std::vector<int> sheetFds;
  std::vector<int> sheetOf;       // each tile's sheet
  std::vector<QByteArray> names;  // each tile's file name in its sheet folder
};

// One tile from the pyramid to the card with one open and one status of the source: Missing
// when the file is not there or is empty (a file exists when it has a length; the filler
// goes in its place), Failed when it is there but cannot be read. A regular file is given
// to the writer open, which copies it in the kernel where it can; anything else is read
// here (without blocking: a pipe under a tile's name is not waited on).
TileOutcome copyTile(CardWriter& writer, LevelTiles& lv, int i, const QByteArray& filler, QByteArray& bytes) {
  TileOutcome t;
  QByteArray whole;
  const int folder = lv.sourceFolder(i, &whole);
  const char* name = folder == AT_FDCWD ? whole.constData() : lv.names[static_cast<size_t>(i)].constData();
  char cardName[32];
  lv.cardName(i, cardName);
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0) {
    t.read = ::fstatat(folder, name, &st, 0) == 0 && st.st_size > 0 ? TileRead::Failed : TileRead::Missing;
  } else if (::fstat(fd, &st) != 0) {
    t.read = TileRead::Failed;
  } else if (st.st_size <= 0) {
    t.read = TileRead::Missing;
  } else if (S_ISREG(st.st_mode) && writer.copiesInKernel()) {
    bool sourceFailed = false;
    t.written = writer.copyFileInto(fd, st.st_size, lv.card, cardName, &sourceFailed, &t.error);
    t.read = sourceFailed ? TileRead::Failed : TileRead::Read;
    ::close(fd);
    return t;
  } else {
    // One byte beyond the size: a file that grew since is read on to its end.
    bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype have = 0;
    t.read = TileRead::Read;
    for (;;) {
      const ssize_t n = ::read(fd, bytes.data() + have, static_cast<size_t>(bytes.size() - have));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        t.read = TileRead::Failed;
        break;
      }
      if (n == 0) break;
      have += n;
      // A regular file reads short only at its end.
      if (have < bytes.size()) {
        if (S_ISREG(st.st_mode)) break;
        continue;
      }
      bytes.resize(bytes.size() * 2);
    }
    bytes.truncate(have);
  }
  if (fd >= 0) ::close(fd);
  if (t.read != TileRead::Failed)
    t.written = writer.write(joinPath(lv.card.path(), QString::fromLatin1(cardName)),
                             t.read == TileRead::Read ? bytes : filler, &t.error);
  return t;
}

// Tile `i` of a level on the card, and a pyramid tile.
QString cardTilePath(const QString& zoomFolder, const CardTilePlan& plan, int i) {
  return joinPath(zoomFolder, CardTilePlan::cardName(i / plan.cols, i % plan.cols));
}
QString pyramidTilePath(const QString& tileFolder, int level, const QString& code) {
  return joinPath(pyramidSheetFolder(tileFolder, level, code), code + QStringLiteral(".bmp"));
}

// Processors this process may run on (its affinity), at least one.
unsigned usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

// The threads that copy tiles, started with the run's first level and ended with its last
// level, a stop or a failure: one set for the whole run, never threads per step. They copy
// a level's tiles from the first on, each taking the next, and stop taking tiles at the
// first that fails; the run takes the outcomes in the tiles' order.
class TileWorkers {
 public:
  TileWorkers(CardWriter& writer, unsigned threads) : writer_(writer), wanted_(threads) {}
  ~TileWorkers() { end(); }

  // A level's tiles to copy, kept until the next level's start or the end.
  void startLevel(std::unique_ptr<LevelTiles> tiles, const QByteArray* filler) {
    if (!started_) {
      started_ = true;
      try {
        flusher_ = std::thread([this] { flushWhileCopying(); });
      } catch (const std::system_error&) {
        // Without it the level's flush at its end does all the waiting.
      }
      for (unsigned k = 0; k < wanted_; ++k) {
        try {
          threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
          break;  // no thread to be had: those running, or the run's own, do the work
        }
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      count_ = static_cast<int>(tiles->names.size());
      folder_ = QFile::encodeName(tiles->card.path());
      tiles_ = std::move(tiles);
      filler_ = filler;
      sinceFlush_ = 0;
      outcomes_.assign(static_cast<size_t>(count_), TileOutcome{});
      ready_.assign(static_cast<size_t>(count_), 0);
      claim_ = 0;
      halted_ = false;
      active_ = true;
    }
    work_.notify_all();
  }

  // Waits until tile `i` is done and the level's tiles are all done, or a tile failed, or
  // `deadline` passes; true when tile `i` is done. The caller is woken once, not per tile.
  // Without any thread the caller copies the tiles itself, tile `i` at least.
  bool waitFor(int i, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_);
    if (threads_.empty()) {
      while (claim_ < count_ && !halted_ &&
             (!ready_[static_cast<size_t>(i)] || std::chrono::steady_clock::now() < deadline))
        copyNext(lock, bytes_);
      return ready_[static_cast<size_t>(i)] != 0;
    }
    if (!ready_[static_cast<size_t>(i)]) {
      waiting_ = true;
      done_.wait_until(lock, deadline, [&] { return settled(); });
      waiting_ = false;
    }
    return ready_[static_cast<size_t>(i)] != 0;
  }
  // The first tile from `i` on that is not done yet: those before it may be taken.
  int doneFrom(int i) {
    std::lock_guard<std::mutex> lock(m_);
    while (i < count_ && ready_[static_cast<size_t>(i)]) ++i;
    return i;
  }
  // Tile `i`'s outcome, once it is done.
  const TileOutcome& outcome(int i) const { return outcomes_[static_cast<size_t>(i)]; }

  // No tile is taken any more and none is being copied: the level's folder is left alone.
  void halt() {
    std::unique_lock<std::mutex> lock(m_);
    halted_ = true;
    waiting_ = true;
    done_.wait(lock, [&] { return busy_ == 0; });
    waiting_ = false;
    active_ = false;
  }

  // Halts and ends the threads; later levels get none.
  void end() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
      halted_ = true;
    }
    work_.notify_all();
    flush_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    if (flusher_.joinable()) flusher_.join();
    started_ = true;  // later levels get none
  }

 private:
  bool taking() const { return active_ && !halted_ && claim_ < count_; }
  // Nothing more will be done for the level: every tile is, or a failure stopped it.
  bool settled() const { return busy_ == 0 && (claim_ >= count_ || halted_); }

  // Copies the next tile; called and returns with the lock held.
  void copyNext(std::unique_lock<std::mutex>& lock, QByteArray& bytes) {
    const int i = claim_++;
    ++busy_;
    lock.unlock();
    TileOutcome t = copyTile(writer_, *tiles_, i, *filler_, bytes);
    const bool failed = t.read == TileRead::Failed || !t.written;
    lock.lock();
    --busy_;
    outcomes_[static_cast<size_t>(i)] = std::move(t);
    ready_[static_cast<size_t>(i)] = 1;
    if (failed) halted_ = true;  // the run stops at the first failure in the walk
    if (waiting_ && settled()) done_.notify_all();
    if (++sinceFlush_ == kFlushTiles) flush_.notify_one();
  }

  // The card's writing of the tiles copied so far is started while the next are copied, by
  // the kernel's own flushing threads (the same writing a flush at the level's end would
  // wait for), so that the flush at the level's end waits for less. Failures show there.
  void flushWhileCopying() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      flush_.wait(lock, [&] { return quit_ || (active_ && sinceFlush_ >= kFlushTiles); });
      if (quit_) return;
      sinceFlush_ = 0;
      const QByteArray folder = folder_;
      lock.unlock();
      const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        (void)::syncfs(fd);
        ::close(fd);
      }
      lock.lock();
    }
  }

  void work() {
    QByteArray bytes;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      work_.wait(lock, [&] { return quit_ || taking(); });
      if (quit_) return;
      copyNext(lock, bytes);
    }
  }

  CardWriter& writer_;
  const unsigned wanted_;
  std::vector<std::thread> threads_;  // those copying
  std::thread flusher_;
  bool started_ = false;
  QByteArray bytes_;  // the caller's buffer, when no thread could be started

  std::mutex m_;
  std::condition_variable work_, done_, flush_;
  bool quit_ = false, active_ = false, halted_ = false, waiting_ = false;
  int count_ = 0, claim_ = 0, busy_ = 0;
  std::unique_ptr<LevelTiles> tiles_;  // replaced only when no tile is being copied
  const QByteArray* filler_ = nullptr;
  QByteArray folder_;  // the level's folder on the card
  int sinceFlush_ = 0;  // tiles copied since the card was last asked to take them
  std::vector<TileOutcome> outcomes_;
  std::vector<char> ready_;
};

namespace {

// Threads for the tiles: one unless the writer may be called from several at once.
unsigned tileThreads(const CardWriter& writer) {
  if (!writer.concurrent()) return 1;
  return std::min(usableProcessors(), kTileThreads);
}

}  // namespace

float RegionTexts::seconds_of(int index) const {
  const auto i = static_cast<size_t>(index);
  const auto d = static_cast<float>(val(degrees[i]));
  const auto m = static_cast<float>(val(minutes[i]));
  const auto s = static_cast<float>(val(seconds[i]));
  return d * 3600.0f + m * 60.0f + s;
}

bool RegionTexts::empty() const {
  for (size_t i = 0; i < 4; ++i)
    if (degrees[i].trimmed().isEmpty() || minutes[i].trimmed().isEmpty() || seconds[i].trimmed().isEmpty())
      return true;
  return false;
}

QString CardTilePlan::cardName(int row, int col) {
  char name[32];
  cardTileName(row, col, name);
  return QString::fromLatin1(name);
}

std::optional<CardTilePlan> planCardTiles(int level, const RegionTexts& r) {
  if (level < 0 || level > 3) return std::nullopt;
  const LevelSpec& spec = specOf(level);
  const CodeFunction f = kCodeFunctions[level];
  auto code = [&](int latRow, int lonRow) {
    const auto a = static_cast<size_t>(latRow), o = static_cast<size_t>(lonRow);
    QString c;
    f(static_cast<float>(val(r.degrees[a])), static_cast<float>(val(r.minutes[a])), static_cast<float>(val(r.seconds[a])),
      static_cast<float>(val(r.degrees[o])), static_cast<float>(val(r.minutes[o])), static_cast<float>(val(r.seconds[o])),
      c);
    return c;
  };
  const auto ul = partsOf(code(1, 0), spec);
  const auto re = partsOf(code(1, 2), spec);  // the right end of the top row
  const auto lr = partsOf(code(3, 2), spec);
  if (!ul || !re || !lr) return std::nullopt;

  const long top = globalRow(*ul, spec), west = globalCol(*ul, spec);
  const long cols = globalCol(*re, spec) - west + 1;
  const long spanned = top - globalRow(*lr, spec) + 1;
  if (cols < 1 || spanned < 1) return std::nullopt;

  CardTilePlan p;
  p.level = level;
  p.cols = static_cast<int>(std::min<long>(cols, kMaxTiles));
  // The row below the lower-right tile's row is taken as well: the terminal expects it.
  p.rows = static_cast<int>(std::min<long>(spanned + 1, kMaxTiles));
  if (top - (p.rows - 1) < 0) return std::nullopt;
  const long rowsPerMesh = 8L * spec.rows, colsPerMesh = 8L * spec.cols;
  if ((west + p.cols - 1) / colsPerMesh > 99) return std::nullopt;
  p.codes.reserve(static_cast<size_t>(p.cols * p.rows));
  for (int row = 0; row < p.rows; ++row) {
    const long g = top - row;
    for (int col = 0; col < p.cols; ++col) {
      const long h = west + col;
      // Digits put in place: a region's ten thousand codes made through arg() cost more
      // than all their tiles' opening. Every part is below 100 (the mesh codes end at 99).
      const long parts[6] = {g / rowsPerMesh, h / colsPerMesh, (g / spec.rows) % 8, (h / spec.cols) % 8,
                             g % spec.rows, h % spec.cols};
      const int widths[6] = {2, 2, 1, 1, 2, 2};
      char16_t code[10];
      int at = 0;
      for (int k = 0; k < 6; ++k) {
        if (widths[k] == 2) code[at++] = static_cast<char16_t>(u'0' + parts[k] / 10);
        code[at++] = static_cast<char16_t>(u'0' + parts[k] % 10);
      }
      p.codes.push_back(QString(reinterpret_cast<const QChar*>(code), at));
    }
  }
  const CardLevel& cl = cardLevels()[static_cast<size_t>(level)];
  p.gridWest = gridWest(static_cast<double>(r.seconds_of(0)), cl);
  p.gridNorth = gridNorth(static_cast<double>(r.seconds_of(1)), cl);
  return p;
}

QString pyramidSheetFolder(const QString& tileFolder, int level, const QString& code) {
  return joinPath(tileFolder, code.left(6) + QString::fromLatin1(specOf(level).suffix));
}

QByteArray fillerTileBytes(bool* fromFile) {
  const QString path = shippedFile(QStringLiteral("XXXXXX.bmp"));
  if (fileExists(path)) {
    bool ok = false;
    QByteArray b = readFile(path, &ok);
    if (ok && !b.isEmpty()) {
      if (fromFile) *fromFile = true;
      return b;
    }
  }
  if (fromFile) *fromFile = false;
  QImage blank(kTileWidth, kTileHeight, QImage::Format_RGB32);
  blank.fill(Qt::white);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  blank.save(&buf, "BMP");
  return bytes;
}

QString cardFolderNotePath() { return programFile(QStringLiteral("PDA_chizu.tmp")); }
QString regionNotePath() { return programFile(QStringLiteral("_CUT.tmp")); }
QString correctionsPath(const QString& tileFolder) { return joinPath(tileFolder, QStringLiteral("hosei.dat")); }

std::optional<std::pair<QString, QString>> readCorrections(const QString& tileFolder) {
  const QString path = correctionsPath(tileFolder);
  if (tileFolder.trimmed().isEmpty() || !fileExists(path)) return std::nullopt;
  auto r = ItemReader::open(path);
  if (!r) return std::nullopt;
  QString lon = r->next();
  QString lat = r->next();
  return std::make_pair(lon, lat);
}

// ---------------------------------------------------------------- the cut-out

RegionCutOut::RegionCutOut(CutOutRequest request, CardWriter& writer)
    : req_(std::move(request)), writer_(writer), card_(req_.card) {}

RegionCutOut::~RegionCutOut() {
  endWorkers();
  writer_.setBatched(false);
}

void RegionCutOut::endWorkers() {
  if (workers_) workers_->end();
  levelStarted_ = false;
}

QString RegionCutOut::zoomFolder(int level) const {
  return card_.path(QString::fromLatin1(cardLevels()[static_cast<size_t>(level)].folder));
}

double RegionCutOut::progress() const {
  if (phase_ == Phase::Done) return 1.0;
  if (total_ <= 0) return 0.0;
  const double guides = records_.isEmpty() ? 0.0 : static_cast<double>(nextRecord_) / records_.size();
  return (written_ + guides) / (total_ + 1);
}

bool RegionCutOut::fail(const QString& error) {
  // No tile is in flight once the level's folder is cleared.
  endWorkers();
  writer_.setBatched(false);
  error_ = error;
  outcome_ = Outcome::Failed;
  dropUnfinishedLevel();
  phase_ = Phase::Done;
  return false;
}

void RegionCutOut::dropUnfinishedLevel() {
  writer_.setBatched(false);
  if (!levelTouched_) return;
  // The level's old tiles are gone and its new ones incomplete: no tile is kept, so the
  // folder holds no set.ini describing tiles it does not have.
  QDir dir(zoomFolder(level_));
  for (const QString& name : dir.entryList(QDir::Files))
    if (isBmp(name) || name.endsWith(QLatin1String(".part~"))) dir.remove(name);
  levelTouched_ = false;
  droppedLevel_ = level_;
}

bool RegionCutOut::step() {
  if (phase_ == Phase::Done) return false;
  if (cancelRequested_ && outcome_ == Outcome::Running && phase_ != Phase::Check) {
    outcome_ = Outcome::Cancelled;
    endWorkers();
    dropUnfinishedLevel();
    phase_ = Phase::Done;
    return false;
  }
  switch (phase_) {
    case Phase::Check: return checkStep();
    case Phase::Tree: return treeStep();
    case Phase::LevelStart: return levelStartStep();
    case Phase::Tiles: return tilesStep();
    case Phase::LevelEnd: return levelEndStep();
    case Phase::Guides: return guidesStep();
    case Phase::Done: break;
  }
  return false;
}

RegionCutOut::Outcome RegionCutOut::runAll() {
  while (step()) {
  }
  return outcome_;
}

bool RegionCutOut::checkStep() {
  phase_ = Phase::Done;
  if (req_.region.empty()) {
    outcome_ = Outcome::BadRegion;
    error_ = QString::fromUtf8("マウスで切り取り範囲を指定して下さい。");
    return false;
  }
  for (int level = 0; level < 4; ++level) {
    std::optional<CardTilePlan> p = planCardTiles(level, req_.region);
    if (!p) {
      outcome_ = Outcome::BadRegion;
      error_ = QString::fromUtf8("切り取り範囲が地図の範囲外か、左上と右下が逆です。範囲を指定し直して下さい。");
      return false;
    }
    total_ += p->cols * p->rows;
    plans_.push_back(std::move(*p));
  }
  // Without a single SS tile the card would be erased for nothing: stop before writing.
  const CardTilePlan& ss = plans_.front();
  bool any = false;
  for (const QString& code : ss.codes) {
    if (QFileInfo(joinPath(pyramidSheetFolder(req_.tileFolder, 0, code), code + QStringLiteral(".bmp"))).size() > 0) {
      any = true;
      break;
    }
  }
  if (!any) {
    outcome_ = Outcome::NoTiles;
    return false;
  }
  lonCorr_ = val(req_.lonCorrection);
  latCorr_ = val(req_.latCorrection);
  phase_ = Phase::Tree;
  return true;
}

bool RegionCutOut::treeStep() {
  QString error;
  if (!card_.writeTileFolderNote(writer_, req_.tileFolder, &error)) return fail(error);
  if (!card_.makeFolders(&error))
    return fail(QDir::toNativeSeparators(error) + QString::fromUtf8(": フォルダを作成できません"));
  if (!card_.writeDefaultSettings(writer_, &error)) return fail(error);

  auto note = [&](const QString& path, const QStringList& lines) {
    QString why;
    if (writeLines(path, lines, &why)) return true;
    error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
    return false;
  };
  QStringList region;
  for (size_t i = 0; i < 4; ++i)
    region << req_.region.degrees[i] << req_.region.minutes[i] << req_.region.seconds[i];
  if (!note(cardFolderNotePath(), {req_.card}) || !note(regionNotePath(), region) ||
      !note(correctionsPath(req_.tileFolder), {req_.lonCorrection, req_.latCorrection}))
    return fail(error);
  level_ = 0;
  phase_ = Phase::LevelStart;
  return true;
}

bool RegionCutOut::levelStartStep() {
  const QString folder = zoomFolder(level_);
  if (!makeFolders(folder))
    return fail(QDir::toNativeSeparators(folder) + QString::fromUtf8(": フォルダを作成できません"));
  QDir dir(folder);
  levelTouched_ = true;
  for (const QString& name : dir.entryList(QDir::Files)) {
    const bool setIni = name.compare(QLatin1String("set.ini"), Qt::CaseInsensitive) == 0;
    const bool unfinished = name.endsWith(QLatin1String(".part~"));  // left by a crash
    if (!isBmp(name) && !setIni && !unfinished) continue;
    if (!dir.remove(name))
      return fail(QDir::toNativeSeparators(dir.filePath(name)) + QString::fromUtf8(": 消去できません"));
  }
  next_ = 0;
  writer_.setBatched(true);
  cdSwLon_ = cdSwLat_ = 0;
  cdSwRead_.clear();
  phase_ = Phase::Tiles;
  return true;
}

bool RegionCutOut::tilesStep() {
  const CardTilePlan& plan = plans_[static_cast<size_t>(level_)];
  const int count = plan.cols * plan.rows;
  if (!workers_) workers_ = std::make_unique<TileWorkers>(writer_, tileThreads(writer_));
  if (!levelStarted_) {
    // Ready before the workers start: any of them may meet a missing tile.
    if (!fillerLoaded_) {
      filler_ = fillerTileBytes();
      fillerLoaded_ = true;
    }
    workers_->startLevel(std::make_unique<LevelTiles>(zoomFolder(level_), req_.tileFolder, level_, plan), &filler_);
    levelStarted_ = true;
  }

  // The outcomes in the tiles' order, so the counts, the datum shift and the failure
  // reported are those of a walk tile by tile, for as long as the step's time allows.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMillis);
  QString lastSheet;
  std::optional<std::pair<double, double>> lastShift;
  if (!workers_->waitFor(next_, deadline)) return true;
  const int doneTo = workers_->doneFrom(next_);
  while (next_ < doneTo) {
    const int i = next_;
    const QString& code = plan.codes[static_cast<size_t>(i)];
    // The datum shift of the sheet last walked that has one goes into set.ini. Neighbouring
    // tiles share a sheet: its folder is looked up when the sheet changes.
    if (lastSheet.isEmpty() || QStringView(code).left(6) != QStringView(lastSheet).left(6)) {
      lastSheet = code;
      const QString sheet = pyramidSheetFolder(req_.tileFolder, level_, code);
      auto known = cdSwRead_.find(sheet);
      if (known == cdSwRead_.end()) {
        std::optional<std::pair<double, double>> shift;
        const QString cdSw = joinPath(sheet, QStringLiteral("CD_sw.dat"));
        if (fileExists(cdSw))
          if (auto r = ItemReader::open(cdSw)) {
            const double lon = val(r->next());
            shift = std::make_pair(lon, val(r->next()));
          }
        known = cdSwRead_.emplace(sheet, shift).first;
      }
      lastShift = known->second;
    }
    if (lastShift) {
      cdSwLon_ = lastShift->first;
      cdSwLat_ = lastShift->second;
    }

    const TileOutcome& t = workers_->outcome(i);
    if (t.read == TileRead::Failed || !t.written) {
      currentTile_ = code + QStringLiteral(".bmp");
      if (t.read == TileRead::Failed)
        return fail(QDir::toNativeSeparators(pyramidTilePath(req_.tileFolder, level_, code)) +
                    QString::fromUtf8(": 読み込めません"));
      return fail(QDir::toNativeSeparators(cardTilePath(zoomFolder(level_), plan, i)) + QStringLiteral(": ") + t.error);
    }
    if (t.read == TileRead::Read) ++copied_;
    ++written_;
    ++next_;
  }
  if (next_ > 0) currentTile_ = plan.codes[static_cast<size_t>(next_ - 1)] + QStringLiteral(".bmp");
  if (next_ == count) {
    workers_->halt();
    levelStarted_ = false;
    // After the last level no thread is needed any more.
    if (level_ == static_cast<int>(plans_.size()) - 1) workers_->end();
    phase_ = Phase::LevelEnd;
  }
  return true;
}

bool RegionCutOut::levelEndStep() {
  const CardTilePlan& plan = plans_[static_cast<size_t>(level_)];
  QString error;
  // The tiles reach the card before the set.ini that describes them.
  writer_.setBatched(false);
  if (!CardWriter::syncCard(zoomFolder(level_), &error)) return fail(error);
  if (!writeSetIni(writer_, zoomFolder(level_), cardLevels()[static_cast<size_t>(level_)], plan.gridWest,
                   plan.gridNorth, lonCorr_ + cdSwLon_, latCorr_ + cdSwLat_, plan.cols - 1, plan.rows - 1, &error))
    return fail(error);
  levelTouched_ = false;
  ++levelsDone_;
  ++level_;
  phase_ = level_ < 4 ? Phase::LevelStart : Phase::Guides;
  return true;
}

bool RegionCutOut::guidesStep() {
  if (!copier_) {
    currentTile_.clear();
    if (!req_.pointFile.isEmpty() && fileExists(req_.pointFile)) {
      QFile f(req_.pointFile);
      if (!f.open(QIODevice::ReadOnly))
        return fail(QDir::toNativeSeparators(req_.pointFile) + QString::fromUtf8(": 地点ファイルを読み込めません"));
    }
    // The region in degrees x 100000, as the point file holds positions.
    auto units = [&](int i) { return static_cast<double>(req_.region.seconds_of(i)) / 3600.0 * 100000.0; };
    GuideRegion region;
    region.west = units(0);
    region.north = units(1);
    region.east = units(2);
    region.south = units(3);
    // Without a map folder there is no image folder, and so no media record to copy.
    if (!req_.mapFolder.trimmed().isEmpty()) records_ = guideRecordsInRegion(req_.pointFile, region);
    // What kept the field guide empty is said at the end, not passed over as a success.
    if (req_.pointFile.isEmpty() || !fileExists(req_.pointFile))
      guidesLeftOut_ << QString::fromUtf8("地点ファイルがありません") +
                            (req_.pointFile.isEmpty() ? QString()
                                                      : QStringLiteral(" (") +
                                                            QDir::toNativeSeparators(req_.pointFile) + QStringLiteral(")"));
    else if (req_.mapFolder.trimmed().isEmpty())
      guidesLeftOut_ << QString::fromUtf8("地図フォルダが設定されていません");
    copier_ = std::make_unique<GuideCopier>(joinPath(req_.mapFolder, QStringLiteral("image")), card_, writer_);
    return true;
  }
  // A record at a time: photos take a while to convert.
  QElapsedTimer clock;
  clock.start();
  while (nextRecord_ < records_.size()) {
    currentTile_ = records_[nextRecord_];
    if (!copier_->add(records_[nextRecord_++])) {
      guides_ = copier_->result();
      return fail(guides_.error);
    }
    if (clock.elapsed() >= kStepMillis) return true;
  }
  const bool ok = copier_->finish();
  guides_ = copier_->result();
  if (!ok) return fail(guides_.error);
  currentTile_.clear();
  outcome_ = Outcome::Finished;
  phase_ = Phase::Done;
  return false;
}

QString RegionCutOut::message() const {
  auto folders = [](int from, int to) {
    QStringList names;
    for (int i = from; i < to; ++i) names << QString::fromLatin1(cardLevels()[static_cast<size_t>(i)].folder);
    return names.join(QStringLiteral(", "));
  };
  // What each zoom folder holds after a stop, so the user knows the card's state.
  auto cardState = [&]() {
    QString s;
    if (levelsDone_ > 0) s += QString::fromUtf8("\n新しい範囲の地形図: ") + folders(0, levelsDone_);
    if (droppedLevel_ >= 0) {
      s += QString::fromUtf8("\n地形図を消去したフォルダ（途中までのタイルは残していません）: ") +
           folders(droppedLevel_, droppedLevel_ + 1);
    }
    const int untouched = droppedLevel_ >= 0 ? droppedLevel_ + 1 : levelsDone_;
    if (untouched < 4) s += QString::fromUtf8("\n以前のままのフォルダ: ") + folders(untouched, 4);
    s += levelsDone_ < 4 ? QString::fromUtf8("\nfiles フォルダ（現地データ）は更新していません。")
                         : QString::fromUtf8("\n現地データ（files フォルダ）の写しは終わっていません。pdata.txt は以前のままです。");
    return s;
  };
  switch (outcome_) {
    case Outcome::Running: return {};
    case Outcome::Finished: {
      QString m = QString::fromUtf8("地図の切り出しが終了しました。");
      if (!guidesLeftOut_.isEmpty())
        m += QString::fromUtf8("\n現地データ（写真・メモ）は写していません: ") + guidesLeftOut_.join(QStringLiteral(", "));
      if (!guides_.skipped.isEmpty())
        m += QString::fromUtf8("\nファイル名に使えない名前か、読み込めない写真 %1 件は写していません: %2")
                 .arg(guides_.skipped.size())
                 .arg(listed(guides_.skipped));
      return m;
    }
    case Outcome::BadRegion: return error_;
    case Outcome::NoTiles:
      return QString::fromUtf8(
          "PDA用の分割地形図が作成されていません。「ツール」－「PDA用分割地形図作成」を行ってください。");
    case Outcome::Failed:
      return QString::fromUtf8(
                 "ファイルを読み書きできないため、地図の切り出しを中止しました"
                 "（ＳＤカードの空き容量不足や書き込み禁止が考えられます）。\n") +
             error_ + cardState();
    case Outcome::Cancelled: return QString::fromUtf8("地図の切り出しを中止しました。") + cardState();
  }
  return {};
}

}  // namespace vantrel::pda
