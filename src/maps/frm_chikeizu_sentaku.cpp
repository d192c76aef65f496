/*
 * Shows the map folder's sheet images as a grid of rectangles on a white picture, placed by
 * longitude and latitude in arc-seconds and drawn at a scale from a movable origin. buildCells
 * fills chooser_cells from six- or eight-character mesh-code names or from a matching .set
 * georeference file, and records the westmost longitude and northmost latitude as the initial
 * origin. Form_Activate runs on each activation: it rebuilds the cells, then restores the view
 * kept in chizuset.dat or falls back to that origin. Every button and resize changes origin or
 * scale and calls chizu_out to redraw. cellRect serves both drawing and hit-testing, so a click
 * selects the cell drawn under it.
 */
#include "maps/frm_chikeizu_sentaku.h"

#include "core/basic_number.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"
#include "maps/georeference_file.h"
#include "maps/messages.h"
#include "maps/sheet_lists.h"
#include "platform/twips.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace vantrel {

namespace {

// The saved view lives in the program folder; savedView reads it, Command1_Click writes it and
// Command10_Click deletes it.
QString chizusetPath() { return programFile(QStringLiteral("chizuset.dat")); }

// The leading number of the n characters of `f` from position p (1-based); 0 when none.
double N(const QString& f, int p, int n) { return val(QStringView(f).mid(p - 1, n)); }

// The saved view: three numbers, each alone on its line. nullopt when the file is missing,
// empty, or does not hold three numbers with a positive scale.
std::optional<std::array<double, 3>> savedView() {
  const QString path = chizusetPath();
  if (!fileExists(path)) return std::nullopt;
  const auto lines = readLines(path);
  if (!lines) return std::nullopt;
  std::array<double, 3> v{};
  int n = 0;
  for (const QString& l : *lines) {
    // Blank lines are skipped and not counted, so three numbers with blank lines between them
    // still read as a view.
    if (l.trimmed().isEmpty()) continue;
    // Anything after the third number is ignored.
    if (n == 3) break;
    bool ok = false;
    // The C locale always reads '.' as the decimal point, whatever the user's locale is.
    v[static_cast<size_t>(n)] = QLocale::c().toDouble(l.trimmed(), &ok);
    // A single unreadable, infinite or NaN value discards the whole view; no partial view is used.
    if (!ok || !std::isfinite(v[static_cast<size_t>(n)])) return std::nullopt;
    ++n;
  }
  // Fewer than three numbers, or a zero or negative scale, gives no view, because such a scale
  // would collapse or mirror the grid.
  if (n < 3 || !(v[2] > 0)) return std::nullopt;
  return v;
}

}  // namespace

ChooserPicture::ChooserPicture(QWidget* parent) : QWidget(parent) {}

void ChooserPicture::Cls() {
  // The image takes the widget's current size, at least 1×1 so that a zero-sized widget still has
  // a valid image; chizu_out calls this first so each drawing matches the present size.
  image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.fill(Qt::white);
  update();
}

void ChooserPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The white fill covers any part of the widget the image does not reach, as when the widget has
  // grown since the last Cls.
  p.fillRect(rect(), Qt::white);
  p.drawImage(0, 0, image_);
}

void ChooserPicture::mousePressEvent(QMouseEvent* e) {
  // Pixels become twips, the unit cellRect works in, so Picture1_MouseDown can compare the press
  // directly with cell rectangles.
  emit pressed(e->position().x() * kTwipsPerPixel, e->position().y() * kTwipsPerPixel);
}

