#pragma once
// The main window: menus, tool buttons, the map canvas area, sheet lists and the floating
// panels (basic settings, basic frame, 3D model). The code is split by concern:
//   frm_main.cpp             construction, start-up (Form_Load), layout, shut-down
//   frm_main_language.cpp    Language_set and the two caption sets
//   frm_main_settings.cpp    the settings panels, settei.ini Save, Cancel and read
//   frm_main_activation.cpp  Form_Activate, the stratum lists, danmen.dat, zahyo_r2
//   frm_main_files.cpp       drive, folder and file lists, new and deleted point files
//   frm_main_panels.cpp      floating panels and their dragging, the 3D panel
//   frm_main_menus.cpp       menu bar, popup menu, tool buttons, task windows
//   frm_main_maps.cpp        the seams the map canvas and sheet lists plug into
//   frm_main_redraw.cpp      full and light redraws, zoom, scroll bars, image save, review,
//                            fault planes, the surface grid, Shell_file
//   frm_main_points.cpp      the point panel, the point commands, presses on the map
//   frm_main_mouse.cpp       the map's mouse modes beyond the dispatcher: section line,
//                            range pick, link opening, pointer readout, line input
//   frm_main_model3d.cpp     the 3D panel: model creation, the wait, range frame, chooser
#include "interaction/fault_planes.h"
#include "interaction/map_mouse.h"
#include "interaction/map_interaction.h"
#include "interaction/map_mouse_state.h"
#include "interaction/range_pick.h"
#include "interaction/rubber_bands.h"
#include "maps/image_save_panel.h"
#include "maps/full_redraw.h"
#include "maps/map_markers.h"
#include "maps/view_redraw.h"
#include "maps/map_sheets.h"
#include "maps/sheet_window_host.h"
#include "model3d/model_folder.h"
#include "model3d/model_wait.h"
#include "sections/surface_node_grid.h"
#include "platform/file_lists.h"
#include "platform/path_label.h"
#include "points/field_sheet.h"
#include "points/map_cut_out.h"
#include "points/panel_commands.h"
#include "points/point_drawing.h"
#include "points/point_commands.h"
#include "points/point_panel.h"
#include "shell/window_registry.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

class frm_main : public QMainWindow, public SheetHost, public SheetWindowHost, public RangePickControl {
  Q_OBJECT
 public:
  explicit frm_main(QWidget* parent = nullptr);
  // Work that waits for the window's first painting: it runs when the event loop first has
  // nothing left to do after it, so that it delays nothing the user sees first; at once when
  // that moment has passed.
  void afterFirstPainting(std::function<void()> work);
  // Work the first view does not need (the datum grid's read, the code page converters, the
  // image plugins, the heap's warming, the window's icon): it waits until the user has left
  // the program alone (no click, key, wheel or mouse move) for kFirstQuietMs after the
  // window's first painting, so that a user who goes straight to a sheet gets the map first
  // and the work runs while they look at it; at once when that moment has passed.
  void whenFirstQuiet(std::function<void()> work);
  static constexpr int kFirstQuietMs = 500;
  // The timer that waits for that moment (restarted by every input until it came), and its
  // handler, which runs the work.
  QTimer& firstQuietTimer() { return *firstQuiet_; }
  void firstQuietCame();
  ~frm_main() override;

  // ---- start-up, layout, shut-down
  void Form_Load();
  // Tells the user, once, why a TKY2JGD.par that is present could not be loaded (waits for
  // the start-up's background read). Posted by that read when it ends.
  void reportDatumGrid();
  void Form_Resize();
  // The layout for an outer window size in twips (Form_Resize uses the real size).
  void layoutForSize(int widthTwips, int heightTwips);
  void menu_end_Click();

  // ---- language
  void Language_set();
  void menu_English_Click();
  void menu_Japanese_Click();
  // Later panels (the point panel) add their own caption sets; called after the main
  // window's set with the language word.
  void addLanguageHook(std::function<void(const QString& language)> hook);
  // What every caption set ends with: the menu ticks, Language.set, the open windows and lists.
  void finishLanguageSet();
  QString area_mark_name = QStringLiteral("Area");

  // ---- basic settings
  void Command10_Click();   // Save
  void Command11_Click();   // Cancel
  void menu_settei_Click();
  // Reads settei.ini into the panels and the derived settings; false when it is missing.
  bool readSettings();
  int selected_point_file_count = 0;
  std::array<QString, 41> souzyo_lines{};  // entries 1..40
  // Reads souzyo.dat of the data folder into souzyo_lines; the count of lines read.
  int loadSouzyoLines();

