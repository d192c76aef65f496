#include "interaction/map_mouse.h"

#include "core/basic_number.h"
#include "platform/prompter.h"
#include "state/program_state.h"

#include "platform/twips.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace vantrel {
namespace {

const QString kClickMask = QStringLiteral("#####0.#0");
constexpr double kMarkerHalf = 75;  // Shape2 is 150 twips across
constexpr double kDragThreshold = 100;

void call(const std::function<void(double, double)>& f, double x, double y) {
  if (f) f(x, y);
}

// Sets a bar when the value lies in its range; a value outside is skipped.
void setIfInRange(QScrollBar& bar, double v) {
  const double r = std::nearbyint(v);
  if (r < bar.minimum() || r > bar.maximum()) return;
  bar.setValue(static_cast<int>(r));
}

}  // namespace

void RubberRectOverlay::paintOverlay(QPainter& p) {
  if (!rect_.visible) return;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(rect_.color, 2));
  p.drawRect(QRectF(rect_.left / kTwipsPerPixel, rect_.top / kTwipsPerPixel, rect_.width / kTwipsPerPixel,
                    rect_.height / kTwipsPerPixel));
}

void MapMouse::markPress(double x, double y) {
  CanvasShape& marker = host_.markers().Shape2;
  marker.top = y - kMarkerHalf;
  marker.left = x - kMarkerHalf;
  marker.visible = true;
  host_.markers().click_x = s_.ClickMapX;
  host_.markers().click_y = s_.ClickMapY;
  host_.markersChanged();
  host_.setPanelSheet(programState().current_sheet, QStringLiteral("H(m)"));
  s_.NewPointXText = formatMask(s_.ClickMapX, kClickMask);
  s_.NewPointYText = formatMask(s_.ClickMapY, kClickMask);
}

void MapMouse::Picture1_MouseDown(int button, int, double x, double y) {
  // Only a press that records the pan start below can begin a drag pan: the release of a
  // press taken by another mode would pan from an older start.
  dragFromPress_ = false;
  s_.ClickMouseX = static_cast<float>(x);
  s_.ClickMouseY = static_cast<float>(y);
  double mx = 0, my = 0;
  host_.mapView().henkan_M(x, y, s_.ClickMapX, s_.ClickMapY, mx, my);
  const int range = programState().range_select_mode;

  // 1-3: the section line.
  if (button == 1 && s_.SectionLineMode == 1) {
    call(seams.sectionFirst, x, y);
    return;
  }
  // The press that ends the section line goes on through the tests below, but it is no
  // click on a point's link.
  const bool endsSection = button == 1 && s_.SectionLineMode == 2;
  if (endsSection) call(seams.sectionSecond, x, y);
  if (button == 2 && s_.SectionLineMode >= 1 && seams.sectionCancel) seams.sectionCancel();

  // 4-7: drag pan and rectangle zoom.
  if (button == 1 && s_.DragRectMode == 0) {
    s_.PanStartX = static_cast<float>(x);
    s_.PanStartY = static_cast<float>(y);
    dragFromPress_ = true;
  }
  if (button == 2 && s_.DragRectMode > 0) {
    host_.kakudai().visible = false;
    host_.markersChanged();
    s_.DragRectMode = 0;
  }
  if (button == 1 && host_.kakudai().width > 100 && s_.DragRectMode == 2) {
    rectangleZoom();
    return;
  }
  if (button == 1 && s_.DragRectMode == 1) {
    CanvasShape& k = host_.kakudai();
    k.left = x;
    k.top = y;
    k.width = 0;
    k.height = 0;
    k.visible = true;
    host_.markersChanged();
    s_.DragRectMode = 2;
    return;
  }

  // 8-10: line and area input.
  if (button == 1 && s_.LineInputOn > 0) {
    call(seams.lineVertex, x, y);
    return;
  }
  if (button == 2 && s_.LineInputOn > 0 && s_.VertexCount > 0) {
    if (seams.lineRemoveLast) seams.lineRemoveLast();
    return;
  }
  if (s_.LineInputOn > 0 && s_.VertexCount > 0) call(seams.lineRubberEnd, x, y);

  // 11-13: the range pick.
  if (button == 2 && range > 0) {
    host_.kakudai().visible = false;
    host_.markersChanged();
    s_.DragRectMode = 0;
  }
  if (button == 1 && range == 2) {
    call(seams.rangeSecond, x, y);
    return;
  }
  if (button == 1 && range == 1) {
    call(seams.rangeFirst, x, y);
    return;
  }

  // 14: the edited point's new position.
  const bool pageShown = host_.positionPageShown();
  if (button == 2 && pageShown && s_.MoveMode == 1) {
    markPress(x, y);
    host_.setPanelPosition(s_.NewPointXText, s_.NewPointYText);
  }

  const bool sheetOpen = !programState().current_sheet.isEmpty();
  // 15: the popup menu of the point commands.
  if (button == 2 && sheetOpen && !pageShown) {
    if (host_.selectedPointFileCount() > 1) {
      prompter().message(QStringLiteral("基本設定で地点登録ファイルが複数選択されている場合この機能は使えません。"),
                         QCoreApplication::applicationName());
      return;
    }
    markPress(x, y);
    host_.setFrame6Left(x + 2000);
    host_.showPointPopup(x, y);
    return;
  }
  // 16: the link of the nearest point.
  if (button == 1 && sheetOpen && !pageShown && !endsSection) {
    call(seams.openLink, x, y);
    return;
  }
}

