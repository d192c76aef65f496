// Language_set and the main window's two caption sets. The Japanese set rewrites only part
// of what the English set changes; so that a switch shows what a start in the language
// shows, every caption a set changed goes back to its built form before the next set.
#include "shell/frm_main.h"

#include "core/program_folder.h"
#include "core/textfile.h"
#include "platform/caption_fit.h"
#include "platform/file_lists.h"
#include "platform/path_label.h"
#include "platform/prompter.h"
#include "points/kind_words.h"
#include "state/program_language.h"
#include "state/program_state.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>
#include <QSizeGrip>
#include <QTabBar>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {
const QString kTitleJapanese = QStringLiteral("Vantrel 地質情報システム Ver '08.06.05");
const QString kTitleEnglish = QStringLiteral("Vantrel Geological Information System Ver '08.06.05");

void writeLanguageFile(const QString& word) {
  QString error;
  // Written only when it changes: each start and each caption set pass here, and a save
  // waits for the disk.
  if (!writeLinesIfChanged(programFile(QStringLiteral("Language.set")), {word}, &error)) {
    prompter().message(QStringLiteral("Language.set: ") + error, QString(), MsgButtons::Ok, MsgIcon::Warning);
  }
}

// One property a caption set may change: a text, a tool tip, a tab's text, whether a
// control is hidden or disabled, or a menu item shown.
enum class CaptionPart { Text, ToolTip, Tab, Hidden, Enabled };

QVariant readPart(QObject* o, CaptionPart part, int tab) {
  if (auto* a = qobject_cast<QAction*>(o)) {
    switch (part) {
      case CaptionPart::Text: return a->text();
      case CaptionPart::ToolTip: return a->toolTip();
      case CaptionPart::Hidden: return !a->isVisible();
      case CaptionPart::Enabled: return a->isEnabled();
      case CaptionPart::Tab: return {};
    }
  }
  auto* w = qobject_cast<QWidget*>(o);
  if (!w) return {};
  switch (part) {
    case CaptionPart::Text:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
      if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
      if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
      return {};
    case CaptionPart::ToolTip: return w->toolTip();
    case CaptionPart::Tab: return qobject_cast<QTabBar*>(w)->tabText(tab);
    // Hidden by code, not merely not shown yet: children of a window not shown are hidden.
    case CaptionPart::Hidden:
      return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
    case CaptionPart::Enabled: return !w->testAttribute(Qt::WA_Disabled);
  }
  return {};
}

void writePart(QObject* o, CaptionPart part, int tab, const QVariant& v) {
  if (auto* a = qobject_cast<QAction*>(o)) {
    switch (part) {
      case CaptionPart::Text: a->setText(v.toString()); break;
      case CaptionPart::ToolTip: a->setToolTip(v.toString()); break;
      case CaptionPart::Hidden: a->setVisible(!v.toBool()); break;
      case CaptionPart::Enabled: a->setEnabled(v.toBool()); break;
      case CaptionPart::Tab: break;
    }
    return;
  }
  auto* w = qobject_cast<QWidget*>(o);
  if (!w) return;
  switch (part) {
    case CaptionPart::Text:
      if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(v.toString());
      if (auto* l = qobject_cast<QLabel*>(w)) l->setText(v.toString());
      if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(v.toString());
      break;
    case CaptionPart::ToolTip: w->setToolTip(v.toString()); break;
    case CaptionPart::Tab: qobject_cast<QTabBar*>(w)->setTabText(tab, v.toString()); break;
    case CaptionPart::Hidden: w->setHidden(v.toBool()); break;
    case CaptionPart::Enabled: w->setEnabled(v.toBool()); break;
  }
}
}  // namespace

struct frm_main::CaptionUndo {
  struct Entry {
    QPointer<QObject> object;
    CaptionPart part;
    int tab;
    QVariant before;  // as it was before the last set
    QVariant set;     // as the last set left it
    bool changed;     // the last set changed it
  };
  std::vector<Entry> entries;

