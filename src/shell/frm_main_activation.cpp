// Form_Activate: every activation refreshes the point panel's stratum and kind lists; an
// activation while the window is idle also reads the settings and redraws.
#include "shell/frm_main.h"
#include "shell/open_sheet.h"

#include "core/csv.h"
#include "core/basic_number.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "platform/caption_fit.h"
#include "platform/prompter.h"
#include "platform/twips.h"
#include "state/program_state.h"
#include "strata/stratum_files.h"

#include <QDir>
#include <QTimer>

#include <algorithm>

namespace vantrel {

int frm_main::loadSouzyoLines() {
  // The same reader as the stratum settings window's, so both follow one souzyo.dat.
  const auto lines = readSouzyoLines(programState().data_folder, 40);
  if (!lines) return 0;
  for (qsizetype k = 0; k < lines->size(); ++k) souzyo_lines[static_cast<size_t>(k + 1)] = lines->at(k);
  return static_cast<int>(lines->size());
}

namespace {
const char* const kKindsJapanese[] = {"地層境界面", "地層面", "線構造", "断層", "標高点", "その他"};
const char* const kKindsEnglish[] = {"Boundary", "Stratum", "Lineation", "Fault", "Altitude", "etc"};
}  // namespace

void frm_main::fillStratumLists() {
  const ProgramState& st = programState();
  // The table holds 40 surfaces; further lines are left out, as the settings' Save does.
  const int count = loadSouzyoLines();
  // The point panel's stratum and kind stay as they were, chosen or empty: an activation
  // (coming back from any other window) must not change what its Save writes.
  const QString stratum = Combo6->currentText(), kind = Combo7->currentText();
  Combo6->clear();
  Combo7->clear();
  // Each list is filled in one step: an item added alone makes the list measure every
  // entry's text again (some 15 ms of a start for these lists).
  FieldArray fields(100);
  QStringList strata;
  for (int k = count; k >= 1; --k) {
    csv_split(souzyo_lines[static_cast<size_t>(k)], fields);
    if (fields[3] != QLatin1String("Base")) strata << fields[3];
  }
  Combo6->addItems(strata);
  QStringList kinds;
  if (st.english())
    for (const char* k : kKindsEnglish) kinds << QString::fromUtf8(k);
  else
    for (const char* k : kKindsJapanese) kinds << QString::fromUtf8(k);
  Combo7->addItems(kinds);
  // Filling an empty list makes its first entry current; the texts are put back as they were.
  Combo6->setEditText(stratum);
  Combo7->setEditText(kind);
}

void frm_main::zahyo_r2() {
  // The node grids take their cell counts from the sheet frame.
  map_view.frame.grid_nx = 100;
  map_view.frame.grid_ny = 100;
}

bool frm_main::readSectionLine(const QString& path) {
  // "A-A',2", then the two X values, then the two Y values. A file of any other form
  // leaves the end points as they were.
  auto lines = readLines(path);
  if (!lines || lines->size() < 3) return false;
  FieldArray xs(10), ys(10);
  if (csv_split(lines->at(1), xs) < 2 || csv_split(lines->at(2), ys) < 2) return false;
  SectionStartX = val(xs[1]);
  SectionEndX = val(xs[2]);
  SectionStartY = val(ys[1]);
  SectionEndY = val(ys[2]);
  return true;
}

void frm_main::Form_Activate() {
  if (inActivate_) return;
  inActivate_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inActivate_};

