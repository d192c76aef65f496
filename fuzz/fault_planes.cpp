// The fault-plane overlay <sheet>.flt on the points of a point file. The input is the point
// file, a line "%%", then the overlay file.
#include "fuzz_target.h"

#include "interaction/fault_planes.h"
#include "maps/map_canvas.h"
#include "maps/map_view.h"
#include "points/point_table.h"
#include "state/program_state.h"

#include <optional>

using namespace vantrel;

VANTREL_FUZZ_TARGET(fault_planes) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  // The input is cut at the first "%%": "P%%F" gives points "P" and overlay "F". With no mark, the
  // whole input is the overlay and the point file is empty.
  const qsizetype cut = bytes.indexOf("%%");
  const QByteArray points = cut < 0 ? QByteArray() : bytes.left(cut);
  const QByteArray overlay = cut < 0 ? bytes : bytes.mid(cut + 2);
  const QString pointPath = fuzz::writeInput(QStringLiteral("data/chisou_men/points.csv"), points);
  fuzz::writeInput(QStringLiteral("data/chisou_men/533946.flt"), overlay);

  // The shared state names the folder and the sheet that the overlay file above is named after,
  // because heimen_r is given no path.
  ProgramState& st = programState();
  st.data_folder = fuzz::home() + QStringLiteral("/data");
  st.current_sheet = QStringLiteral("533946");
  PointTable table;
  chisoumen_read(table, 1, {pointPath});
  FaultPlanes planes;
  heimen_r(planes);
  // A point the table does not hold as valid gives no position.
  const PointPosition position = [&](int i) -> std::optional<QPointF> {
    if (!table.valid(i)) return std::nullopt;
    return QPointF(table.at(i).x, table.at(i).y);
  };
  for (const FaultPlane& p : planes.planes) planeTriangle(p, position);

  // The canvas is made once per process and cleared by Cls on each input, so one input's drawing
  // does not remain for the next.
  static MapCanvas* canvas = [] {
    auto* c = new MapCanvas;
    c->ensureImageSize(QSize(160, 160));
    return c;
  }();
  canvas->Cls();
  MapView view;
  view.axis_mode = 1;
  view.view_scale = 1;
  heimen_out(*canvas, view, planes, position);
  return 0;
}