  // Every caption property of the window's objects.
  explicit CaptionUndo(QWidget* window) {
    auto add = [this](QObject* o, CaptionPart part, int tab = 0) {
      if (readPart(o, part, tab).isValid()) entries.push_back({o, part, tab, {}, {}, false});
    };
    for (QObject* o : window->findChildren<QObject*>()) {
      if (!qobject_cast<QAction*>(o) && !qobject_cast<QWidget*>(o)) continue;
      for (CaptionPart p : {CaptionPart::Text, CaptionPart::ToolTip, CaptionPart::Hidden, CaptionPart::Enabled}) add(o, p);
      if (auto* t = qobject_cast<QTabBar*>(o))
        for (int i = 0; i < t->count(); ++i) add(o, CaptionPart::Tab, i);
    }
  }
  // What the last set changed goes back to what it was before, unless something other
  // than a set has changed it since (a text the program wrote, a page shown).
  void undoLastSet() {
    for (Entry& e : entries) {
      if (e.object && e.changed && readPart(e.object, e.part, e.tab) == e.set) writePart(e.object, e.part, e.tab, e.before);
      if (e.object) e.before = readPart(e.object, e.part, e.tab);
    }
  }
  // Whether the set of `language` made again would leave every caption as it is: the last
  // set was of that language and nothing a set writes has changed since. The controls that
  // show a folder (and the window's size grip) are written by no set: their changes count
  // for nothing.
  bool wouldRepeat(const QString& language, size_t hooks) const {
    if (language != setLanguage || hooks != setHooks) return false;
    for (const Entry& e : entries) {
      if (!e.object) return false;
      if (qobject_cast<DriveList*>(e.object) || qobject_cast<PathLabel*>(e.object) ||
          qobject_cast<QSizeGrip*>(e.object))
        continue;
      if (readPart(e.object, e.part, e.tab) != e.set) return false;
    }
    return true;
  }
  QString setLanguage;  // the language of the last set
  size_t setHooks = 0;  // the language hooks it ran: a panel added since has its captions still to set
  void noteSet() {
    for (Entry& e : entries) {
      if (!e.object) continue;
      e.set = readPart(e.object, e.part, e.tab);
      e.changed = e.set != e.before;
    }
  }
};

namespace {
// The map row's check boxes share the room between the first one's left edge and the
// last one's right edge; each gets what its caption needs, the spare room goes between
// them, so no caption of either language is cut.
void fitCheckRow(const std::vector<QCheckBox*>& row) {
  if (row.empty()) return;
  const int left = row.front()->x(), right = row.back()->geometry().right() + 1;
  int need = 0;
  for (QCheckBox* c : row) need += std::max(c->sizeHint().width(), 1);
  const int gaps = static_cast<int>(row.size()) - 1;
  const int spare = std::max(0, right - left - need);
  int x = left;
  for (size_t i = 0; i < row.size(); ++i) {
    QCheckBox* c = row[i];
    c->setGeometry(x, c->y(), c->sizeHint().width(), c->height());
    x += c->width() + (gaps > 0 ? spare / gaps : 0);
  }
}
}  // namespace

void frm_main::addLanguageHook(std::function<void(const QString&)> hook) { languageHooks_.push_back(std::move(hook)); }

void frm_main::Language_set() {
  ProgramState& st = programState();
  takeFolderLanguage();
  area_mark_name = kAreaWord.in(st.japanese());
  if (!captionUndo_) captionUndo_ = std::make_shared<CaptionUndo>(this);
  // The start sets the captions at its load and again at its activation, mostly to the same
  // texts: a set that would change nothing is not made again (each caption written costs
  // its layout and, for a new text, its shaping).
  if (captionUndo_->wouldRepeat(st.language_mode, languageHooks_.size())) {
    fitCheckRow({Check8, Check5, Check2, Check3, Check6});
    finishLanguageSet();
    return;
  }
  captionUndo_->undoLastSet();
  if (st.japanese()) applyJapaneseSet();
  else applyEnglishSet();
  for (const auto& hook : languageHooks_) hook(st.language_mode);
  fitCheckRow({Check8, Check5, Check2, Check3, Check6});
  // The 3D panel is narrow: a longer caption of the other language gets a smaller font.
  fitPanelCaption(Check11);
  captionUndo_->noteSet();
  captionUndo_->setLanguage = st.language_mode;
  captionUndo_->setHooks = languageHooks_.size();
  finishLanguageSet();
}

void frm_main::finishLanguageSet() {
  const ProgramState& st = programState();
  // The Language Set menu ticks the language in force.
  menu_English->setChecked(st.english());
  menu_Japanese->setChecked(st.japanese());
  writeLanguageFile(st.language_mode);
  // Every open window and list follows at once, not at its next opening.
  windows_.languageChanged();
  relistSheetsInLanguage();
}

