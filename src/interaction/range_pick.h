#pragma once
// The range pick's results, for the windows that use the picked range: the 3D model export
// (the 3D panel's boxes G_do, G_fun, G_byo) and the region export to the field terminal
// (chikeizu_sel's labels 度, 分, 秒).
//
// How a window takes part:
// - The region export window implements RangePickSink; while it is shown, every corner
//   press calls setRangeCorner with the label index (0 first corner longitude, 1 first
//   corner latitude, 2 second corner longitude, 3 second corner latitude).
// - Its "領域キャンセル" (Command5_Click) finds the main window's RangePickControl with
//   dynamic_cast<RangePickControl*>(mainWindow) and calls restartRangePick().
// - Anyone may read the numeric corners from RangePickControl::rangePick() rather than
//   parse texts; dmsValue() turns a row of texts back into degrees x 100000.
#include "interaction/dms.h"

namespace vantrel {

struct RangeCorner {
  bool set = false;
  double lon = 0, lat = 0;  // degrees x 100000, as henkan_M gives them
  DmsTexts lonText, latText;
};

// first: the upper-left press; second: the lower-right press. A new first corner clears
// the second.
struct RangePickResult {
  RangeCorner first, second;
};

class RangePickSink {
 public:
  virtual ~RangePickSink() = default;
  // The labels 度(index), 分(index), 秒(index).
  virtual void setRangeCorner(int index, const DmsTexts& texts) = 0;
};

// Implemented by the main window.
class RangePickControl {
 public:
  virtual ~RangePickControl() = default;
  // range_select_mode := 1 and the rectangle kakudai hidden ("領域キャンセル").
  virtual void restartRangePick() = 0;
  virtual const RangePickResult& rangePick() const = 0;
};

}  // namespace vantrel