  // ---- activation
  void Form_Activate();
  void fillStratumLists();
  // After the folders changed: an open sheet that the sheet list no longer holds (a sheet of
  // the survey before) is closed and the canvas emptied, as at the start.
  void closeSheetNotListed();
  void zahyo_r2();
  bool readSectionLine(const QString& path);
  QString boring_viewer_folder;
  double SectionStartX = 0, SectionStartY = 0, SectionEndX = 0, SectionEndY = 0;
  qint16 redraw_mode = 0;
  int vscroll_armed = 0, hscroll_armed = 0;
  std::array<LineControl, 150> kakomi{};

  // ---- data folder and point files
  void Drive6_Change();
  void Dir10_Change();
  void Drive4_Change();
  void Dir4_Change();
  void Drive3_Change();
  void Dir3_Change();
  void Command44_Click();  // new point file
  void Command45_Click();  // delete point files

  // ---- floating panels
  void Command24_Click();  // open kihon_waku
  void Command20_Click();  // close kihon_waku
  void Command48_Click();  // 3D panel Cancel
  // The 3D panel as tall as what it shows and moved up where needed, so that it ends above
  // the status bar on a small screen; showModelWait shows the wait frame and fits it again.
  void fitSolidum3D();
  void showModelWait();

  // ---- the 3D panel (frm_main_model3d.cpp)
  void Command47_Click();  // "3Dモデル作成"
  void Timer4_Timer();     // one look at the modeller's result
  void Command49_Click();  // stop waiting for the modeller
  void Command21_Click();  // "設定範囲表示"
  void Command2_Click();   // "地図画像のみ登録"
  void Command3_Click();   // the existing-model chooser
  void Command51_Click();  // "座標読取り実行"
  void Command52_Click();  // "閉じる"
  void Dir1_Change();
  void Drive1_Change();
  void Drive9_Change();
  // The path of the modeller: the first line of make3D.set, else make3D in the program folder.
  static QString modellerPath();
  ModelWait model_wait;            // Timer4 and the modeller's process
  QString model_target_folder;     // Dir9's path at the last model creation
  QString model_result_time;       // the result's time before the modeller ran
  ModelRange model_range;
  QStringList model_strata;
  QImage Picture7;                 // the copy of the range saved as the model's map image
  // The drag of a floating panel: button 1 alone moves its corner to the pointer.
  void panelMouseMove(QWidget* panel, int button, int shift, double xTwips, double yTwips);
  void Frame2_MouseMove(int button, int shift, double x, double y) { panelMouseMove(Frame2, button, shift, x, y); }
  void kihon_waku_MouseMove(int button, int shift, double x, double y) {
    panelMouseMove(kihon_waku, button, shift, x, y);
  }
  void Frame3_MouseMove(int button, int shift, double x, double y) { panelMouseMove(Frame3, button, shift, x, y); }
  void Solidum3D_MouseMove(int button, int shift, double x, double y) {
    panelMouseMove(Solidum3D, button, shift, x, y);
  }
  // Makes any frame of the window draggable the same way (the point and link panels use it).
  void makeDraggable(QWidget* panel);

  // ---- menus and tool buttons
  void Main_act_Click(int index);
  void menu_chikeizu_tuika_Click();
  void menu_ninni_tuika_Click();
  void menu_gazou_save_Click();
  void menu_gis_export_Click();
  void menu_gis_import_Click();
  void menu_PDAbunkatu_Click();
  void menu_PDAkiridasi_Click();
  void menu_bunkatu_Click();
  void menu_PDA_Click();
  void menu_dc_read_Click();
  void menu_stereonet_Click();
  void menu_bor_touroku_Click();
  void menu_3D_make_Click();
  void menu_souzyo_Click();
  // Our own Help menu: the manual and the About box.
  void menu_manual_Click();
  void menu_about_Click();
  void GPS_MNEA_Click();
  void mnu_Mobrix_Click();
  void Command5_Click();
  void Command38_Click();
  void Command39_Click();
  void mnu_sinki_Click();
  void mnu_henkou_Click();
  void mnu_del_Click();
  WindowRegistry& windows() { return windows_; }

