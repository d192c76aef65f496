// One control of a window, as the start-up benchmark's Qt-only peer builds it again: the
// main window's controls are written out by `bench_start --dump-controls` (kinds, nesting,
// places, captions, items, what is hidden) into main_window_controls.inc.
#pragma once

namespace startpeer {

enum ControlFlag : unsigned {
  kHidden = 1u << 0,
  kDisabled = 1u << 1,
  kAutoFill = 1u << 2,
  kCheckable = 1u << 3,
  kChecked = 1u << 4,
  kCentral = 1u << 5,
  kReadOnly = 1u << 6,
  kFlat = 1u << 7,
  kAutoRaise = 1u << 8,
  kWordWrap = 1u << 9,
  kEditable = 1u << 10,
  kHorizontal = 1u << 11,
  kIcon = 1u << 12,
  kIgnoredWidth = 1u << 13,  // a status-bar part sized by its share of the bar
  kStatusPart = 1u << 14,
  kOwnWindow = 1u << 15,  // a window of its own, owned by its parent
  kDefault = 1u << 16,
};

struct Control {
  const char* kind;  // the Qt class built: QLabel, QGroupBox, ...
  int parent;        // index of the parent in the table; -1 for the main window
  const char* name;
  int x, y, w, h;
  unsigned flags;
  const char* text;   // caption, title or text
  const char* tip;    // tool tip
  const char* items;  // combo and list items, one a line; menu entries: "@N" a submenu,
                      // "-" a separator, else "<flags>|<text>" (c checkable, x checked,
                      // d disabled, h hidden)
  const char* font;   // QFont::toString() of a font set on the control, or ""
  int a, b, c, d, e;  // by kind: label alignment and frame style; scroll bar minimum,
                      // maximum, value, page and single step; line edit alignment and
                      // length; current item; icon width and height; status part stretch (e)
};

}  // namespace startpeer
