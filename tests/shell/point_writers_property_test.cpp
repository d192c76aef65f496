// Every writer of the point file, interleaved at random on one file: the point panel (a
// point opened, other writers at work, then Save, the conflict answered either way), new
// points, deletes, clinometer registrations (which also patch the map's table, as the
// window does), boring registrations, a second copy's point under the next number, and
// redraws. After each step every point is in the file exactly once with the values last
// saved for it, and no line the step did not mean to change has changed.
#include "borings/boring_registration.h"
#include "core/basic_number.h"
#include "core/cp932.h"
#include "devices/registration.h"
#include "points/point_commands.h"
#include "points/point_file_keeper.h"
#include "points/point_files.h"
#include "points/registration_number.h"
#include "state/program_state.h"
#include "support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

using namespace vantrel;
using vantrel::test::fileBytes;
using vantrel::test::TempHome;
using vantrel::test::writeFileBytes;

namespace {

struct Host : PointHost {
  PointTable* table = nullptr;
  void henkan_px(double x, double y, float& px, float& py) override {
    px = static_cast<float>(x / 1000);
    py = static_cast<float>(y / 1000);
  }
  void showShape2(double, double) override {}
  void hideShape2() override {}
  double shape2Width() const override { return 150; }
  void hideShape8() override {}
  void Gamen_out(const QString& path) override { chisoumen_read(*table, 1, {path}); }
  void setRedrawMode(int) override {}
  QStringList List1Items() const override { return {"s.bmp"}; }
  QString List1Text() const override { return "s.bmp"; }
  NumberingScheme numberingScheme() const override { return NumberingScheme::ByDate; }
  QString chosenPointFile() const override { return "pts.csv"; }
  QPointF picture1TopLeft() const override { return {0, 0}; }
  double pickRadius() const override { return 50; }
};

struct Expected {
  double x = 0, y = 0;
  QString strike, dip;
};

class Writers {
 public:
  explicit Writers(unsigned seed) : rng_(seed) {
    programState().language_mode = "Japanese";
    programState().data_folder = home_.file("data");
    programState().point_file = "pts.csv";
    programState().current_sheet = "s";
    QDir().mkpath(folder());
    host_.table = &table_;
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 900);
    panel_ = new PointPanel(window_.get());
    cmds_ = std::make_unique<PointCommands>(*panel_, table_, mouse_, host_);
    window_->show();
    QByteArray bytes;
    for (int k = 1; k <= 6; ++k) {
      PointRecord r;
      r.boundary = 1;
      r.x = 1000 * k;
      r.y = 1000 * k;
      r.strike = "N10E";
      r.dip = "20E";
      r.number = QStringLiteral("261211-%1*%2").arg(k, 3, 10, QLatin1Char('0')).arg(k);
      bytes += toCp932(formatPointLine(r)) + "\r\n";
      model_[r.number] = {r.x, r.y, r.strike, r.dip};
    }
    writeFileBytes(path(), bytes);
    chisoumen_read(table_, 1, {path()});
  }

  QString folder() const { return home_.file("data/chisou_men"); }
  int conflicts() const { return conflicts_; }
  QString path() const { return folder() + "/pts.csv"; }