  // ---- seams of the map canvas and the sheet lists (frm_main_maps.cpp)
  struct MapHooks {
    std::function<void()> zumei_read;          // reload the sheet catalogue
    std::function<void()> fill_sheet_lists;    // the sheet-list fill
    std::function<void()> List2_Click;         // open the sheet selected in List2
    std::function<void()> redraw_light;        // 画面再表示
    std::function<void()> capture_initial_scale;  // initial_scale := view_scale
    std::function<void()> label_size_from_scale;  // label_size := 2 when view_scale is 2
    std::function<void()> zoom_rectangle, zoom_in, zoom_out, zoom_reset;  // Command19, 16, 17, 18
  } mapHooks;
  struct PointHooks {
    std::function<void()> mnu_sinki, mnu_henkou, mnu_del;
  } pointHooks;
  void zumei_read();
  void fillSheetLists();
  // Points the template choice at the field input sheet shipped with the program while no
  // template is chosen.
  void offerFieldSheetTemplate();
  // After a language switch: the sheet lists again with the catalogue names of the new
  // language, the open sheet's row kept.
  void relistSheetsInLanguage();
  void redrawLight();  // 画面再表示
  // Sets List2's text: selects the row of that text (opening its sheet) when there is one.
  void setList2Text(const QString& name);
  // The selected text of List2, "" while no sheet is open.
  QString List2Text() const;
  void Command16_Click();
  void Command17_Click();
  void Command18_Click();
  void Command19_Click();
  // Opens the sheet selected in List2.
  void List2_Click();
  // The sheet images, their grid and outline (Grid_out) on Picture1.
  void Grid_out();
  // The open sheet: view, catalogue, corners, neighbours and image holders.
  MapSheets map_sheets;
  MapView& map_view = map_sheets.map_view;

  // ---- SheetHost: what the sheet opening and repaint use of this window
  MapCanvas& canvas() override { return *Picture1; }
  QListWidget& sheetFileList() override { return *List1; }
  QListWidget& sheetNameList() override { return *List2; }
  QString mapFolder() const override;
  // The data folder: Dir4's, or the stored one of settei.ini while that is missing.
  QString dataFolder() const;
  CatalogueChoice catalogueChoice() const override;
  bool sheetGridShown() const override;
  QString labelSizeText() const override;
  void resetScrollBars() override;
  void setDataPathCaption(const QString& text) override;
  void redrawSheetChooser() override;
  void hideSectionView() override;
  // The redraw after a sheet is opened: the canvas cleared and the sheets painted.
  void fullRedraw() override;
  // ---- SheetWindowHost: what the sheet registration, editing and chooser windows use
  QString chosenSheetName() const override { return List2Text(); }
  void chooseSheetByName(const QString& name) override { setList2Text(name); }
  void sheetRenamed(const QString& oldName, const QString& newName) override;
  const ZumeiTable& sheetCatalogue() const override { return map_sheets.zumei_table; }

  // ---- controls: main window
  QWidget* central = nullptr;
  std::array<QToolButton*, 9> Main_act{};  // only 0, 7 and 8 exist
  QToolButton* Command5 = nullptr;
  QPushButton* Command38 = nullptr;
  QToolButton* Command19 = nullptr;
  QToolButton* Command16 = nullptr;
  QToolButton* Command17 = nullptr;
  QToolButton* Command18 = nullptr;
  QPushButton* Command39 = nullptr;
  QCheckBox* Check8 = nullptr;
  QCheckBox* Check5 = nullptr;
  QCheckBox* Check2 = nullptr;
  QCheckBox* Check3 = nullptr;
  QCheckBox* Check6 = nullptr;
  QComboBox* Combo8 = nullptr;
  std::array<QLabel*, 2> Label1{};
  PathLabel* Label11 = nullptr;  // the data folder
  QLabel* Label4 = nullptr;
  MapCanvas* Picture1 = nullptr;  // the map canvas
  QLineEdit* Text1 = nullptr;     // the size of the texts drawn on the map
  QLabel* data_path = nullptr;    // the name of the open sheet, next to "地図名"
  QLabel* Label15 = nullptr;      // the declination of the last attitude mark drawn
  QListWidget* List1 = nullptr;
  QListWidget* List2 = nullptr;
  QScrollBar* VScroll1 = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QWidget* Frame10 = nullptr;  // the image-save panel, built with the map canvas
  ImageSavePanel* imageSavePanel = nullptr;  // the same panel
  QLabel* koukenmei = nullptr;  // 孔件名: the borehole name over the map, hidden by review