frm_chikeizu_sentaku::frm_chikeizu_sentaku(SheetWindowHost* host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("frm_chikeizu_sentaku"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("地形図"));
  // Above every other window, wherever it stands.
  setWindowFlag(Qt::Window, true);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // One font for all buttons; the lambda captures it by reference and is only called inside this
  // constructor, so the reference stays valid.
  QFont buttons(QStringLiteral("ＭＳ Ｐゴシック"));
  auto button = [this, &buttons](const QString& name, double left, double width, const QString& text,
                                 QStyle::StandardPixmap icon, bool withIcon) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setFont(buttons);
    if (withIcon) b->setIcon(style()->standardIcon(icon));
    else b->setText(text);
    // Every button sits 120 twips from the top and is 495 twips high; only the left edge and width
    // differ.
    placeTwips(b, left, 120, width, 495);
    return b;
  };
  Command2 = button(QStringLiteral("Command2"), 120, 735, QStringLiteral("＋"), {}, false);
  Command3 = button(QStringLiteral("Command3"), 960, 735, QStringLiteral("－"), {}, false);
  // The home and the four arrow buttons show standard icons instead of text.
  Command9 = button(QStringLiteral("Command9"), 1800, 615, {}, QStyle::SP_DirHomeIcon, true);
  Command4 = button(QStringLiteral("Command4"), 2520, 615, {}, QStyle::SP_ArrowRight, true);
  Command5 = button(QStringLiteral("Command5"), 3360, 615, {}, QStyle::SP_ArrowLeft, true);
  Command6 = button(QStringLiteral("Command6"), 4080, 615, {}, QStyle::SP_ArrowDown, true);
  Command7 = button(QStringLiteral("Command7"), 4800, 615, {}, QStyle::SP_ArrowUp, true);
  Command1 = button(QStringLiteral("Command1"), 5520, 1695, QStringLiteral("表示設定保存"), {}, false);
  Command10 = button(QStringLiteral("Command10"), 7320, 855, QStringLiteral("リセット"), {}, false);
  Command8 = button(QStringLiteral("Command8"), 8280, 975, QStringLiteral("閉じる"), {}, false);
  Picture1 = new ChooserPicture(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  // The picture starts 720 twips down, below the button row.
  placeTwips(Picture1, 120, 720, 9015, 6735);
  // The window is the picture plus 600 twips of width and 1500 of height; Form_Resize subtracts
  // the same margins, so the picture follows the window.
  resize(twipsToPx(9015 + 600), twipsToPx(6735 + 1500));

  connect(Command2, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command3_Click);
  connect(Command9, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command9_Click);
  connect(Command4, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command4_Click);
  connect(Command5, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command5_Click);
  connect(Command6, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command6_Click);
  connect(Command7, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command7_Click);
  connect(Command1, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command1_Click);
  connect(Command10, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command10_Click);
  connect(Command8, &QPushButton::clicked, this, &frm_chikeizu_sentaku::Command8_Click);
  connect(Picture1, &ChooserPicture::pressed, this, &frm_chikeizu_sentaku::Picture1_MouseDown);
}

bool frm_chikeizu_sentaku::event(QEvent* e) {
  // Every activation rebuilds the grid; the first showing counts as one, also where the
  // window system does not activate a new window.
  if (e->type() == QEvent::WindowActivate || (e->type() == QEvent::Show && chooser_count == 0)) Form_Activate();
  return QWidget::event(e);
}

void frm_chikeizu_sentaku::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Form_Resize();
}

void frm_chikeizu_sentaku::Form_Resize() {
  // The margins match the constructor's: for example, a window 9615 twips wide leaves a 9015-twip
  // picture.
  const int w = width() - twipsToPx(600), h = height() - twipsToPx(1500);
  if (w <= 0 || h <= 0) return;  // the picture keeps its size
  Picture1->resize(w, h);
  // While no cells are built (chooser_count still 0) a resize only sizes the picture and draws
  // nothing.
  if (chooser_count > 0) chizu_out();
}

// Because this runs on every activation, unsaved pans and zooms go back to the saved or initial
// view whenever the window is activated again.
void frm_chikeizu_sentaku::Form_Activate() {
  // Sets the program-wide activate_skip_once flag; Command8_Click sets it as well before closing.
  programState().activate_skip_once = 1;
  scale = 1.4;
  // buildCells has to run before the origin is set, since it computes initial_longitude and
  // initial_latitude.
  buildCells();
  origin_longitude = initial_longitude;
  origin_latitude = initial_latitude;
  // A valid saved view replaces both origin and scale; without one the computed origin and scale
  // 1.4 stay.
  if (const auto v = savedView()) {
    origin_longitude = (*v)[0];
    origin_latitude = (*v)[1];
    scale = (*v)[2];
  }
  chizu_out();
}

// Unlike Form_Activate this keeps origin and scale; only the cells and the initial origin are
// computed again.
void frm_chikeizu_sentaku::refreshCells() {
  buildCells();
  chizu_out();
}