  // The active window's panels are all within reach: their captions are fitted from now on.
  // An activation that comes while the first painting is under way leaves them to the
  // event loop's next turn, so that the window's first picture does not wait for them; one
  // of a window not shown (nothing of it can be seen) leaves them to its first painting, or
  // to a panel's own first showing.
  if (isVisible()) {
    if (firstPaintingBegun_ && !firstPaintingDone_) QTimer::singleShot(0, this, [this] { fitPanelCaptionsNow(); });
    else fitPanelCaptionsNow();
  }
  ProgramState& st = programState();
  // 1.
  fillStratumLists();
  // 2, 3.
  if (!List2Text().isEmpty()) return;
  // Only a shown export window stops here; one not opened yet is not built for the question.
  if (windows_.isShown(QStringLiteral("chikeizu_sel"))) return;
  if (!Frame2->isHidden()) return;
  if (st.activate_skip_once == 1) {
    st.activate_skip_once = 0;
    return;
  }
  // 4, 5.
  if (!st.current_sheet.isEmpty()) setList2Text(st.current_sheet);
  vscroll_armed = 1;
  hscroll_armed = 1;
  // 6. The entries are set by position, so a repeat leaves the same ten.
  const QStringList sizes = {QStringLiteral("0.5"), QStringLiteral("0.7"), QStringLiteral("1"), QStringLiteral("1.5"),
                             QStringLiteral("2"),   QStringLiteral("2.5"), QStringLiteral("3"), QStringLiteral("4"),
                             QStringLiteral("5"),   QStringLiteral("6")};
  auto setEntries = [](QComboBox* c, const QStringList& items) {
    const QString text = c->currentText();
    const int held = static_cast<int>(std::min<qsizetype>(c->count(), items.size()));
    for (int i = 0; i < held; ++i) c->setItemText(i, items[i]);
    c->addItems(items.mid(held));
    c->setEditText(text);
  };
  setEntries(Combo8, sizes);
  Combo8->setEditText(QStringLiteral("1.0"));
  QStringList ports;
  for (int i = 1; i <= 10; ++i) ports << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
  setEntries(Combo4, ports);
  // 7, 8. A settings file that is there but cannot be read is no first start: it is said,
  // and nothing offers to write over it.
  if (!readSettings()) {
    if (tellUnreadableSettings()) return;
    if (st.japanese()) prompter().message(QStringLiteral("基本設定を行なって下さい"));
    if (st.english()) prompter().message(QStringLiteral("Please Do [BasicSetting]"));
    placeTwips(Frame2, 240, 240, pxToTwips(Frame2->width()), pxToTwips(Frame2->height()));
    Frame2->show();
    Frame2->raise();
    return;
  }
  tellUnsavableSettings();
  // 9.
  boring_viewer_folder.clear();
  const QString viewer = programFile(QStringLiteral("ZozuvoRur.set"));
  if (fileExists(viewer)) {
    if (auto lines = readLines(viewer); lines && !lines->isEmpty()) boring_viewer_folder = lines->first();
  }
  // 10.
  const QString danmen = programFile(QStringLiteral("danmen.dat"));
  if (fileExists(danmen)) readSectionLine(danmen);
  // 11, 12.
  st.language_mode = QStringLiteral("English");
  Language_set();
  setDatumTitle();
  // 13, 14.
  if (mapHooks.label_size_from_scale) mapHooks.label_size_from_scale();
  zumei_read();
  fillSheetLists();
  // 15, 16, 17.
  st.data_folder = dataFolder();
  fillStratumLists();
  zahyo_r2();
  redraw_mode = 0;
  // 18, 19, 20.
  if (!st.data_folder.isEmpty() && mapHooks.capture_initial_scale) mapHooks.capture_initial_scale();
  if (!st.current_sheet.isEmpty()) setList2Text(st.current_sheet);
  else reopenRememberedSheet();
  redrawLight();
}

void frm_main::reopenRememberedSheet() {
  // Our own: the sheet that was open when the program last ended opens again.
  const QString last = rememberedSheet();
  if (last.isEmpty()) return;
  if (!List2->findItems(last, Qt::MatchExactly).isEmpty()) {
    unopenedSheet_.clear();
    setList2Text(last);
    return;
  }
  // Not listed: its image is gone (or its folder, which was said already). It stays
  // remembered for a start that finds it again, and is said once.
  unopenedSheet_ = last;
  if (!missingDataFolder_.isEmpty() || !missingMapFolder_.isEmpty() || toldUnopenedSheet_ == last) return;
  toldUnopenedSheet_ = last;
  const QString folder = QDir::toNativeSeparators(mapFolder());
  prompter().message(japanese() ? QStringLiteral("前回の終了時に開いていた地形図「%1」を開けません。地形図フォルダに画像がありません:\n%2\n"
                                                 "この地形図は覚えたままにし、画像が戻れば次の起動で開きます。")
                                      .arg(last, folder)
                                : QStringLiteral("The sheet \"%1\" that was open when Vantrel last ended cannot be opened: its "
                                                 "image is not in the map folder\n%2\nThe sheet stays remembered and opens at a "
                                                 "later start once its image is back.")
                                      .arg(last, folder),
                     QString(), MsgButtons::Ok, MsgIcon::Warning);
}

void frm_main::setDatumTitle() {
  datumTitle_ = true;
  const ProgramState& st = programState();
  if (st.datum_flag == 0) setWindowTitle(QStringLiteral("Vantrel Ver '08.06.05 (Tokyo Datum)"));
  if (st.datum_flag == 1) setWindowTitle(QStringLiteral("Vantrel Ver '08.06.05 (WGS-84)"));
}

}  // namespace vantrel