  // ---- redraws, view and grids (frm_main_redraw.cpp)
  // Gamen_out: the full redraw; the argument is not used.
  void Gamen_out(QString& unused);
  void Gamen_out();
  // The repaint after new clinometer points: one zoom step in, zoom_factor kept.
  void review();
  // Opens a point's link as a document; a failure is shown in the point panel's Label3.
  void Shell_file(const QString& path);
  void HScroll1_Change();
  void VScroll1_Change();
  void HScroll1_GotFocus() { hscroll_armed = 1; }
  void HScroll1_LostFocus() { hscroll_armed = 0; }
  void VScroll1_GotFocus() { vscroll_armed = 1; }
  void VScroll1_LostFocus() { vscroll_armed = 0; }
  double hscroll_last = 0, vscroll_last = 0;
  MapMarkers markers;  // section lines and marks, Shape2, Shape8
  MapMouseState map_mouse;
  FaultPlanes fault_planes;
  // The node grids of the stratum surfaces (allocated at the first use).
  SurfaceNodeGrid& surfaceGrid();
  // The point drawing and the reference layers plug in here; an empty hook does nothing.
  struct RedrawHooks {
    std::function<void(const QStringList& files, const QList<int>& kinds)> chisoumen_read4;
    std::function<void(DeviceContext& dc)> chiten_out;
    std::function<void()> kiritori_out;
  } redrawHooks;
  // Told of every attitude mark the point layer draws (empty: nobody listens).
  std::function<void(const DrawnAttitude&)> attitudeDrawn;

  // ---- the point panel and the presses on the map (frm_main_points.cpp)
  PointPanel* Frame22 = nullptr;      // the point panel
  PointLinkPanel* Frame16 = nullptr;  // the point-link panel
  // The panel's stratum and target-type lists, which the activation fills.
  QComboBox* Combo6 = nullptr;
  QComboBox* Combo7 = nullptr;
  CanvasShape kakudai;  // the zoom and range rectangle
  std::unique_ptr<MapMouse> mapMouse;
  std::unique_ptr<PointCommands> pointCommands;
  std::unique_ptr<PanelCommands> panelCommands;  // the panel's other buttons
  std::unique_ptr<MapCutOut> cutOut;             // the map cut out around the point
  float frame_left = 0, frame_top = 0;           // the last frame placed on the map (twips)
  std::unique_ptr<FieldSheet> fieldSheet;        // "入力シート登録"
  void Picture1_MouseDown(int button, int shift, double x, double y);
  void Picture1_MouseUp(int button, int shift, double x, double y);
  void Command9_Click();   // the panel's Save
  void Command40_Click();  // "他の地層面に追加"
  void Command7_Click();   // "Shapeファイル作成": tmp.tmp and frm_Shape
  void Command15_Click();  // "テキスト・写真登録": frm_sel_picture for the point

  // ---- the map's mouse modes beyond the dispatcher (frm_main_mouse.cpp)
  void Picture1_MouseMove(int button, int shift, double x, double y);
  void Command25_Click();  // the section-line button: two left clicks draw A-A'
  QToolButton* Command25 = nullptr;
  LineControl danmen_sen;  // the rubber line of the section
  std::array<QLabel*, 11> StatusPanel{};  // StatusBar1's panels 1..10
  // The 3D panel's corner boxes (0 upper-left latitude, 1 upper-left longitude,
  // 2 lower-right latitude, 3 lower-right longitude).
  std::array<QLineEdit*, 4> G_do{}, G_fun{}, G_byo{};
  std::unique_ptr<MapInteraction> mapInteraction;
  // RangePickControl
  void restartRangePick() override;
  const RangePickResult& rangePick() const override;

  // ---- controls: basic-settings panel Frame2
  QGroupBox* Frame2 = nullptr;
  QPushButton* Command24 = nullptr;
  QGroupBox* Frame17 = nullptr;
  FileList* File11 = nullptr;
  QLineEdit* Text4 = nullptr;
  QPushButton* Command44 = nullptr;
  QPushButton* Command45 = nullptr;
  QLabel* Label30 = nullptr;
  QGroupBox* Frame15 = nullptr;
  QRadioButton* Option7 = nullptr;
  QRadioButton* Option6 = nullptr;
  QGroupBox* Frame8 = nullptr;
  DriveList* Drive6 = nullptr;
  FolderList* Dir10 = nullptr;
  std::array<QRadioButton*, 2> Option5{};
  QGroupBox* Frame7 = nullptr;
  std::array<QRadioButton*, 3> Option4{};
  QGroupBox* Frame3 = nullptr;
  QComboBox* Combo4 = nullptr;
  QComboBox* Combo5 = nullptr;
  QPushButton* Command11 = nullptr;
  QPushButton* Command10 = nullptr;
  QGroupBox* Frame13 = nullptr;
  DriveList* Drive4 = nullptr;
  FolderList* Dir4 = nullptr;
  QGroupBox* Frame9 = nullptr;
  QRadioButton* Option8 = nullptr;
  QRadioButton* Option9 = nullptr;

