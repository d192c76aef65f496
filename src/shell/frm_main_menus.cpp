// The menu bar, the map's popup menu, the tool-button row and the task windows they open.
#include "shell/frm_main.h"

#include "core/program_folder.h"
#include "core/textfile.h"
#include "gis/gis_export_window.h"
#include "gis/gis_import_window.h"
#include "platform/prompter.h"
#include "platform/twips.h"
#include "shell/help_windows.h"
#include "shell/tool_icons.h"
#include "state/program_state.h"
#include "state/user_folder.h"

#include <QMenuBar>

namespace vantrel {

// Lays the tool row out in twips on the central widget and wires each button to its click handler;
// the tool buttons share top 360 and a 360 by 375 twip size, so their lefts alone set the order.
void frm_main::buildToolbar() {
  // The three picture buttons take their icons in setToolIcons(), at the end of the build.
  auto tool = [this](const QString& name, double left, const QString& text) {
    auto* b = new QToolButton(central);
    b->setObjectName(name);
    if (!text.isEmpty()) b->setText(text);
    placeTwips(b, left, 360, 360, 375);
    return b;
  };
  // With each button 360 twips wide, lefts 120 and 480 put the first two side by side, ending at
  // 840, and 960 leaves a 120-twip gap before the save-view button.
  Main_act[7] = tool(QStringLiteral("Main_act(7)"), 120, {});
  Main_act[8] = tool(QStringLiteral("Main_act(8)"), 480, {});
  Main_act[0] = tool(QStringLiteral("Main_act(0)"), 960, {});
  Command5 = tool(QStringLiteral("Command5"), 1560, QStringLiteral("3D"));
  // Command38 is a push button, 660 twips wide, rather than a tool button, so it is built by hand
  // and wired through QPushButton::clicked below.
  Command38 = new QPushButton(QStringLiteral("ＰＤＡ"), central);
  Command38->setObjectName(QStringLiteral("Command38"));
  Command38->setToolTip(QStringLiteral("PDA用領域切り出し"));
  placeTwips(Command38, 2040, 360, 660, 375);
  // The four zoom buttons sit edge to edge from 2760 to 4200 twips, starting at the same left as
  // the map canvas below them.
  Command19 = tool(QStringLiteral("Command19"), 2760, QStringLiteral("[+]"));
  Command16 = tool(QStringLiteral("Command16"), 3120, QStringLiteral("+"));
  Command17 = tool(QStringLiteral("Command17"), 3480, QStringLiteral("-"));
  Command18 = tool(QStringLiteral("Command18"), 3840, QStringLiteral("1:1"));
  // Sets tips on Main_act[7], [8], [0], Command5 and Command16 to Command19, so it must come after
  // all eight are made; the check boxes below get no tips from it.
  setDesignToolTips();

  // Check boxes sit at top 400 with height 300, so their middle (550) lines up with the buttons'
  // middle (360 + 375/2, about 548).
  auto check = [this](const QString& name, const QString& caption, double left, double width) {
    auto* c = new QCheckBox(caption, central);
    c->setObjectName(name);
    placeTwips(c, left, 400, width, 300);
    return c;
  };
  Check8 = check(QStringLiteral("Check8"), QStringLiteral("経路表示"), 4320, 1140);
  Check5 = check(QStringLiteral("Check5"), QStringLiteral("地点表示"), 5520, 1140);
  Check2 = check(QStringLiteral("Check2"), QStringLiteral("ID表示"), 6720, 1620);
  Check3 = check(QStringLiteral("Check3"), QStringLiteral("グリッド表示"), 8400, 1500);
  Check6 = check(QStringLiteral("Check6"), QStringLiteral("範囲を透過"), 9960, 1920);
  // Editable, so a size can be typed as well as picked from the list.
  Combo8 = new QComboBox(central);
  Combo8->setObjectName(QStringLiteral("Combo8"));
  Combo8->setEditable(true);
  Combo8->setToolTip(QStringLiteral("表示文字の大きさ"));
  placeTwips(Combo8, 11940, 360, 900, 375);

  Command39 = new QPushButton(QStringLiteral("地図"), central);
  Command39->setObjectName(QStringLiteral("Command39"));
  Command39->setToolTip(QStringLiteral("地図選択画面を表示します。"));
  placeTwips(Command39, 1680, 735, 975, 240);

  // The captured index picks the branch of Main_act_Click; index 0 saves the view as the menu item
  // does.
  for (int i : {0, 7, 8}) connect(Main_act[static_cast<size_t>(i)], &QToolButton::clicked, this, [this, i] { Main_act_Click(i); });
  connect(Command5, &QToolButton::clicked, this, &frm_main::Command5_Click);
  connect(Command38, &QPushButton::clicked, this, &frm_main::Command38_Click);
  connect(Command39, &QPushButton::clicked, this, &frm_main::Command39_Click);
  // These four only call map hooks (see Command16_Click to Command19_Click), so a hook left empty
  // makes its button do nothing; Command19 first refuses while no sheet is open, that is while the
  // view's width or height is 0.
  connect(Command16, &QToolButton::clicked, this, &frm_main::Command16_Click);
  connect(Command17, &QToolButton::clicked, this, &frm_main::Command17_Click);
  connect(Command18, &QToolButton::clicked, this, &frm_main::Command18_Click);
  connect(Command19, &QToolButton::clicked, this, &frm_main::Command19_Click);
}

// Dereferences the three picture buttons, so it can only run once buildToolbar has made them.
void frm_main::setToolIcons() {
  Main_act[7]->setIcon(toolIcon(ToolIcon::AddPicture));
  Main_act[8]->setIcon(toolIcon(ToolIcon::EditPicture));
  Main_act[0]->setIcon(toolIcon(ToolIcon::SaveView));
}

void frm_main::buildMenus() {
  QMenuBar* bar = menuBar();
  // Adds one action with its object name; a null slot leaves it unconnected, as for
  // menu_web_henkann, which is then disabled.
  auto item = [this](QMenu* menu, const QString& name, const QString& caption, void (frm_main::*slot)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Titles and captions start in Japanese; the two language hooks added here recaption the GIS
  // items and the help menu.
  menu_file = bar->addMenu(QStringLiteral("ファイル"));
  menu_file->setObjectName(QStringLiteral("menu_file"));
  menu_settei = item(menu_file, QStringLiteral("menu_settei"), QStringLiteral("基本設定"), &frm_main::menu_settei_Click);
  menu_web_henkann = item(menu_file, QStringLiteral("menu_web_henkann"), QStringLiteral("Web地形図の取り込み"), nullptr);
  menu_web_henkann->setEnabled(false);
  menu_chikeizu_tuika = item(menu_file, QStringLiteral("menu_chikeizu_tuika"), QStringLiteral("数値地図CD追加"),
                             &frm_main::menu_chikeizu_tuika_Click);
  menu_ninni_tuika = item(menu_file, QStringLiteral("menu_ninni_tuika"), QStringLiteral("任意地形図追加"),
                          &frm_main::menu_ninni_tuika_Click);
  menu_gazou_save =
      item(menu_file, QStringLiteral("menu_gazou_save"), QStringLiteral("画像保存"), &frm_main::menu_gazou_save_Click);
  // Our own item, captioned in both languages by its language hook.
  menu_gis_export = item(menu_file, QStringLiteral("menu_gis_export"), QStringLiteral("GISデータ書き出し"),
                         &frm_main::menu_gis_export_Click);
  menu_gis_import = item(menu_file, QStringLiteral("menu_gis_import"), QStringLiteral("GISから取り込み"),
                         &frm_main::menu_gis_import_Click);
  // Any language other than exactly "Japanese" gives the English captions. The qobject_cast yields
  // null when no window of that name and type comes back, and then nothing is refreshed.
  addLanguageHook([this](const QString& language) {
    const bool japanese = language == QLatin1String("Japanese");
    menu_gis_export->setText(japanese ? QStringLiteral("GISデータ書き出し") : QStringLiteral("Export to GIS"));
    menu_gis_import->setText(japanese ? QStringLiteral("GISから取り込み") : QStringLiteral("Import from GIS"));
    // An open export or import window follows at once.
    if (auto* w = qobject_cast<gis::GisExportWindow*>(windows().window(QStringLiteral("GisExport"), false))) w->refresh();
    if (auto* w = qobject_cast<gis::GisImportWindow*>(windows().window(QStringLiteral("GisImport"), false))) w->refresh();
  });
  menu_Language = menu_file->addMenu(QStringLiteral("Language Set"));
  menu_Language->setObjectName(QStringLiteral("menu_Language"));
  menu_English = item(menu_Language, QStringLiteral("menu_English"), QStringLiteral("English"),
                      &frm_main::menu_English_Click);
  menu_Japanese = item(menu_Language, QStringLiteral("menu_Japanese"), QStringLiteral("Japanese"),
                       &frm_main::menu_Japanese_Click);
  // Checkable, so a check mark can show which language is in use; this file sets neither check.
  menu_English->setCheckable(true);
  menu_Japanese->setCheckable(true);
  menu_end = item(menu_file, QStringLiteral("menu_end"), QStringLiteral("終了"), &frm_main::menu_end_Click);

  menu_tool = bar->addMenu(QStringLiteral("ツール"));
  menu_tool->setObjectName(QStringLiteral("menu_tool"));
  menu_PDAbunkatu = item(menu_tool, QStringLiteral("menu_PDAbunkatu"), QStringLiteral("PDA用分割地形図作成"),
                         &frm_main::menu_PDAbunkatu_Click);
  menu_PDAkiridasi = item(menu_tool, QStringLiteral("menu_PDAkiridasi"), QStringLiteral("PDA用領域切り出し"),
                          &frm_main::menu_PDAkiridasi_Click);
  menu_bunkatu = item(menu_tool, QStringLiteral("menu_bunkatu"), QStringLiteral("PDA用地形図作成(任意地形図)"),
                      &frm_main::menu_bunkatu_Click);
  menu_PDA = item(menu_tool, QStringLiteral("menu_PDA"), QStringLiteral("PDAデータ読み込み"), &frm_main::menu_PDA_Click);
  menu_dc_read = item(menu_tool, QStringLiteral("menu_dc_read"), QStringLiteral("デジタルクリノメータデータ読み込み"),
                      &frm_main::menu_dc_read_Click);
  menu_bor_touroku = item(menu_tool, QStringLiteral("menu_bor_touroku"), QStringLiteral("ボーリング登録"),
                          &frm_main::menu_bor_touroku_Click);
  // Built and connected like the rest but hidden, so the menu does not offer it.
  menu_bor_touroku->setVisible(false);
  menu_stereonet = item(menu_tool, QStringLiteral("menu_stereonet"), QStringLiteral("ステレオネット"),
                        &frm_main::menu_stereonet_Click);

  menu_3D = bar->addMenu(QStringLiteral("３D設定"));
  menu_3D->setObjectName(QStringLiteral("menu_3D"));
  menu_3D_make = item(menu_3D, QStringLiteral("menu_3D_make"), QStringLiteral("3Dモデル作成"), &frm_main::menu_3D_make_Click);
  menu_souzyo = item(menu_3D, QStringLiteral("menu_souzyo"), QStringLiteral("地層層序設定"), &frm_main::menu_souzyo_Click);

  menu_keiro = bar->addMenu(QStringLiteral("経路表示選択設定"));
  menu_keiro->setObjectName(QStringLiteral("menu_keiro"));
  GPS_MNEA = item(menu_keiro, QStringLiteral("GPS_MNEA"), QStringLiteral("GPS(NMEA形式)"), &frm_main::GPS_MNEA_Click);
  mnu_Mobrix = item(menu_keiro, QStringLiteral("mnu_Mobrix"), QStringLiteral("Mobrix形式"), &frm_main::mnu_Mobrix_Click);

  // Our own menu, last as on every desktop; its captions and Qt's own texts (dialog buttons)
  // follow the language.
  menu_help = bar->addMenu(QStringLiteral("ヘルプ"));
  menu_help->setObjectName(QStringLiteral("menu_help"));
  menu_manual = item(menu_help, QStringLiteral("menu_manual"), QStringLiteral("マニュアル"), &frm_main::menu_manual_Click);
  menu_about = item(menu_help, QStringLiteral("menu_about"), QStringLiteral("Vantrel について"), &frm_main::menu_about_Click);
  // Receives the same language name as the GIS hook; besides the captions it switches a manual
  // window that is a direct child of this one, passing true for English.
  addLanguageHook([this](const QString& language) {
    const bool japanese = language == QLatin1String("Japanese");
    menu_help->setTitle(japanese ? QStringLiteral("ヘルプ") : QStringLiteral("Help"));
    menu_manual->setText(japanese ? QStringLiteral("マニュアル") : QStringLiteral("Manual"));
    menu_about->setText(japanese ? QStringLiteral("Vantrel について") : QStringLiteral("About Vantrel"));
    if (auto* manual = findChild<ManualWindow*>(QString(), Qt::FindDirectChildrenOnly)) manual->setLanguage(!japanese);
    // A false return only costs a warning in the log; the captions above are already switched, and
    // Qt's own dialog texts stay English.
    if (!useQtTranslations(japanese))
      qWarning("Qt's Japanese translation (qtbase_ja.qm, package qt6-translations-l10n) is not installed: "
               "Qt's own dialog texts stay English");
  });

  // The map's popup menu is never in the menu bar; the canvas's right click opens it.
  mnuPopup1 = new QMenu(this);
  // mnuPopup1 is parented to the main window, so it lives as long as the window; it gets no title,
  // being shown only as a popup.
  mnuPopup1->setObjectName(QStringLiteral("mnuPopup1"));
  mnu_sinki = item(mnuPopup1, QStringLiteral("mnu_sinki"), QStringLiteral("観測点新規登録"), &frm_main::mnu_sinki_Click);
  mnu_henkou = item(mnuPopup1, QStringLiteral("mnu_henkou"), QStringLiteral("観測点位置変更"), &frm_main::mnu_henkou_Click);
  mnu_del = item(mnuPopup1, QStringLiteral("mnu_del"), QStringLiteral("観測点削除"), &frm_main::mnu_del_Click);
}

// Returns the window that windows_.show gives back; when it gives none, the user is told the
// window is not in this build and null is returned, which callers such as menu_PDAkiridasi_Click
// test before arming anything.
QWidget* frm_main::showTaskWindow(const QString& name) {
  if (QWidget* w = windows_.show(name)) return w;
  prompter().message(japanese() ? QStringLiteral("この画面はまだ組み込まれていません: ") + name
                                : QStringLiteral("This window is not part of this build yet: ") + name,
                     QString(), MsgButtons::Ok, MsgIcon::Information);
  return nullptr;
}

// Only the indices wired in buildToolbar (7, 8 and 0) do anything; any other index is ignored.
void frm_main::Main_act_Click(int index) {
  switch (index) {
    case 7: showTaskWindow(QStringLiteral("frmGazouGet")); break;
    case 8: showTaskWindow(QStringLiteral("frm_hensyu")); break;
    case 0: menu_gazou_save_Click(); break;
    default: break;
  }
}

// Both pass true for English, the inverse of japanese().
void frm_main::menu_manual_Click() { showManual(this, !japanese()); }
void frm_main::menu_about_Click() { showAbout(!japanese()); }
// The names "GisExport" and "GisImport" are the ones the language hook looks up to refresh these
// windows.
void frm_main::menu_gis_export_Click() { showTaskWindow(QStringLiteral("GisExport")); }
void frm_main::menu_gis_import_Click() { showTaskWindow(QStringLiteral("GisImport")); }
void frm_main::menu_chikeizu_tuika_Click() { showTaskWindow(QStringLiteral("Map_make")); }
void frm_main::menu_ninni_tuika_Click() { showTaskWindow(QStringLiteral("frmGazouGet")); }

// Prefers this window's own Frame10 panel; only when it does not exist is a task window of that
// name asked for.
void frm_main::menu_gazou_save_Click() {
  // Saved maps belong to the survey: the panel starts in the data folder.
  if (imageSavePanel) imageSavePanel->offerFolder(userFolder());
  if (Frame10) {
    Frame10->show();
    Frame10->raise();
    return;
  }
  showTaskWindow(QStringLiteral("Frame10"));
}

void frm_main::menu_PDAbunkatu_Click() { showTaskWindow(QStringLiteral("frm_chikeizu_bunkatu")); }

// Also reached from the toolbar's PDA button through Command38_Click.
void frm_main::menu_PDAkiridasi_Click() {
  // The pick is armed only with the export window that receives it.
  if (showTaskWindow(QStringLiteral("chikeizu_sel"))) programState().range_select_mode = 1;
}

void frm_main::menu_bunkatu_Click() { showTaskWindow(QStringLiteral("frm_gazou_bunkatu")); }
void frm_main::menu_PDA_Click() { showTaskWindow(QStringLiteral("PDA_DATA")); }
void frm_main::menu_dc_read_Click() { showTaskWindow(QStringLiteral("Tiltrak_Read2")); }
void frm_main::menu_bor_touroku_Click() { showTaskWindow(QStringLiteral("BoringR")); }
void frm_main::menu_stereonet_Click() { showTaskWindow(QStringLiteral("frm_Stereonet")); }
void frm_main::menu_souzyo_Click() { showTaskWindow(QStringLiteral("frm_SouzyoSet")); }
void frm_main::GPS_MNEA_Click() { showTaskWindow(QStringLiteral("frm_keiroNMEA")); }
void frm_main::mnu_Mobrix_Click() { showTaskWindow(QStringLiteral("frm_keiro")); }

// Fills the 3D panel from SolidumPath.dat in the order writeSolidumPath stores it: drive, folder,
// model name, then the two check values and the grid text, each of the last three only while lines
// remain; then shows the panel and arms the range pick.
void frm_main::menu_3D_make_Click() {
  // The 3D panel's last values; what can be read is applied, the panel opens in any case.
  const QString path = programFile(QStringLiteral("SolidumPath.dat"));
  if (fileExists(path)) {
    if (auto r = ItemReader::open(path)) {
      // Maps 0 to unchecked, 1 to checked and 2 to partly checked, turning tristate on only for 2;
      // for example " 2 " trims to 2 and gives a tristate box, while "3" or "x" leaves the box
      // unchanged.
      auto checkValue = [](const QString& t, QCheckBox* box) {
        bool ok = false;
        const int v = t.trimmed().toInt(&ok);
        if (!ok || v < 0 || v > 2) return;  // not a check value: this one is skipped
        box->setTristate(v == 2);
        box->setCheckState(v == 0 ? Qt::Unchecked : v == 1 ? Qt::Checked : Qt::PartiallyChecked);
      };
      Drive9->setDriveText(r->next());
      Dir9->setPath(r->next());
      Text11->setText(r->next());
      if (!r->atEnd()) checkValue(r->next(), Check4);
      if (!r->atEnd()) checkValue(r->next(), Check11);
      if (!r->atEnd()) Text15->setText(r->next());
    }
  }
  // Without a folder of its own a model would be made in the folder the program was
  // started from: the list starts at the data folder.
  if (Dir9->path().isEmpty() && Dir9->setPath(userFolder())) Drive9->setDriveText(Dir9->path());
  Dir9->refresh();  // folders made since the list was filled
  Solidum3D->show();
  Solidum3D->raise();
  fitSolidum3D();
  // Arms the mouse range pick, the same flag the PDA cut sets; Command47_Click sets it back to 0.
  programState().range_select_mode = 1;
}

void frm_main::Command5_Click() { menu_3D_make_Click(); }

void frm_main::Command38_Click() { menu_PDAkiridasi_Click(); }

void frm_main::Command39_Click() {
  // The lists are read again; the sheet chosen stays chosen (the corner window works on it).
  const QString chosen = List2Text();
  fillSheetLists();
  if (!chosen.isEmpty()) {
    const auto rows = List2->findItems(chosen, Qt::MatchExactly);
    // settingList2_ stays set while the row is restored, so the selection handler from
    // buildMapArea does not reopen the sheet; List1 is moved to the same row to keep the two lists
    // parallel.
    settingList2_ = true;
    if (!rows.isEmpty()) {
      List2->setCurrentItem(rows[0]);
      rows[0]->setSelected(true);
      List1->setCurrentRow(List2->row(rows[0]));
    }
    settingList2_ = false;
  }
  showTaskWindow(QStringLiteral("frm_chikeizu_sentaku"));
}

// Each popup item forwards to its point hook and does nothing while that hook is empty.
void frm_main::mnu_sinki_Click() {
  if (pointHooks.mnu_sinki) pointHooks.mnu_sinki();
}
void frm_main::mnu_henkou_Click() {
  if (pointHooks.mnu_henkou) pointHooks.mnu_henkou();
}
void frm_main::mnu_del_Click() {
  if (pointHooks.mnu_del) pointHooks.mnu_del();
}

// The tool buttons' design tips, which are also the Japanese set's.
void frm_main::setDesignToolTips() {
  Main_act[7]->setToolTip(QStringLiteral("画像登録"));
  Main_act[8]->setToolTip(QStringLiteral("画像登録情報編集"));
  Main_act[0]->setToolTip(QStringLiteral("表示画面範囲を保存します。"));
  Command5->setToolTip(QStringLiteral("範囲を指定してＳｏｌｉｄｕｍ３Ｄモデル登録"));
  Command19->setToolTip(QStringLiteral("範囲を指定して拡大"));
  Command16->setToolTip(QStringLiteral("拡大"));
  Command17->setToolTip(QStringLiteral("縮小"));
  Command18->setToolTip(QStringLiteral("初期の大きさに戻す"));
}

}  // namespace vantrel
