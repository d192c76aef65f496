// The user's manual as a new user reads it (docs/manual/en.md and ja.md of the source tree).
// Every caption it names in bold is a caption of a window of the program in that language,
// and the first day it describes (the basic settings, a sheet registered and opened, a point
// and its memo) is done by the manual's words alone: each button, menu item, tab or frame is
// found on the screen by the caption the manual gives it, from a fresh program folder, in
// both languages. What the manual names on the point panel in the other language is listed
// in its section on languages.
#include "day.h"

#include "platform/opener.h"
#include "points/photo_window.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QUrl>

using namespace vantrel;
using namespace vantrel::journey;

namespace {

QString manualSource(bool english) {
  QFile f(QStringLiteral(VANTREL_SOURCE_DIR "/docs/manual/") + (english ? "en.md" : "ja.md"));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The manual's text outside its code blocks.
QString manualProse(bool english) {
  QStringList kept;
  bool fenced = false;
  for (const QString& line : manualSource(english).split(QLatin1Char('\n'))) {
    if (line.trimmed().startsWith(QLatin1String("```"))) fenced = !fenced;
    else if (!fenced && !line.startsWith(QLatin1String("    "))) kept << line;
  }
  return kept.join(QLatin1Char('\n'));
}

// What the manual sets in bold, menu paths ("file > End") taken apart.
QStringList boldCaptions(bool english) {
  QStringList out;
  static const QRegularExpression bold(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
  for (auto it = bold.globalMatch(manualProse(english)); it.hasNext();)
    for (const QString& part : it.next().captured(1).simplified().split(QStringLiteral(" > "))) out << part;
  out.removeDuplicates();
  return out;
}

// Bold words of the manuals that are not captions of a window of ours: the desktop menu's
// entry, the headings of lists and steps, messages quoted, what the steps stress, and the
// captions of QField's forms on the phone.
const QStringList kEnglishNotCaptions{"Vantrel", "Move the map", "Zoom", "Quit Vantrel first if it is running", "Out.",
                                      "In the field.", "Back.", "Word", "\"There is not Tiltrak.\"",
                                      "Vantrel says it is already running.", "A message names a line of a file.",
                                      "Exporting again.", "whole"};
const QStringList kJapaneseNotCaptions{QStringLiteral("Vantrel"),
                                       QString::fromUtf8("地図を動かす"),
                                       QString::fromUtf8("拡大・縮小"),
                                       QString::fromUtf8("Vantrel が動いていたら先に終了し"),
                                       QString::fromUtf8("持ち出し。"),
                                       QString::fromUtf8("野外で。"),
                                       QString::fromUtf8("戻す。"),
                                       QString::fromUtf8("文字"),
                                       QStringLiteral("\"There is not Tiltrak.\""),
                                       QString::fromUtf8("「既に起動しています」と出る。"),
                                       QString::fromUtf8("メッセージにファイルの行が出る。"),
                                       QString::fromUtf8("もう一度書き出すとき。"),
                                       QString::fromUtf8("丸ごと")};

// The Japanese manual's way to the Japanese captions, which the program shows in English
// until it is taken.
const QStringList kJapaneseNamedInEnglish{"file", "Language Set", "Japanese"};
// Captions the program writes when the user opens a point from the map (the height box's,
// in either language); the walks below find them on the opened panel.
const QStringList kCaptionsOfAnOpenedPoint{"H(m)"};

QString shownCaption(QString text) {
  text.remove(QLatin1Char('&'));
  return text.trimmed();
}

// The captions of a window and everything in it: titles, buttons, labels, frames, tabs,
// list entries, menus and their items. `shownOnly` leaves out what is hidden in `top` (a
// control the language set hides), not what is hidden with it.
void addCaptions(QWidget* top, QStringList& out, bool shownOnly = false) {
  auto add = [&out](const QString& t) {
    if (const QString s = shownCaption(t); !s.isEmpty()) out << s;
  };
  QList<QWidget*> all = top->findChildren<QWidget*>();
  all.prepend(top);
  for (QWidget* w : all) {
    if (shownOnly && !w->isVisibleTo(top) && w != top) continue;
    if (w->isWindow()) add(w->windowTitle());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) add(l->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title());
    if (auto* m = qobject_cast<QMenu*>(w)) add(m->title());
    if (auto* t = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
  }
  if (shownOnly) return;
  for (QAction* a : top->findChildren<QAction*>()) add(a->text());
}

// Japanese characters: kana, kanji, their punctuation and full-width forms.
bool holdsJapanese(const QString& text) {
  static const QRegularExpression japanese(QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
  return japanese.match(text).hasMatch();
}

// The manual's section on languages.
QString languagesSection(bool english) {
  const QString text = manualProse(english);
  const QString heading = english ? QStringLiteral("## Languages") : QString::fromUtf8("## 表示の言語");
  const qsizetype from = text.indexOf(heading);
  if (from < 0) return {};
  const qsizetype to = text.indexOf(QStringLiteral("\n## "), from + heading.size());
  return text.mid(from, to < 0 ? -1 : to - from);
}

// The words of the first day in one language, as its manual gives them.
struct ManualDay {
  bool english;
  QString pleaseSetUp, fileWhere, completed;
  QString folderFrame, folderButton, fileFrame, newFile, save;
  QStringList addSheetMenu;
  QString mapFileFrame, chooseFolder, execution;
  QString newPosition, positionTab, change, memoAndPhotos, memo;
  QStringList positionBoxes;  // the longitude, latitude and height boxes' captions
};

const ManualDay kEnglishDay{true,
                            "Please Do [BasicSetting]",
                            "Position File make in [chisou_men] Folder",
                            "It completed it.",
                            "Topography Folder Select",
                            "...",
                            "Point Registration File Set",
                            "New File Make",
                            "Save",
                            {"file", "Arbitrariness MAP Addition"},
                            "Map File Select",
                            "Choose a folder...",
                            "Execution",
                            "NewPosition",
                            "Position",
                            "Change",
                            "Memo and photos...",
                            "Memo",
                            {"X(m)", "Y(m)", "H(m)"}};

const ManualDay kJapaneseDay{false,
                             "Please Do [BasicSetting]",
                             QString::fromUtf8("地点登録ファイルは,[地形図フォルダ」内の[chisou_men]の中に作成されます。"),
                             "It completed it.",
                             QString::fromUtf8("地形図フォルダの選択"),
                             "...",
                             QString::fromUtf8("地点登録ファイル設定"),
                             QString::fromUtf8("新規ファイル作成"),
                             QString::fromUtf8("保存"),
                             {QString::fromUtf8("ファイル"), QString::fromUtf8("任意地形図追加")},
                             QString::fromUtf8("地形図ファイル選択"),
                             QString::fromUtf8("フォルダ選択..."),
                             QString::fromUtf8("登録実行"),
                             QString::fromUtf8("観測点新規登録"),
                             "Position",
                             QString::fromUtf8("観測点位置変更"),
                             QString::fromUtf8("メモ・写真..."),
                             QString::fromUtf8("メモ入力"),
                             {"X(m)", "Y(m)", "H(m)"}};

class ManualJourney : public Day {
 protected:
  QStringList named_;  // the manual's bold captions of the language walked

  // The one shown control of kind W that `caption` names in `within` (or in the windows
  // shown): a button, a frame, a label or a tab bar holding that tab. The manual must name it in bold.
  template <typename W>
  W* captioned(const QString& caption, QWidget* within = nullptr) {
    if (!named_.contains(caption)) stepFailed(QStringLiteral("the manual does not name \"%1\"").arg(caption));
    QList<W*> found;
    QList<QWidget*> roots;
    if (within) roots << within;
    else
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup) roots << w;
    for (QWidget* root : roots) {
      for (W* w : root->findChildren<W*>()) {
        if (!w->isVisible()) continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        else if (auto* t = qobject_cast<QTabBar*>(w))
          for (int i = 0; i < t->count(); ++i)
            if (shownCaption(t->tabText(i)) == caption) text = caption;
        if (shownCaption(text) == caption) found << w;
      }
    }
    if (found.size() != 1) stepFailed(QStringLiteral("\"%1\" is shown %2 times").arg(caption).arg(found.size()));
    return found.first();
  }
  template <typename W>
  W* onlyChild(QWidget* frame) {
    const QList<W*> all = frame->findChildren<W*>();
    QList<W*> shown;
    for (W* w : all)
      if (w->isVisible()) shown << w;
    if (shown.size() != 1) stepFailed(QStringLiteral("%1 holds %2 such controls").arg(frame->objectName()).arg(shown.size()));
    return shown.first();
  }
  // A menu of the menu bar and its items, by their captions.
  void chooseMenuNamed(const QStringList& path) {
    QList<QMenu*> menus;
    QMenu* menu = nullptr;
    for (QAction* a : main->menuBar()->actions())
      if (shownCaption(a->text()) == path.first()) menu = a->menu();
    for (int i = 1; menu && i < path.size(); ++i) {
      if (!named_.contains(path[i])) stepFailed(QStringLiteral("the manual does not name \"%1\"").arg(path[i]));
      menus << menu;
      QAction* item = nullptr;
      for (QAction* a : menu->actions())
        if (a->isVisible() && shownCaption(a->text()) == path[i]) item = a;
      if (!item) stepFailed(QStringLiteral("no \"%1\" in the menu \"%2\"").arg(path[i], menu->title()));
      if (item->menu()) {
        menu = item->menu();
        continue;
      }
      chooseMenu(menus, item);
      return;
    }
    stepFailed(QStringLiteral("no menu \"%1\"").arg(path.join(QStringLiteral(" > "))));
  }
  QAction* popupItem(const QString& caption) {
    if (!named_.contains(caption)) stepFailed(QStringLiteral("the manual does not name \"%1\"").arg(caption));
    for (QAction* a : main->mnuPopup1->actions())
      if (a->isVisible() && shownCaption(a->text()) == caption) return a;
    stepFailed(QStringLiteral("no \"%1\" in the map's popup").arg(caption));
  }

  void walkTheFirstDay(const ManualDay& d);
};

TEST_F(ManualJourney, EveryCaptionTheManualNamesIsOnAWindowInItsLanguage) {
  QStringList englishCaptions;
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "en.md" : "ja.md");
    const QStringList bold = boldCaptions(english);
    ASSERT_GE(bold.size(), 60) << "the manual was not read";
    firstStart(english ? englishWords() : japaneseWords());
    // Every window the menus and buttons open, made as they open it.
    for (const QString& name : main->windows().names()) main->windows().window(name, true);
    QStringList captions;
    for (QWidget* w : QApplication::topLevelWidgets()) addCaptions(w, captions);
    captions << kCaptionsOfAnOpenedPoint;
    if (english) englishCaptions = captions;
    const QStringList notCaptions = english ? kEnglishNotCaptions : kJapaneseNotCaptions;
    for (const QString& b : bold) {
      if (notCaptions.contains(b)) continue;
      const bool inEnglish = !english && kJapaneseNamedInEnglish.contains(b);
      EXPECT_TRUE((inEnglish ? englishCaptions : captions).contains(b))
          << "the manual names \"" << b.toStdString() << "\", which no window shows in its language";
    }
    for (const QString& n : kJapaneseNamedInEnglish) EXPECT_TRUE(english || bold.contains(n)) << n.toStdString();
    for (const QString& n : notCaptions) EXPECT_TRUE(bold.contains(n)) << "not in the manual any more: " << n.toStdString();
    endProgram();
    QFile::remove(program("Language.set"));
  }
}

// The point panel and the status bar keep some captions of the other language, as designed:
// each is named in the manual's section on languages.
TEST_F(ManualJourney, TheLanguagesSectionNamesEveryCaptionOfTheOtherLanguage) {
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "en.md" : "ja.md");
    const QString section = languagesSection(english);
    ASSERT_FALSE(section.isEmpty()) << "no section on languages";
    frm_main& m = firstStart(english ? englishWords() : japaneseWords());
    QStringList captions;
    addCaptions(m.Frame22->Frame6, captions, true);
    addCaptions(m.StatusBar1, captions, true);
    captions.removeDuplicates();
    for (const QString& c : captions) {
      // Numbers, units and symbols are of no language.
      static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
      const bool otherLanguage = english ? holdsJapanese(c) : !holdsJapanese(c) && (word.match(c).hasMatch() || c.size() == 1);
      if (!otherLanguage) continue;
      EXPECT_TRUE(section.contains(c)) << "the point panel or the status bar shows \"" << c.toStdString() << "\"";
    }
    endProgram();
    QFile::remove(program("Language.set"));
  }
}