  // ---- controls: basic-frame panel kihon_waku
  QGroupBox* kihon_waku = nullptr;
  QGroupBox* Frame18 = nullptr;
  QLineEdit* Text5 = nullptr;
  QLineEdit* Text6 = nullptr;
  QLineEdit* Text7 = nullptr;
  QLineEdit* Text8 = nullptr;
  QLineEdit* Text9 = nullptr;
  QLineEdit* Text10 = nullptr;
  QGroupBox* Frame14 = nullptr;
  std::array<QLineEdit*, 5> Text3{};
  QGroupBox* Frame12 = nullptr;
  DriveList* Drive3 = nullptr;
  FolderList* Dir3 = nullptr;
  FileList* File4 = nullptr;
  QPushButton* Command20 = nullptr;

  // ---- controls: 3D panel Solidum3D
  QGroupBox* Solidum3D = nullptr;
  QGroupBox* Frame1 = nullptr;
  DriveList* Drive9 = nullptr;
  FolderList* Dir9 = nullptr;
  QLineEdit* Text11 = nullptr;
  QCheckBox* Check4 = nullptr;
  QCheckBox* Check11 = nullptr;
  QLineEdit* Text15 = nullptr;
  QLabel* Label32 = nullptr;
  QLabel* Label33 = nullptr;
  std::array<QLabel*, 4> Label12{};
  QLabel* Label31 = nullptr;
  QLabel* Label35 = nullptr;
  QLabel* Label26 = nullptr;
  QLabel* Label25 = nullptr;
  QPushButton* Command47 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command48 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command21 = nullptr;
  QGroupBox* Frame11 = nullptr;      // the wait's notice
  QLabel* Label14 = nullptr;
  QLabel* Label16 = nullptr;         // seconds waited
  QPushButton* Command49 = nullptr;  // stop waiting
  DriveList* Drive1 = nullptr;       // the chooser (in Frame1)
  FolderList* Dir1 = nullptr;
  QPushButton* Command51 = nullptr;
  QPushButton* Command52 = nullptr;

  // ---- menus
  QMenu* menu_file = nullptr;
  QAction* menu_settei = nullptr;
  QAction* menu_web_henkann = nullptr;
  QAction* menu_chikeizu_tuika = nullptr;
  QAction* menu_ninni_tuika = nullptr;
  QAction* menu_gazou_save = nullptr;
  QAction* menu_gis_export = nullptr;  // our own: the survey for a GIS
  QAction* menu_gis_import = nullptr;  // our own: a GeoPackage edited in the field, back
  QMenu* menu_Language = nullptr;
  QAction* menu_English = nullptr;
  QAction* menu_Japanese = nullptr;
  QAction* menu_end = nullptr;
  QMenu* menu_tool = nullptr;
  QAction* menu_PDAbunkatu = nullptr;
  QAction* menu_PDAkiridasi = nullptr;
  QAction* menu_bunkatu = nullptr;
  QAction* menu_PDA = nullptr;
  QAction* menu_dc_read = nullptr;
  QAction* menu_stereonet = nullptr;  // our own stereonet window
  QAction* menu_bor_touroku = nullptr;  // hidden in the design: nothing shows it
  QMenu* menu_3D = nullptr;
  QAction* menu_3D_make = nullptr;
  QAction* menu_souzyo = nullptr;
  QMenu* menu_keiro = nullptr;
  QMenu* menu_help = nullptr;  // our own
  QAction* menu_manual = nullptr;
  QAction* menu_about = nullptr;
  QAction* GPS_MNEA = nullptr;
  QAction* mnu_Mobrix = nullptr;
  QMenu* mnuPopup1 = nullptr;
  QAction* mnu_sinki = nullptr;
  QAction* mnu_henkou = nullptr;
  QAction* mnu_del = nullptr;

 signals:
  // An activation of the window has been handled: Form_Activate and any message or panel
  // it showed are done (a window opened at the start comes to the front after it).
  void activationHandled();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void watchOwnWindows();
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // Asks what must be asked before the program ends; false keeps it running.
  bool mayEnd();
  bool ending_ = false;