void frm_chikeizu_sentaku::buildCells() {
  const QString folder = host_ ? host_->mapFolder() : QString();
  const QStringList files = sheetImageFiles(folder);
  // told_full_ is never cleared here; with WA_DeleteOnClose every newly opened window starts with
  // it false.
  if (files.size() > kCapacity && !told_full_) {
    // Told once per showing: the message box returning activates the chooser again.
    told_full_ = true;
    showMessage(QStringLiteral("地図フォルダに地形図が %1 枚あります。地形図選択画面には最初の %2 枚だけを表示します。")
                    .arg(files.size())
                    .arg(kCapacity),
                QStringLiteral("The map folder holds %1 map sheets; the sheet chooser shows only the first %2.")
                    .arg(files.size())
                    .arg(kCapacity));
  }
  // Files beyond kCapacity (3000) get no cell; the cap also keeps the count within qint16.
  chooser_count = static_cast<qint16>(std::min<qsizetype>(files.size(), kCapacity));
  // The folder's names once, without regard to case, for the georeference files.
  QHash<QString, QString> entries;
  if (!folder.isEmpty())
    for (const QString& e : QDir(folder).entryList(QDir::Files | QDir::Hidden)) entries.insert(e.toLower(), e);
  // If no cell is placed, the initial origin stays at longitude 1e24 and latitude 0.
  double minLon = 1e24, maxLat = 0;
  const ZumeiTable empty;
  // Without a host an empty local catalogue is used; it lives until the end of this function, as
  // long as the reference does.
  const ZumeiTable& table = host_ ? host_->sheetCatalogue() : empty;
  for (int i = 1; i <= chooser_count; ++i) {
    const QString f = files[i - 1];
    const QString base = f.section(QLatin1Char('.'), 0, 0);
    ChooserCell& c = chooser_cells[static_cast<size_t>(i)];
    // Cells are reused from build to build, so placed is cleared to stop a stale position showing
    // for a file that no longer gives one.
    c.placed = false;
    // A later call replaces an earlier one, so a .set file's corner overrides the position taken
    // from the name.
    auto take = [&](double lon, double lat) {
      c.west_longitude = lon;
      c.reference_latitude = lat;
      c.placed = true;
      minLon = std::min(minLon, lon);
      maxLat = std::max(maxLat, lat);
    };
    // Tracing "533945.bmp": longitude 3600×39 + 450×5 = 142650, latitude 2400×53 + 300×4 = 128400
    // arc-seconds; N reads the digits from f with 1-based positions. Names of other lengths get a
    // position only from a .set file.
    if (base.size() == 6) {
      take(3600 * N(f, 3, 2) + 450 * N(f, 6, 1), 2400 * N(f, 1, 2) + 300 * N(f, 5, 1));
    } else if (base.size() == 8) {
      // Quarters in a frame of half arc-seconds: each fills a whole cell.
      take(2 * (3600 * N(f, 3, 2) + 450 * N(f, 6, 1)) + 90 * N(f, 8, 1),
           2 * (2400 * N(f, 1, 2) + 300 * N(f, 5, 1)) + 60 * N(f, 7, 1));
    }
    // name is a copy, so whatever chikeizu_name_get does with it leaves f untouched; display
    // becomes the label, the key compared with current_sheet and the name passed to the host.
    QString name = f, display;
    chikeizu_name_get(table, name, display);
    c.display_name = display;
    // Names starting with '5' never consult a .set file; all others use one when it exists and can
    // be read.
    if (!base.startsWith(QLatin1Char('5'))) {
      FieldArray fl(50);
      const QString set = entries.value(base.toLower() + QStringLiteral(".set"));
      // Only a positive return from readGeoreferenceFields lets the fields override the position.
      if (!set.isEmpty() && readGeoreferenceFields(joinPath(folder, set), fl) > 0) {
        // Both layouts convert degrees, minutes and seconds as 3600×d + 60×m + s: 135° 30′ 15″
        // gives 487815. The current form holds them in fields 2–4 and 6–8, the other form in
        // fields 1–3 and 4–6.
        if (isCurrentGeoreferenceForm(fl))
          take(3600 * val(fl[2]) + 60 * val(fl[3]) + val(fl[4]), 3600 * val(fl[6]) + 60 * val(fl[7]) + val(fl[8]));
        else
          take(3600 * val(fl[1]) + 60 * val(fl[2]) + val(fl[3]), 3600 * val(fl[4]) + 60 * val(fl[5]) + val(fl[6]));
      }
    }
  }
  // The initial origin is the west edge of the westmost cell and the reference latitude of the
  // northmost, so the northmost cells start at the top of the picture.
  initial_longitude = minLon;
  initial_latitude = maxLat;
}

// i must lie in 1..kCapacity; slot 0 of chooser_cells is never used. Every cell spans 450 by 300
// arc-seconds times scale, in twips.
QRectF frm_chikeizu_sentaku::cellRect(int i) const {
  const ChooserCell& c = chooser_cells[static_cast<size_t>(i)];
  const double x1 = (c.west_longitude - origin_longitude) * scale;
  // Latitude is inverted, so y grows as latitude falls; at scale 1.4 a cell 300 arc-seconds south
  // of the origin starts at y = 420.
  const double y1 = (origin_latitude - c.reference_latitude) * scale;
  const double x2 = (c.west_longitude - origin_longitude + 450) * scale;
  const double y2 = (origin_latitude - c.reference_latitude + 300) * scale;
  return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}