void ManualJourney::walkTheFirstDay(const ManualDay& d) {
  named_ = boldCaptions(d.english);
  const QString prose = manualProse(d.english);
  // Starting: the first start is in English and asks for the basic settings, as the manual says.
  frm_main& m = firstStart(englishWords());
  EXPECT_TRUE(prose.contains("\"" + d.pleaseSetUp + "\"")) << "the manual does not quote the first start's request";
  if (!d.english) {
    chooseMenuNamed({"file", "Language Set", "Japanese"});
    EXPECT_TRUE(m.Frame2->isVisible()) << "the basic settings closed at the language switch";
  }

  // The basic settings.
  QWidget* folderFrame = captioned<QGroupBox>(d.folderFrame);
  answerFolder(data());
  click(captioned<QAbstractButton>(d.folderButton, folderFrame));
  QWidget* fileFrame = captioned<QGroupBox>(d.fileFrame);
  typeInto(onlyChild<QLineEdit>(fileFrame), "kitayama");
  click(captioned<QAbstractButton>(d.newFile, fileFrame));
  EXPECT_EQ(newMessages(), QStringList{d.fileWhere});
  chooseRow(onlyChild<QListWidget>(fileFrame), "kitayama.csv");
  click(captioned<QAbstractButton>(d.save, m.Frame2));
  EXPECT_FALSE(m.Frame2->isVisible()) << "the basic settings stayed open";
  EXPECT_EQ(newMessages(), QStringList{});

  // Registering a sheet: a scan of 240 x 160 pixels, its corners typed.
  const QString scans = program("scans");
  QDir().mkpath(scans);
  QImage scan(240, 160, QImage::Format_RGB32);
  scan.fill(qRgb(200, 230, 200));
  ASSERT_TRUE(scan.save(scans + "/kitayama.bmp", "BMP"));
  chooseMenuNamed(d.addSheetMenu);
  auto* g = taskWindow<frmGazouGet>("frmGazouGet");
  if (!g || !g->isVisible()) stepFailed(QStringLiteral("the registration window did not open"));
  QWidget* mapFileFrame = captioned<QGroupBox>(d.mapFileFrame, g);
  answerFolder(scans);
  click(captioned<QAbstractButton>(d.chooseFolder, mapFileFrame));
  chooseRow(g->File1, "kitayama.bmp");
  const Corner corners[] = {{"E", "139", "45", "0"}, {"N", "35", "40", "0"}, {"E", "139", "46", "0"}, {"N", "35", "39", "20"}};
  for (size_t i = 0; i < 4; ++i) {
    typeInto(g->KIGO[i], QString::fromLatin1(corners[i].letter));
    typeInto(g->DO_IN[i], QString::fromLatin1(corners[i].deg));
    typeInto(g->FUN_IN[i], QString::fromLatin1(corners[i].min));
    typeInto(g->BYO_IN[i], QString::fromLatin1(corners[i].sec));
  }
  answerFolder(data());
  click(g->Drive2);
  click(captioned<QAbstractButton>(d.execution, g));
  EXPECT_EQ(newMessages(), QStringList{d.completed});
  closeByTitleBar(g);

  // Opening the sheet: its name in the sheet list.
  chooseRow(m.List2, "kitayama");
  EXPECT_EQ(programState().current_sheet, QStringLiteral("kitayama"));

  // A new point, on the Position page.
  const QPoint at = canvasPixel(13975500, 3566000);
  click(m.Picture1, Qt::RightButton, at);
  choosePopupItem(m.mnuPopup1, popupItem(d.newPosition));
  PointPanel& panel = *m.Frame22;
  if (!panel.isVisible()) stepFailed(QStringLiteral("the point panel did not open"));
  chooseTab(captioned<QTabBar>(d.positionTab, &panel), 0);
  for (const QString& box : d.positionBoxes) captioned<QLabel>(box, &panel);
  typeInto(panel.Text14[5], "N30E");
  typeInto(panel.Text14[6], "45E");
  click(captioned<QAbstractButton>(d.save, &panel));
  EXPECT_EQ(newMessages(), QStringList{});
  EXPECT_EQ(cp932Lines(pointFile("kitayama.csv")).size(), 1) << "the point was not written";

  // Its memo: the point opened again, the memo and photo window, its memo button.
  QList<QUrl> opened;
  setDocumentOpenHook([&](const QUrl& u) {
    opened << u;
    return true;
  });
  click(m.Picture1, Qt::RightButton, at);
  choosePopupItem(m.mnuPopup1, popupItem(d.change));
  if (!panel.isVisible()) stepFailed(QStringLiteral("the point did not open"));
  click(captioned<QAbstractButton>(d.memoAndPhotos, &panel));
  auto* photos = taskWindow<frm_sel_picture>("frm_sel_picture");
  if (!photos || !photos->isVisible()) stepFailed(QStringLiteral("the memo and photo window did not open"));
  click(captioned<QAbstractButton>(d.memo, photos));
  setDocumentOpenHook(nullptr);
  ASSERT_EQ(opened.size(), 1) << "the memo did not open";
  EXPECT_TRUE(opened[0].toLocalFile().endsWith("/image/" + panel.Text14[7]->text() + ".txt")) << opened[0].toString().toStdString();
  EXPECT_EQ(newMessages(), QStringList{});
}

TEST_F(ManualJourney, TheFirstDayIsDoneAsTheEnglishManualSays) { walkTheFirstDay(kEnglishDay); }

TEST_F(ManualJourney, TheFirstDayIsDoneAsTheJapaneseManualSays) { walkTheFirstDay(kJapaneseDay); }

}  // namespace