void MapMouse::rectangleZoom() {
  CanvasShape& k = host_.kakudai();
  MapView& view = host_.mapView();
  k.visible = false;
  host_.markersChanged();
  host_.setPicture1Visible(false);
  host_.clearPicture1();
  const double cx = k.left < 751 ? 751 : k.left;
  const double cy = k.top < 751 ? 751 : k.top;
  double X = 0, Y = 0, mx = 0, my = 0;
  view.henkan_M(cx, cy, X, Y, mx, my);
  const double oldScale = view.view_scale;
  view.view_scale = oldScale * host_.picture1Width() / k.width;
  if (oldScale != 0) host_.zoom_factor() *= view.view_scale / oldScale;
  float px = 0, py = 0;
  view.henkan_px(X, Y, px, py);
  s_.DragRectMode = 0;
  view.pan_y -= py * 7.5;
  view.pan_x -= px * 7.5;
  // The bars follow the new offsets without panning the map again.
  host_.hscroll_armed() = 0;
  host_.vscroll_armed() = 0;
  if (view.pan_x <= 0) setIfInRange(host_.HScroll1(), -view.pan_x);
  host_.vscroll_armed() = 0;
  if (view.pan_y <= 0) setIfInRange(host_.VScroll1(), -view.pan_y);
  host_.hscroll_armed() = 0;
  host_.vscroll_armed() = 0;
  host_.redrawLight();
  host_.setPicture1Visible(true);
}

void MapMouse::Picture1_MouseUp(int button, int, double x, double y) {
  // The canvas is hidden while the zoom redraws, so the zoom's own release may never come:
  // whether a release pans is decided by its press alone.
  if (!dragFromPress_) return;
  dragFromPress_ = false;
  if (button != 1 || s_.DragRectMode != 0 || s_.LineInputOn != 0) return;
  const double dx = x - s_.PanStartX, dy = y - s_.PanStartY;
  if (!(std::fabs(dx) > kDragThreshold || std::fabs(dy) > kDragThreshold)) return;
  host_.vscroll_armed() = 1;
  host_.hscroll_armed() = 1;
  const double h = host_.HScroll1().value() - dx / 5;
  if (h >= 0) setIfInRange(host_.HScroll1(), h);
  const double v = host_.VScroll1().value() - dy / 5;
  if (v > 0) setIfInRange(host_.VScroll1(), v);
}

}  // namespace vantrel