void frm_chikeizu_sentaku::chizu_out() {
  // Cls replaces the image at the picture's present size, so this must come before the painter is
  // opened on it.
  Picture1->Cls();
  QImage& img = Picture1->image();
  QPainter p(&img);
  QFont font = p.font();
  font.setPointSize(9);
  p.setFont(font);
  const QFontMetrics fm(font);
  // The highlight compares each cell's display name with the program's current sheet.
  const QString current = programState().current_sheet;
  auto px = [](double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); };
  const double limit = 1e6;  // pixels; cells far outside the picture are not drawn
  for (int i = 1; i <= chooser_count; ++i) {
    const ChooserCell& c = chooser_cells[static_cast<size_t>(i)];
    if (!c.placed) continue;
    const QRectF r = cellRect(i);
    // Skipping such cells keeps the rounding in px within int range after a large zoom or pan.
    if (std::abs(r.left()) / kTwipsPerPixel > limit || std::abs(r.top()) / kTwipsPerPixel > limit ||
        std::abs(r.right()) / kTwipsPerPixel > limit || std::abs(r.bottom()) / kTwipsPerPixel > limit)
      continue;
    // The right and bottom corners are pulled in by one pixel, so each cell's outline ends before
    // the next cell's edge.
    const QRect cell(QPoint(px(r.left()), px(r.top())), QPoint(px(r.right()) - 1, px(r.bottom()) - 1));
    if (c.display_name == current) p.fillRect(cell, QColor(255, 255, 0));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell);
    const QString& name = c.display_name;
    const int tx = px(r.left() + 50);
    if (name.size() <= 3) {
      p.drawText(tx, px(r.top() + 50) + fm.ascent(), name);
    } else {
      p.drawText(tx, px(r.top() + 50) + fm.ascent(), name.left(3));
      p.drawText(tx, px(r.top() + 220) + fm.ascent(), name.mid(3));
    }
  }
  // The painter is ended before update, so the image is complete when the widget repaints.
  p.end();
  Picture1->update();
}

void frm_chikeizu_sentaku::Picture1_MouseDown(double x, double y) {
  // The first cell in index order that contains the point wins.
  for (int i = 1; i <= chooser_count; ++i) {
    if (!chooser_cells[static_cast<size_t>(i)].placed) continue;
    const QRectF r = cellRect(i);
    // The inequalities are strict, so a press exactly on an edge selects nothing.
    if (r.left() < x && x < r.right() && r.top() < y && y < r.bottom()) {
      if (host_) host_->chooseSheetByName(chooser_cells[static_cast<size_t>(i)].display_name);
      break;
    }
  }
  // Redraws whether or not a cell was hit.
  chizu_out();
}

void frm_chikeizu_sentaku::Command2_Click() {
  // There is no upper limit: each press multiplies the scale by 1.2, so 1.4 becomes 1.68.
  scale *= 1.2;
  chizu_out();
}

void frm_chikeizu_sentaku::Command3_Click() {
  scale /= 1.2;
  // The scale never drops below 0.05: 1.4 / 1.2 ≈ 1.167, and repeated presses stop at 0.05.
  if (scale < 0.05) scale = 0.05;
  chizu_out();
}

void frm_chikeizu_sentaku::Command9_Click() {
  // This returns to the computed initial view, not to the view kept in chizuset.dat.
  scale = 1.4;
  origin_longitude = initial_longitude;
  origin_latitude = initial_latitude;
  chizu_out();
}

void frm_chikeizu_sentaku::Command4_Click() {
  // 450 arc-seconds is one cell width; moving the origin east shifts every cell one column to the
  // left.
  origin_longitude += 450;
  chizu_out();
}

void frm_chikeizu_sentaku::Command5_Click() {
  origin_longitude -= 450;
  chizu_out();
}

void frm_chikeizu_sentaku::Command6_Click() {
  // 300 arc-seconds is one cell height; lowering the origin latitude moves the view one row south.
  origin_latitude -= 300;
  chizu_out();
}

void frm_chikeizu_sentaku::Command7_Click() {
  origin_latitude += 300;
  chizu_out();
}

void frm_chikeizu_sentaku::Command1_Click() {
  QString error;
  // The three lines are written in the order savedView reads them: longitude, latitude, scale.
  if (!writeLines(chizusetPath(), {printForm(origin_longitude), printForm(origin_latitude), printForm(scale)}, &error))
    showMessage(QStringLiteral("表示設定 %1 を保存できません（%2）。").arg(chizusetPath(), error),
                QStringLiteral("The view cannot be saved to %1 (%2).").arg(chizusetPath(), error));
}

void frm_chikeizu_sentaku::Command10_Click() {
  // With the file gone, Form_Activate falls back to the computed origin and scale 1.4; if the
  // removal fails, the saved view comes back again.
  QFile::remove(chizusetPath());
  Form_Activate();
}

void frm_chikeizu_sentaku::Command8_Click() {
  // The same flag Form_Activate sets is raised before the window closes and, with
  // WA_DeleteOnClose, is deleted.
  programState().activate_skip_once = 1;
  close();
}

}  // namespace vantrel