  // One random step; returns what it did, for the failure message.
  QString step() {
    const std::vector<QByteArray> before = lines();
    touched_.clear();
    QString did;
    switch (pick(9)) {
      case 0:
      case 1: did = pending_ ? savePanel() : openPanel(); break;
      case 2: did = pending_ ? savePanel() : newPoint(); break;
      case 3: did = removePoint(); break;
      case 4:
      case 5: did = clinometer(); break;
      case 6: did = boring(); break;
      case 7: did = secondCopy(); break;
      default:
        chisoumen_read(table_, 1, {path()});
        did = "redraw";
    }
    check(before, did);
    return did;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  QString strike() { return QStringLiteral("N%1E").arg(pick(90)); }
  QString dip() { return QStringLiteral("%1W").arg(pick(90)); }

  std::vector<QByteArray> lines() const { return splitRawLines(fileBytes(path())); }

  void clickAt(double x, double y) {
    mouse_.ClickMapX = x;
    mouse_.ClickMapY = y;
    mouse_.ClickMouseX = 3000;
    mouse_.ClickMouseY = 4500;
    mouse_.NewPointXText = formatMask(x, "#####0.#0");
    mouse_.NewPointYText = formatMask(y, "#####0.#0");
  }

  // A point of the map's table (which may be older than the file).
  const PointEntry* shownPoint() {
    if (table_.count() == 0) return nullptr;
    return &table_.at(1 + pick(table_.count()));
  }

  QString openPanel() {
    const PointEntry* e = shownPoint();
    if (!e) return "nothing to open";
    const QString number = e->number;
    clickAt(e->x, e->y);
    cmds_->mnu_henkou_Click();
    panel_->Text14[5]->setText(strike());
    panel_->Text14[6]->setText(dip());
    pending_ = Pending{false, number, e->x, e->y};
    return "open " + number;
  }

  QString newPoint() {
    const double at = 200000 + 1000 * ++made_;
    clickAt(at, at);
    cmds_->mnu_sinki_Click(QDate(2026, 12, 11));
    panel_->Text14[5]->setText(strike());
    panel_->Text14[6]->setText(dip());
    panel_->Text13->setText(QString::number(100 + made_));
    pending_ = Pending{true, {}, at, at};
    return "new point at " + QString::number(at);
  }

  QString savePanel() {
    const Pending p = *pending_;
    pending_.reset();
    // A conflict (changed or removed elsewhere) answered one way or the other.
    const bool overwrite = pick(2) == 0;
    home_.prompter.messageAnswers = {overwrite ? MsgAnswer::Yes : MsgAnswer::No};
    home_.prompter.asked.clear();
    const QString s = panel_->Text14[5]->text(), d = panel_->Text14[6]->text();
    cmds_->savePoint();
    const bool asked = !home_.prompter.asked.empty() && home_.prompter.asked[0].buttons != MsgButtons::Ok;
    // A Save that wrote, or kept the other change, closes the panel; one refused keeps it.
    const bool closed = !panel_->isVisible();
    if (asked) ++conflicts_;
    home_.prompter.messageAnswers.clear();
    // The panel writes its number as registration "*" measurement number.
    const QString number = panel_->Text14[7]->text().trimmed() + "*" + panel_->Text13->text().trimmed();
    touched_.insert(number);
    if (!p.isNew) touched_.insert(p.number);
    if (closed && (!asked || overwrite)) {
      if (!p.isNew) model_.erase(p.number);
      model_[number] = {p.x, p.y, s, d};
    }
    return QStringLiteral("save %1 (%2%3)")
        .arg(number, asked ? (overwrite ? "asked, written over" : "asked, kept") : "not asked",
             closed ? "" : ", refused");
  }

  QString removePoint() {
    if (pending_) {
      // While the panel is open, another window or copy takes a point out of the file.
      PointTable onDisk;
      chisoumen_read(onDisk, 1, {path()});
      if (onDisk.count() == 0) return "nothing to take out";
      const PointEntry& e = onDisk.at(1 + pick(onDisk.count()));
      EXPECT_EQ(deletePointLine(e, path()), LineDelete::Deleted);
      touched_.insert(e.number);
      model_.erase(e.number);
      return "taken out elsewhere " + e.number;
    }
    const PointEntry* e = shownPoint();
    if (!e) return "nothing to delete";
    const QString number = e->number;
    clickAt(e->x, e->y);
    home_.prompter.messageAnswers = {MsgAnswer::Ok};
    cmds_->mnu_del_Click();
    home_.prompter.messageAnswers.clear();
    touched_.insert(number);
    model_.erase(number);
    return "delete " + number;
  }

  QString clinometer() {
    if (model_.empty()) return "no point for the clinometer";
    auto it = model_.begin();
    std::advance(it, pick(static_cast<int>(model_.size())));
    const QString label = it->first.section('*', 1);
    if (label.isEmpty()) return "no measurement number";
    tiltrak::ClinoRecord r;
    r.id = val(label);
    r.strike = strike();
    r.dip = dip();
    r.dateTime = "2026/12/11 10:00:00";
    tiltrak::RegistrationResult result;
    PointLoadReport report;
    const KeeperResult k = tiltrak::registerIntoPointFile(path(), {r}, result, report);
    EXPECT_FALSE(k.failed) << k.error.toStdString();
    // The window patches the map's table as well.
    if (table_.path == path()) tiltrak::registerRecords(table_, {r});
    for (auto& [number, e] : model_)
      if (val(number.section('*', 1)) == r.id && number.contains('*')) {
        e.strike = r.strike;
        e.dip = r.dip;
        touched_.insert(number);
      }
    return "clinometer " + label;
  }

  QString boring() {
    const QString name = QStringLiteral("bor%1").arg(++made_);
    const double at = 400000 + 1000 * made_;
    LogPosition pos{at, at};
    EXPECT_TRUE(writePointLines(path(), {boringRecordLine(pos, name, "/logs/" + name + ".bor", {})}, true));
    model_[name] = {at, at, " ", " "};  // a boring's record holds blanks there
    touched_.insert(name);
    return "boring " + name;
  }

  // Another copy of the program saved a new point under the next free number.
  QString secondCopy() {
    const QString number = nextNumber("261211", largestSerial(folder(), "261211", 8), 3) + "*";
    PointRecord r;
    r.boundary = 1;
    r.x = r.y = 600000 + 1000 * ++made_;
    r.number = number;
    EXPECT_TRUE(writePointLines(path(), {formatPointLine(r)}, true));
    model_[number] = {r.x, r.y, "", ""};
    touched_.insert(number);
    return "second copy " + number;
  }

  void check(const std::vector<QByteArray>& before, const QString& did) {
    PointTable t;
    chisoumen_read(t, 1, {path()});
    std::map<QString, int> seen;
    for (const PointEntry& e : t.entries()) {
      ++seen[e.number];
      const auto it = model_.find(e.number);
      ASSERT_NE(it, model_.end()) << did.toStdString() << ": a point nobody saved: " << e.number.toStdString();
      EXPECT_EQ(e.x, it->second.x) << did.toStdString() << " " << e.number.toStdString();
      EXPECT_EQ(e.y, it->second.y) << did.toStdString() << " " << e.number.toStdString();
      EXPECT_EQ(e.strike, it->second.strike) << did.toStdString() << " " << e.number.toStdString();
      EXPECT_EQ(e.dip, it->second.dip) << did.toStdString() << " " << e.number.toStdString();
    }
    for (const auto& [number, e] : model_)
      EXPECT_EQ(seen[number], 1) << did.toStdString() << ": " << number.toStdString() << " is there "
                                 << seen[number] << " times";
    // Every line of a point the step did not touch is as it was, in the same order.
    auto untouched = [this](const std::vector<QByteArray>& ls) {
      std::vector<QByteArray> out;
      for (const QByteArray& l : ls)
        if (!touched_.count(numberOfLine(l))) out.push_back(l);
      return out;
    };
    EXPECT_EQ(untouched(lines()), untouched(before)) << did.toStdString();
  }

  struct Pending {
    bool isNew = false;
    QString number;
    double x = 0, y = 0;
  };

  std::mt19937 rng_;
  TempHome home_;
  PointTable table_;
  MapMouseState mouse_;
  Host host_;
  std::unique_ptr<QWidget> window_;
  PointPanel* panel_ = nullptr;
  std::unique_ptr<PointCommands> cmds_;
  std::map<QString, Expected> model_;
  std::set<QString> touched_;
  std::optional<Pending> pending_;
  int made_ = 0;
  int conflicts_ = 0;  // saves that met a point changed or removed elsewhere
};

class PointWritersInterleaved : public ::testing::TestWithParam<unsigned> {};

TEST_P(PointWritersInterleaved, EveryPointOnceWithItsLastValuesAndNoOtherLineChanged) {
  Writers w(GetParam());
  QStringList steps;
  for (int i = 0; i < 200 && !::testing::Test::HasFailure(); ++i) steps << w.step();
  if (::testing::Test::HasFailure()) ADD_FAILURE() << "steps: " << steps.join(" | ").toStdString();
  // The interleavings reached the saves this is about.
  EXPECT_GT(w.conflicts(), 0) << steps.join(" | ").toStdString();
  // The copy in csv is the file after its last change.
  EXPECT_EQ(fileBytes(w.folder() + "/csv/pts.csv"), fileBytes(w.path()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, PointWritersInterleaved, ::testing::Values(20261211u, 1u, 7u, 99u));

}  // namespace