void frm_main::menu_English_Click() {
  menu_English->setChecked(true);
  menu_Japanese->setChecked(false);
  writeLanguageFile(QStringLiteral("English"));
  programState().language_mode = QStringLiteral("English");
  Language_set();
  // As the start-up does after its caption set: the datum title and a light redraw, whose
  // declination caption is then in the new language.
  if (datumTitle_) {
    setDatumTitle();
    redrawLight();
  }
}

void frm_main::menu_Japanese_Click() {
  menu_Japanese->setChecked(true);
  menu_English->setChecked(false);
  writeLanguageFile(QStringLiteral("Japanese"));
  programState().language_mode = QStringLiteral("Japanese");
  Language_set();
  // As the start-up does after its caption set: the datum title and a light redraw, whose
  // declination caption is then in the new language.
  if (datumTitle_) {
    setDatumTitle();
    redrawLight();
  }
}

void frm_main::applyJapaneseSet() {
  setWindowTitle(kTitleJapanese);
  setDesignToolTips();
  Command38->setText(QStringLiteral("ＰＤＡ"));

  Label1[0]->setText(QStringLiteral("地図名"));
  Label1[1]->setText(QStringLiteral("データフォルダ"));
  Check5->setText(QStringLiteral("地点表示"));
  Check2->setText(QStringLiteral("地点番号を表示"));
  Check3->setText(QStringLiteral("グリッド表示"));
  Check6->setText(QStringLiteral("範囲を透過"));

  Label32->setText(QStringLiteral("左上座標"));
  Label33->setText(QStringLiteral("右下座標"));
  // Elements 0 and 1 label the latitude rows, 2 and 3 the longitude rows.
  Label12[0]->setText(QStringLiteral("緯度"));
  Label12[1]->setText(QStringLiteral("緯度"));
  Label12[2]->setText(QStringLiteral("経度"));
  Label12[3]->setText(QStringLiteral("経度"));
  Label31->setText(QStringLiteral("グリッド数"));
  Check11->setText(QStringLiteral("地形を標高点で作成する。"));
  Command49->setText(QStringLiteral("作成待ちを中止"));

  Command38->setVisible(true);
  Command39->setVisible(true);
  Command3->setVisible(true);
  Command21->setVisible(true);
  Command24->setEnabled(true);
  for (QAction* a : {menu_web_henkann, menu_chikeizu_tuika, menu_PDAbunkatu, menu_PDAkiridasi, menu_bunkatu, menu_PDA})
    a->setVisible(true);
  menu_keiro->menuAction()->setVisible(true);

  menu_file->setTitle(QStringLiteral("ファイル"));
  menu_settei->setText(QStringLiteral("基本設定"));
  menu_end->setText(QStringLiteral("終了"));
  menu_tool->setTitle(QStringLiteral("ツール"));
  menu_dc_read->setText(QStringLiteral("デジタルクリノメータデータ読み込み"));
  menu_stereonet->setText(QStringLiteral("ステレオネット"));
}

