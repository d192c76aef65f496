// The section line, the range pick, the pointer readout with its rubber bands, and line
// and area input.
#include "interaction/map_interaction.h"

#include "core/basic_number.h"
#include "core/program_folder.h"
#include "interaction/polylines.h"
#include "interaction/section_file.h"
#include "platform/twips.h"
#include "core/prompter.h"
#include "state/program_state.h"

#include <QCoreApplication>

#include <cmath>

namespace vantrel {

namespace {
// The pointer's reach to a survey point in step 5 of Picture1_MouseMove, measured in canvas twips
// against the point's henkan_px position scaled by 7.5.
constexpr double kHoverReach = 50;  // twips

// Shows the message once for each language the program state has switched on, so both texts may
// appear in turn, or neither.
void tell(const QString& japanese, const QString& english) {
  const ProgramState& st = programState();
  if (st.japanese()) prompter().message(japanese, QCoreApplication::applicationName());
  if (st.english()) prompter().message(english, QCoreApplication::applicationName());
}
}  // namespace

// Each seam captures this, so this MapInteraction must outlive any press the dispatcher hands on.
// attach has to run before the first press, because an empty seam makes the dispatcher skip that
// action.
void MapInteraction::attach(MapMouse& mouse) {
  MapMouseSeams& m = mouse.seams;
  m.sectionFirst = [this](double x, double y) { sectionFirst(x, y); };
  m.sectionSecond = [this](double x, double y) { sectionSecond(x, y); };
  m.sectionCancel = [this] { sectionCancel(); };
  m.lineVertex = [this](double x, double y) { lineVertex(x, y); };
  m.lineRemoveLast = [this] { lineRemoveLast(); };
  m.lineRubberEnd = [this](double x, double y) { lineRubberEnd(x, y); };
  m.rangeFirst = [this](double x, double y) { rangeFirst(x, y); };
  m.rangeSecond = [this](double x, double y) { rangeSecond(x, y); };
  m.openLink = [this](double x, double y) { openLink(x, y); };
}

void MapInteraction::repaintLine(const LineControl& before, const LineControl& after, int width) {
  // Repainting the union of the old and new pixel areas erases the band where it was and draws it
  // where it is. width is the pen width linePixels allows for.
  host_.repaintCanvas(linePixels(before, width).united(linePixels(after, width)));
}

// ---------------------------------------------------------------- section line

void MapInteraction::sectionFirst(double x, double y) {
  LineControl& band = host_.danmen_sen();
  const LineControl before = band;
  // Both ends start at the press, so the band is a single point until step 3 of Picture1_MouseMove
  // moves its second end.
  band.x1 = band.x2 = x;
  band.y1 = band.y2 = y;
  band.visible = true;
  repaintLine(before, band, 3);
  // Mode 2 makes pointer moves drag the band's second end and makes the next left press call
  // sectionSecond.
  s_.SectionLineMode = 2;
  // This keeps the map position the dispatcher worked out for this press, not the canvas twips,
  // because the host's section line is set in map positions.
  sectionFirst_ = QPointF(s_.ClickMapX, s_.ClickMapY);
}

void MapInteraction::sectionSecond(double x, double y) {
  LineControl& band = host_.danmen_sen();
  const LineControl before = band;
  band.x2 = x;
  band.y2 = y;
  host_.setSectionStart(sectionFirst_.x(), sectionFirst_.y());
  host_.setSectionEnd(s_.ClickMapX, s_.ClickMapY);
  const QPointF a = host_.sectionStart(), b = host_.sectionEnd();
  QString error;
  // A failed write is reported, but the mode is still reset and the band hidden below, so the
  // drawing never gets stuck in mode 2.
  if (!writeDanmen(programFile(QStringLiteral("danmen.dat")), a.x(), a.y(), b.x(), b.y(), &error)) {
    tell(QStringLiteral("断面線ファイル danmen.dat を書き込めません: ") + error,
         QStringLiteral("The section line file danmen.dat could not be written: ") + error);
  }
  s_.SectionLineMode = 0;
  band.visible = false;
  repaintLine(before, band, 3);
  host_.redrawLight();
}

void MapInteraction::sectionCancel() {
  LineControl& band = host_.danmen_sen();
  band.visible = false;
  // before and after are the same band here, so this repaints only the area the band covered.
  repaintLine(band, band, 3);
  s_.SectionLineMode = 0;
}

// ---------------------------------------------------------------- range pick

void MapInteraction::rangeFirst(double x, double y) {
  MapMarkers& marks = host_.markers();
  marks.Shape8.visible = false;
  CanvasShape& k = host_.kakudai();
  k.left = x;
  k.top = y;
  // The rectangle starts empty, and step 6 of Picture1_MouseMove grows it while range_select_mode
  // is 2.
  k.width = 0;
  k.height = 0;
  k.visible = true;
  host_.repaintCanvas(QRect());
  // Mode 2 sends the next left press to rangeSecond.
  programState().range_select_mode = 2;
  RangeCorner c;
  c.set = true;
  c.lon = s_.ClickMapX;
  c.lat = s_.ClickMapY;
  c.lonText = dmsTexts(c.lon);
  c.latText = dmsTexts(c.lat);
  range_.first = c;
  // Clearing the second corner keeps an earlier pick's corner out of this pick's result.
  range_.second = RangeCorner{};
  // The 3D panel takes longitude at index 1 and latitude at 0, while the export window below takes
  // them at 0 and 1.
  host_.setSolidumCorner(1, c.lonText);
  host_.setSolidumCorner(0, c.latText);
  if (RangePickSink* w = host_.shownExportWindow()) {
    w->setRangeCorner(0, c.lonText);
    w->setRangeCorner(1, c.latText);
  }
}

void MapInteraction::rangeSecond(double, double) {
  const CanvasShape& k = host_.kakudai();
  ProgramState& st = programState();
  RangePickSink* exportWindow = host_.shownExportWindow();
  // width and height are in canvas twips. They stay 0 after an up-left drag, so such a press
  // leaves the second corner unset and the mode at 2.
  if (k.width > 10 && k.height > 10) {
    RangeCorner c;
    c.set = true;
    c.lon = s_.ClickMapX;
    c.lat = s_.ClickMapY;
    c.lonText = dmsTexts(c.lon);
    c.latText = dmsTexts(c.lat);
    range_.second = c;
    st.range_select_mode = 3;
    host_.setSolidumCorner(3, c.lonText);
    host_.setSolidumCorner(2, c.latText);
    if (exportWindow) {
      exportWindow->setRangeCorner(2, c.lonText);
      exportWindow->setRangeCorner(3, c.latText);
    }
  }
  // With only the 3D panel shown, the mode drops back to 1 even after a good second corner, so the
  // next left press starts a new first corner. With the export window shown it stays at 3, and the
  // dispatcher sends no more presses to the pick.
  if (!exportWindow && host_.solidumShown()) st.range_select_mode = 1;
}

void MapInteraction::restartRangePick() {
  // Mode 1 makes the next left press call rangeFirst.
  programState().range_select_mode = 1;
  host_.kakudai().visible = false;
  host_.repaintCanvas(QRect());
}

void MapInteraction::endRangePick() {
  programState().range_select_mode = 0;
  host_.kakudai().visible = false;
  host_.repaintCanvas(QRect());
}

// ---------------------------------------------------------------- pointer

void MapInteraction::Picture1_MouseMove(int button, int, double x, double y) {
  MapView& view = host_.mapView();
  // 1. Nothing before a sheet has been opened.
  if (view.view_width == 0 || view.view_height == 0) return;
  // 2, 4.
  bool crosshair = false;
  double MX = 0, MY = 0, mx = 0, my = 0;
  // MX and MY are the map position, and mx and my are the metre values step 9 shows.
  view.henkan_M(x, y, MX, MY, mx, my);
  // 3. The section line follows the pointer.
  if (s_.SectionLineMode == 2) {
    LineControl& band = host_.danmen_sen();
    const LineControl before = band;
    band.visible = true;
    band.x2 = x;
    band.y2 = y;
    repaintLine(before, band, 3);
  }
  // Every move overwrites the click position, which the dispatcher also sets again on each press.
  s_.ClickMapX = MX;
  s_.ClickMapY = MY;
  // 5. The point under the pointer. While the point panel is open the entry it edits stays
  // the selected one.
  if (!host_.positionPageShown() && !host_.pointPanelShown()) {
    const int n = host_.pointCount();
    int selected = 0;
    // The loop keeps the last entry within reach, not the nearest one: with entries 3 and 5 both
    // within 50 twips, entry 5 is selected.
    for (int i = 1; i <= n; ++i) {
      const QPointF p = host_.pointPosition(i);
      float px = 0, py = 0;
      view.henkan_px(p.x(), p.y(), px, py);
      const double d = std::hypot(y - 7.5 * py, x - 7.5 * px);
      if (d < kHoverReach) selected = i;
    }
    // When no point is in reach, the selection is left as it was and only the crosshair goes off.
    if (selected > 0) {
      host_.setSelectedPoint(selected);
      crosshair = true;
    }
  }
  // The host is told only when the crosshair changes, not on every move.
  if (crosshair != crosshair_) {
    crosshair_ = crosshair;
    host_.setCrosshair(crosshair);
  }
  // 6. The rectangles grow from their first corner only.
  CanvasShape& k = host_.kakudai();
  const CanvasShape before = k;
  if (s_.DragRectMode == 2) {
    const double dx = static_cast<float>(x - k.left), dy = static_cast<float>(y - k.top);
    // The zoom rectangle only grows: moving back above or left of the first corner keeps the last
    // size.
    if (dx > 0 && dy > 0) {
      k.width = dx;
      k.height = dy;
    }
  }
  if (programState().range_select_mode == 2) {
    const double dx = static_cast<float>(x - k.left), dy = static_cast<float>(y - k.top);
    if (dx > 0 && dy > 0) {
      k.width = dx;
      k.height = dy;
    }
    // The range rectangle instead collapses to 0 when either offset turns negative. With dx = 0
    // and dy = 5, neither branch runs and the size stays as it was.
    if (dx < 0 || dy < 0) {
      k.width = 0;
      k.height = 0;
    }
  }
  // The repaint covers the union of the old and new outlines, and happens only when the size
  // changed.
  if (k.width != before.width || k.height != before.height) {
    host_.repaintCanvas(rectPixels(before.left, before.top, before.width, before.height, 2)
                            .united(rectPixels(k.left, k.top, k.width, k.height, 2)));
  }
  // 7.
  if (button == 1) return;
  // 8. The open segment of line input follows the pointer.
  if (s_.LineInputOn > 0 && s_.VertexCount > 0 && s_.VertexCount <= kKakomiCount) lineRubberEnd(x, y);
  // 9. Metres.
  host_.setStatusText(2, QStringLiteral("X=") + formatMask(mx, QStringLiteral("########0.#0")) + QStringLiteral(" m"));
  host_.setStatusText(3, QStringLiteral("Y=") + formatMask(my, QStringLiteral("########0.#0")) + QStringLiteral(" m"));
  // 10.
  for (int panel : {5, 6, 7, 8}) host_.setStatusText(panel, QString());
  // Without geographic coordinates, the degree panels stay empty, as step 10 cleared them.
  if (!view.frame.geo_flag) return;
  // 11. Degrees.
  const ProgramState& st = programState();
  const QString lonText = host_.upperLeftLonText(), latText = host_.upperLeftLatText();
  const QString decimals = QStringLiteral("########0.########0");
  if (st.japanese()) {
    // The hemisphere word comes from the first letter of the sheet's upper-left text: "W" gives
    // 西経, and anything else gives 東経.
    const QString lonWord = lonText.startsWith(QLatin1Char('W')) ? QStringLiteral("西経") : QStringLiteral("東経");
    const QString latWord = latText.startsWith(QLatin1Char('S')) ? QStringLiteral("南緯") : QStringLiteral("北緯");
    // MX and MY are divided by 100000 for the degree panels.
    host_.setStatusText(5, QStringLiteral("X=") + formatMask(MX / 100000, decimals) + QStringLiteral("(度)"));
    host_.setStatusText(6, QStringLiteral("Y=") + formatMask(MY / 100000, decimals) + QStringLiteral("(度)"));
    host_.setStatusText(7, dmsReadout(MX, lonWord, true));
    host_.setStatusText(8, dmsReadout(MY, latWord, true));
  } else if (st.english()) {
    host_.setStatusText(5, QStringLiteral("X=") + formatMask(MX / 100000, decimals) + QStringLiteral("Deg"));
    host_.setStatusText(6, QStringLiteral("Y=") + formatMask(MY / 100000, decimals) + QStringLiteral("Deg"));
    host_.setStatusText(7, dmsReadout(MX, lonText.left(1), false));
    host_.setStatusText(8, dmsReadout(MY, latText.left(1), false));
  }
}

// ---------------------------------------------------------------- line and area input

void MapInteraction::lineRubberEnd(double x, double y) {
  // The open segment is kakomi[VertexCount - 1]. With VertexCount 3, the second end of kakomi[2]
  // follows the pointer.
  if (s_.VertexCount < 1 || s_.VertexCount > kKakomiCount) return;
  LineControl& seg = host_.kakomi()[static_cast<size_t>(s_.VertexCount - 1)];
  const LineControl before = seg;
  seg.x2 = x;
  seg.y2 = y;
  repaintLine(before, seg, 2);
}

void MapInteraction::lineVertex(double x, double y) {
  // The open segment ends at the press, also when no move brought it there (a pen or a
  // touch press comes without one).
  if (s_.VertexCount > 0) lineRubberEnd(x, y);
  // From the third vertex on, a press whose closing segment crosses an earlier one closes the
  // area, and no vertex is added.
  if (s_.VertexCount > 2 && closeAreaAtCrossing(x, y)) return;
  // Taken no further than the save keeps, so that "線終了" never throws the line away.
  if (s_.VertexCount >= kLineInputVertices) {
    tell(QStringLiteral("これ以上囲み線を入力できません。頂点は%1点までです。「線終了」で登録して下さい。")
             .arg(kLineInputVertices),
         QStringLiteral("Number of Point over! A line holds at most %1 vertices; press [Line End] to store it.")
             .arg(kLineInputVertices));
    return;
  }
  // The new segment starts and ends at the press, and lineRubberEnd then stretches it.
  s_.VertexCount += 1;
  LineControl& seg = host_.kakomi()[static_cast<size_t>(s_.VertexCount - 1)];
  const LineControl before = seg;
  seg.x1 = seg.x2 = x;
  seg.y1 = seg.y2 = y;
  seg.visible = true;
  repaintLine(before, seg, 2);
}

bool MapInteraction::closeAreaAtCrossing(double, double) {
  KakomiArray& k = host_.kakomi();
  const int n = s_.VertexCount;
  const LineControl& last = k[static_cast<size_t>(n - 1)];
  // Only the area symbol closes at a crossing, so a plain line never closes here.
  if (host_.chosenSymbol() != host_.areaSymbolWord()) return false;
  // The last segment is tested against kakomi[0] to kakomi[n - 3]. The segment just before it
  // shares an end and is skipped. With n = 5, kakomi[0] to kakomi[2] are tested. The lowest
  // crossing index wins.
  for (int i = 1; i <= n - 2; ++i) {
    const LineControl& seg = k[static_cast<size_t>(i - 1)];
    const auto p = host_.segmentCrossing(QPointF(seg.x1, seg.y1), QPointF(seg.x2, seg.y2), QPointF(last.x1, last.y1),
                                         QPointF(last.x2, last.y2));
    if (!p) continue;
    // P, the ends of kakomi(i - 1) .. kakomi(n - 2), P again.
    std::vector<QPointF> ring{*p};
    for (int j = i - 1; j <= n - 2; ++j) ring.emplace_back(k[static_cast<size_t>(j)].x2, k[static_cast<size_t>(j)].y2);
    ring.push_back(*p);
    // A ring over the limit returns false, and lineVertex then goes on to add the press as a plain
    // vertex.
    if (static_cast<int>(ring.size()) > kLineInputVertices) return false;  // more than a save keeps
    MapView& view = host_.mapView();
    // Index 0 holds a placeholder so the vertices start at index 1, and setPointVertices below
    // strips it.
    EnclosureX.assign(1, 0);
    EnclosureY.assign(1, 0);
    for (const QPointF& q : ring) {
      double X = 0, Y = 0, mx = 0, my = 0;
      view.henkan_M(q.x(), q.y(), X, Y, mx, my);
      EnclosureX.push_back(X);
      EnclosureY.push_back(Y);
    }
    EnclosureCount = static_cast<int>(ring.size());
    for (int j = 0; j < n; ++j) k[static_cast<size_t>(j)].visible = false;
    host_.repaintCanvas(QRect());
    host_.setPointVertices(host_.selectedPoint(), std::vector<double>(EnclosureX.begin() + 1, EnclosureX.end()),
                           std::vector<double>(EnclosureY.begin() + 1, EnclosureY.end()));
    const int colour = host_.swatchColour();
    kakomi_out(host_.hDC(), view, EnclosureCount, EnclosureX, EnclosureY, colour, colour);
    host_.refreshCanvas();
    // Closing the area ends line input, and the next left press no longer reaches lineVertex.
    s_.LineInputOn = 0;
    s_.VertexCount = 0;
    return true;
  }
  return false;
}

void MapInteraction::lineRemoveLast() {
  // With no vertex there is nothing to take back.
  if (s_.VertexCount < 1) return;
  KakomiArray& k = host_.kakomi();
  LineControl& seg = k[static_cast<size_t>(s_.VertexCount - 1)];
  seg.visible = false;
  repaintLine(seg, seg, 2);
  s_.VertexCount -= 1;
  // Taking back the only vertex ends line input altogether.
  if (s_.VertexCount == 0) {
    s_.LineInputOn = 0;
    return;
  }
  // The new open segment is pulled to the last press position, not to the pointer, until the next
  // move.
  lineRubberEnd(s_.ClickMouseX, s_.ClickMouseY);
}

}  // namespace vantrel