 private:
  void buildRedraw();
  std::unique_ptr<SurfaceNodeGrid> surfaceGrid_;
  std::unique_ptr<CanvasOverlay> markerOverlay_;
  std::unique_ptr<FullRedrawSteps> redrawSteps_;
  std::unique_ptr<ViewHost> viewHost_;
  QString lastGridError_;
  void buildMainArea();
  void buildMapArea();
  void buildToolbar();
  void setToolIcons();
  void buildSettingsPanel();
  void buildKihonWaku();
  void buildSolidum3D();
  void wireModel3d();
  // Places Shape8 from the corner boxes; returns the frame (twips).
  CanvasShape placeRangeFrame();
  // Copies the frame's part of the map picture into Picture7.
  // False, after a message, when the frame's picture would pass its bound (nothing made).
  bool copyRange(const CanvasShape& frame);
  void readModelFolder(const QString& folder);
  void modelWaitEnded(WaitTick how);
  // Command47_Click in its three jobs: every check of the panel's values (a message and
  // nullopt when one fails), SolidumPath.dat, then the model folder and the modeller.
  struct ModelInput {
    QString name;
    ModelRange range;
    QString dem;
    QString modeller;
    CanvasShape frame;
  };
  std::optional<ModelInput> checkModelInput();
  void writeSolidumPath(const QString& name);
  void startModel(const ModelInput& in);
  // Names the modellers that still run for other models: they go on, their results land in
  // their own folders.
  void tellModellersGoingOn();
  void buildPointPanel();
  void wirePoints();
  void wireMapInteraction();
  std::unique_ptr<MapInteractionHost> interactionHost_;
  std::unique_ptr<CanvasOverlay> rubberLineOverlay_;
  std::unique_ptr<PointHost> pointHost_;
  std::unique_ptr<CanvasOverlay> kakudaiOverlay_;
  void buildMenus();
  void applyJapaneseSet();
  void setDesignToolTips();
  void applyEnglishSet();
  void loadDatumTables();
  bool datumGridReported_ = false;
  // The title names the datum once the settings are read; a language switch keeps it so.
  bool datumTitle_ = false;
  void setDatumTitle();
  bool firstPaintingBegun_ = false;
  std::vector<std::function<void()>> afterFirstPainting_;
  bool firstPaintingDone_ = false;
  void runAfterFirstPainting();
  std::vector<std::function<void()>> whenFirstQuiet_;
  QTimer* firstQuiet_ = nullptr;
  QObject* inputWatch_ = nullptr;  // restarts firstQuiet_ at each input until it came
  bool firstQuietDone_ = false;
  // A caption on a panel hidden at the start, fitted to its box (fitCaption): before the
  // window's first painting or activation it waits for its panel's first showing, so that
  // the smaller fonts it tries are not loaded before the user sees the window; afterwards it
  // is fitted at once. fitPanelCaptionsNow() fits those waiting and ends the waiting.
  void fitPanelCaption(QWidget* control);
  void fitPanelCaptionsNow();
  bool panelCaptionsFitAtOnce_ = false;
  // Shows a task window of the registry by name; tells the user when it is not built in.
  QWidget* showTaskWindow(const QString& name);
  bool japanese() const;

  WindowRegistry windows_;
  std::vector<std::function<void(const QString&)>> languageHooks_;
  // What the last language set changed, undone before the next set: a switch shows what
  // a start in the language shows.
  struct CaptionUndo;
  std::shared_ptr<CaptionUndo> captionUndo_;
  bool inActivate_ = false;
  bool returningFromDialog_ = false;
  bool leftProgram_ = false;  // deactivated towards another application
  bool settingList2_ = false;  // setList2Text opens the sheet itself
  bool declinationTold_ = false;  // the missing declination model was reported
  // Folders of settei.ini (lines 3 and 25) that were not there when it was read.
  QString missingDataFolder_, missingMapFolder_, toldMissing_;
  QString toldPointTwins_;  // the point-file twins last named to the user
  void tellMissingFolders();
  // settei.ini that is there but cannot be read: said once; true when it was so.
  bool tellUnreadableSettings();
  // settei.ini that a save could not replace: said once.
  void tellUnsavableSettings();
  QString toldSettings_;  // the last settings fault said
  // The remembered sheet opened again, or said once when it is not listed (kept meanwhile).
  void reopenRememberedSheet();
  QString unopenedSheet_, toldUnopenedSheet_;
  // Names once the point files whose names differ only in case from one named in line 18.
  void tellPointFileTwins(const QStringList& twins, const QStringList& used);
};

}  // namespace vantrel