void frm_main::applyEnglishSet() {
  setWindowTitle(kTitleEnglish);
  Main_act[7]->setToolTip(QStringLiteral("Arbitrariness MAP Addition"));
  Main_act[8]->setToolTip(QStringLiteral("Topographical map latitude longitude change"));
  Main_act[0]->setToolTip(QStringLiteral("Preserve the range of the display. "));
  Command5->setToolTip(QStringLiteral("It registers 3D model specifying the range. "));
  Command19->setToolTip(QStringLiteral("The range of specification is expanded. "));
  Command16->setToolTip(QStringLiteral("Expansion"));
  Command17->setToolTip(QStringLiteral("Reduction"));
  Command18->setToolTip(QStringLiteral("Return it to an initial size"));
  Command38->setText(QStringLiteral("PDA Area Cutting"));
  Command44->setText(QStringLiteral("New File Make"));
  Command45->setText(QStringLiteral("Delete"));
  Command10->setText(QStringLiteral("Save"));
  Command11->setText(QStringLiteral("Cancel"));
  Command24->setText(QStringLiteral("Basic Frame Setting"));
  Command47->setText(QStringLiteral("3D Model Make"));
  Command2->setText(QStringLiteral("Image Regist Only"));
  Command48->setText(QStringLiteral("Cancel"));
  Command49->setText(QStringLiteral("Stop Waiting"));

  Label1[0]->setText(QStringLiteral("Map"));
  Label1[1]->setText(QStringLiteral("DataFolder"));
  Label4->setText(QStringLiteral("MAP Select"));
  Check5->setText(QStringLiteral("PointDisp"));
  Check2->setText(QStringLiteral("PointNoDisp"));
  Check3->setText(QStringLiteral("GridDisp"));
  Check6->setText(QStringLiteral("AreaTransparency"));
  Check8->setText(QStringLiteral("RootShow"));
  Frame2->setTitle(QStringLiteral("Basic Setting"));
  Frame8->setTitle(QStringLiteral("Topography Folder Select"));
  Frame17->setTitle(QStringLiteral("Point Registration File Set"));
  Label30->setText(QStringLiteral("Point Registration File is in the [chisou_men] folder"));
  Frame15->setTitle(QStringLiteral("Select"));
  Option6->setText(QStringLiteral("Tokyo Datum"));
  Option7->setText(QStringLiteral("WGS-84"));
  // The numbering group is shown in English too; its choice must be readable there.
  Frame7->setTitle(QStringLiteral("Point Number Setting"));
  Option4[0]->setText(QStringLiteral("By Input Date"));
  Option4[1]->setText(QStringLiteral("By Standard Mesh (3rd Mesh)"));
  Option4[2]->setText(QStringLiteral("Typed by Hand"));
  Solidum3D->setTitle(QStringLiteral("3D Model Setting"));
  Frame1->setTitle(QStringLiteral("Solidum3D Data Make"));
  Label32->setText(QStringLiteral("Left Upper Corner "));
  Label33->setText(QStringLiteral("Right Lower Corner "));
  Label12[0]->setText(QStringLiteral("Latitude"));
  Label12[1]->setText(QStringLiteral("Latitude"));
  Label12[2]->setText(QStringLiteral("Longitude"));
  Label12[3]->setText(QStringLiteral("Longitude"));
  Label31->setText(QStringLiteral("Grid Number"));
  Check11->setText(QStringLiteral("Make geographical features with the altitude point."));
  Label35->setText(QStringLiteral("Please Area Select on mouse"));
  Label26->setText(QStringLiteral("Model Folder Select"));
  Label25->setText(QStringLiteral("Model Name"));

  Command38->setVisible(false);
  Command39->setVisible(false);
  Command3->setVisible(false);
  Command21->setVisible(false);
  Check4->setVisible(false);
  Command24->setEnabled(false);
  for (QAction* a : {menu_web_henkann, menu_chikeizu_tuika, menu_PDAbunkatu, menu_PDAkiridasi, menu_bunkatu, menu_PDA})
    a->setVisible(false);
  menu_keiro->menuAction()->setVisible(false);

  menu_file->setTitle(QStringLiteral("file"));
  menu_settei->setText(QStringLiteral("BasicSetting"));
  menu_web_henkann->setText(QStringLiteral("Topograhy Download"));
  menu_chikeizu_tuika->setText(QStringLiteral("Topography CD Addition"));
  menu_ninni_tuika->setText(QStringLiteral("Arbitrariness MAP Addition"));
  menu_gazou_save->setText(QStringLiteral("Image Save"));
  menu_Language->setTitle(QStringLiteral("Language Set"));
  menu_English->setText(QStringLiteral("English"));
  menu_Japanese->setText(QStringLiteral("Japanese"));
  menu_end->setText(QStringLiteral("End"));
  menu_tool->setTitle(QStringLiteral("tool"));
  menu_PDAbunkatu->setText(QStringLiteral("PDA Topograhy Make"));
  menu_PDAkiridasi->setText(QStringLiteral("PDA Are Cutting"));
  menu_bunkatu->setText(QStringLiteral("Image Division"));
  menu_PDA->setText(QStringLiteral("PDA Data Read from SDCARD"));
  menu_dc_read->setText(QStringLiteral("TiltrakDataReading"));
  menu_stereonet->setText(QStringLiteral("Stereonet"));
  menu_3D->setTitle(QStringLiteral("3D Setting"));
  menu_3D_make->setText(QStringLiteral("3DModel Make"));
  menu_souzyo->setText(QStringLiteral("Stratums Setting"));
  menu_keiro->setTitle(QStringLiteral("Show Root"));
  GPS_MNEA->setText(QStringLiteral("GPS (MNEA TYPE)"));
  mnu_Mobrix->setText(QStringLiteral("GPS (Mobrix TYPE)"));
  // Of the popup captions only the later English texts remain visible.
  mnu_sinki->setText(QStringLiteral("NewPosition"));
  mnu_henkou->setText(QStringLiteral("Change"));
  mnu_del->setText(QStringLiteral("Delete"));
}

}  // namespace vantrel
