#include "points/map_cut_out.h"

#include "core/basic_number.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/sheet_metres.h"
#include "core/textfile.h"
#include "platform/image_io.h"
#include "points/shape_export.h"
#include "state/program_state.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

constexpr double kTwipsPerPixel = 15;

void tell(const QString& ja, const QString& en) {
  prompter().message(programState().japanese() ? ja : en, QString(), MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace

CutOutFrame MapCutOut::placeFrame() {
  MapView& view = host_.mapView();
  const double X = val(panel_.Text14[0]->text()), Y = val(panel_.Text14[1]->text());
  double A = val(host_.settingText(5).text()), B = val(host_.settingText(6).text());
  if (A < 100) A = 100;
  if (B < 100) B = 100;
  double mx = 0, my = 0;
  meters_per_second_get(Y / 100000, mx, my);
  const double dX = mx > 0 ? A / mx * 100000 / 3600 : 0;
  const double dY = my > 0 ? B / my * 100000 / 3600 : 0;
  float l = 0, t = 0, r = 0, b = 0;
  view.henkan_px(X - dX, Y + dY, l, t);
  view.henkan_px(X + dX, Y - dY, r, b);
  CutOutFrame f;
  f.left = 7.5 * l;
  f.top = 7.5 * t;
  f.width = std::abs(7.5 * r - f.left);
  f.height = std::abs(7.5 * b - f.top);
  host_.frame_left() = static_cast<float>(f.left);
  host_.frame_top() = static_cast<float>(f.top);
  CanvasShape& s = host_.markers().Shape8;
  s.left = f.left;
  s.top = f.top;
  s.width = f.width;
  s.height = f.height;
  s.visible = true;
  host_.markersChanged();
  return f;
}

void MapCutOut::kiritori_out() {
  if (!panel_.isHidden() && !panel_.Frame6->isHidden()) placeFrame();
}

void MapCutOut::Command12_Click() {
  const CutOutFrame f = placeFrame();
  MapCanvas& canvas = host_.canvas();
  const double canvasWidth = canvas.width() * kTwipsPerPixel;
  if (!(f.width > 0) || !(canvasWidth > 0)) {
    tell(QStringLiteral("切取り範囲の幅が0なので拡大できません。切取り範囲の設定と観測点の位置を確かめて下さい。"),
         QStringLiteral("The cut-out frame has no width, so the map cannot be zoomed to it. Check the cut-out "
                        "settings and the point's position."));
    return;
  }
  canvas.Cls();
  MapView& view = host_.mapView();
  double X0 = 0, Y0 = 0, xm = 0, ym = 0;
  view.henkan_M(host_.frame_left(), host_.frame_top(), X0, Y0, xm, ym);
  view.view_scale *= canvasWidth / (1.4 * f.width);
  float px = 0, py = 0;
  view.henkan_px(X0, Y0, px, py);
  host_.setDragRectMode(0);
  view.pan_y -= 7.5 * py;
  view.pan_x -= 7.5 * px;

  host_.disarmScrollBars();
  auto barValue = [](double pan, QScrollBar& bar, bool& ok) {
    if (pan > 0) return;
    const double v = std::nearbyint(-pan / 5);
    if (v < bar.minimum() || v > bar.maximum()) {
      ok = false;
      return;
    }
    bar.setValue(static_cast<int>(v));
  };
  bool ok = true;
  barValue(view.pan_x, host_.HScroll1(), ok);
  if (ok) barValue(view.pan_y, host_.VScroll1(), ok);
  if (!ok) {
    prompter().message(QStringLiteral("GPSを停止して左側の地形図を表示して下さい。"));
    panel_.Frame6->hide();
    return;
  }
  host_.redrawLight();
  // The button sits on the File page, where kiritori_out would leave the frame at the old
  // scale: the frame is placed again whatever page shows.
  placeFrame();
}

bool MapCutOut::chikeizu_kiritori() {
  const CutOutFrame f = placeFrame();
  const double width = val(host_.settingText(9).text()), height = val(host_.settingText(10).text());
  // A size with zeros too many is refused before the picture is made.
  if (width > kMaxCutOutTwips || height > kMaxCutOutTwips) {
    tell(QStringLiteral("切り取り図の画像大きさ(%1 x %2)が大きすぎます。基本設定の[画像大きさ]を幅・高さとも%3 "
                        "twips(%4画素)までにして下さい。")
             .arg(host_.settingText(9).text(), host_.settingText(10).text())
             .arg(kMaxCutOutTwips)
             .arg(kMaxCutOutPixels),
         QStringLiteral("The cut-out image size (%1 x %2) is too large. Please enter at most %3 twips (%4 pixels) "
                        "for the width and the height in BasicSetting.")
             .arg(host_.settingText(9).text(), host_.settingText(10).text())
             .arg(kMaxCutOutTwips)
             .arg(kMaxCutOutPixels));
    return false;
  }
  const int wpx = width > 0 ? static_cast<int>(std::nearbyint(width / kTwipsPerPixel)) : 0;
  const int hpx = height > 0 ? static_cast<int>(std::nearbyint(height / kTwipsPerPixel)) : 0;
  if (wpx < 1 || hpx < 1) {
    tell(QStringLiteral("切り取り図の画像大きさが0です。基本設定の[画像大きさ]を入力して下さい。"),
         QStringLiteral("The cut-out image size is 0. Please enter the image size in BasicSetting."));
    return false;
  }
  if (!(val(host_.settingText(7).text()) > 0)) {
    tell(QStringLiteral("距離標尺の長さが0です。基本設定の[距離標尺長さ]を入力して下さい。"),
         QStringLiteral("The scale bar length is 0. Please enter it in BasicSetting."));
    return false;
  }
  const QString name = panel_.Text17->text();
  const bool files = !name.trimmed().isEmpty();
  if (files && !isSafeComponent(name + QStringLiteral(".bmp"))) {
    tell(QStringLiteral("[%1]は画像ファイル名に使えません。").arg(name),
         QStringLiteral("[%1] cannot be used as an image file name.").arg(name));
    return false;
  }

  // The frame's part of the canvas picture, stretched over the image.
  Picture7 = QImage(wpx, hpx, QImage::Format_RGB32);
  Picture7.fill(Qt::white);
  {
    QPainter p(&Picture7);
    const QRectF source(f.left / kTwipsPerPixel, f.top / kTwipsPerPixel, f.width / kTwipsPerPixel,
                        f.height / kTwipsPerPixel);
    if (source.width() > 0 && source.height() > 0)
      p.drawImage(QRectF(0, 0, wpx, hpx), host_.canvas().image(), source);
  }

  if (files) {
    const QString folder = programFile(QStringLiteral("Quorvex"));
    makeFolders(folder);
    QString error;
    if (!saveImage(Picture7, joinPath(folder, name + QStringLiteral(".bmp")), QStringLiteral("BMP"), -1, &error)) {
      tell(QStringLiteral("切り取り図を保存できませんでした: ") + error, QStringLiteral("The cut-out image could not be saved: ") + error);
      return false;
    }
    MapView& view = host_.mapView();
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, xm = 0, ym = 0;
    view.henkan_M(f.left, f.top, X1, Y1, xm, ym);
    view.henkan_M(f.left + f.width, f.top + f.height, X2, Y2, xm, ym);
    const QString line = shapeNumber(X1 / 100000, 13) + QLatin1Char(',') + shapeNumber(Y1 / 100000, 13) +
                         QLatin1Char(',') + shapeNumber(X2 / 100000, 13) + QLatin1Char(',') +
                         shapeNumber(Y2 / 100000, 13);
    if (!writeLines(joinPath(folder, name + QStringLiteral(".map")), {line}, &error)) {
      tell(QStringLiteral("切り取り図の座標ファイルを保存できませんでした: ") + error,
           QStringLiteral("The cut-out corner file could not be saved: ") + error);
      return false;
    }
  }

  // The scale bar, in twips of the image.
  QLineEdit& text5 = host_.settingText(5);
  QLineEdit& text8 = host_.settingText(8);
  // The image spans the frame, whose half width was raised to 100 m: the bar measures that,
  // not the text (50 would double the bar, a 0 made "1000" would shrink it tenfold).
  const double halfWidth = std::max(val(text5.text()), 100.0);
  if (val(text5.text()) == 0) text5.setText(QStringLiteral("1000"));
  if (val(text8.text()) == 0) text8.setText(QStringLiteral("500"));
  const double len = val(host_.settingText(7).text());
  const double bar = width * len / (2 * halfWidth);
  const double x0 = 200, y0 = height - 500;
  {
    QPainter p(&Picture7);
    auto line = [&p](double xa, double ya, double xb, double yb, int w) {
      p.setPen(QPen(Qt::black, w, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(xa / kTwipsPerPixel, ya / kTwipsPerPixel), QPointF(xb / kTwipsPerPixel, yb / kTwipsPerPixel));
    };
    line(x0, y0 - 70, x0 + bar, y0 - 70, 1);
    line(x0, y0, x0 + bar, y0, 3);
    const double step = bar * val(text8.text()) / len;
    if (step > 0 && bar / step <= 10000)
      for (double i = 0; i <= bar; i += step) line(x0 + i, y0, x0 + i, y0 - 120, 3);
    QFont font = p.font();
    font.setPointSize(9);
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics fm(font);
    p.drawText(QPointF((x0 - 50) / kTwipsPerPixel, (y0 - 300) / kTwipsPerPixel + fm.ascent()), QStringLiteral("0"));
    p.drawText(QPointF((x0 + bar - 100) / kTwipsPerPixel, (y0 - 300) / kTwipsPerPixel + fm.ascent()),
               host_.settingText(7).text() + QStringLiteral("(m)"));
  }
  if (QClipboard* c = QGuiApplication::clipboard()) {
    c->clear();
    c->setImage(Picture7);
  }
  return true;
}

void MapCutOut::Command46_Click() {
  if (!chikeizu_kiritori() || !panel_.Text17->text().trimmed().isEmpty()) return;
  const QString caption = panel_.Label36->text();
  prompter().message(
      programState().japanese()
          ? QStringLiteral("[%1]が空なので、切り取り図はファイルに保存せず、クリップボードにだけ入れました。"
                           "[%1]に名前を入れると、プログラムフォルダの Quorvex フォルダに保存します。")
                .arg(caption)
          : QStringLiteral("[%1] (the image file name) is empty: the cut-out was put on the clipboard only, not "
                           "saved as a file. Enter a name there to save it in the Quorvex folder of the program "
                           "folder.")
                .arg(caption),
      QString(), MsgButtons::Ok, MsgIcon::Information);
}

}  // namespace vantrel
