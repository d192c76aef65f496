#pragma once
// The map mouse modes and the click data of the last press on the map canvas. The main
// window owns one; the mouse handlers change it and the point commands read it.
#include <QString>

namespace vantrel {

struct MapMouseState {
  // ---- modes; 0 is off
  int SectionLineMode = 0;  // 1 waiting for the first end, 2 for the second
  int DragRectMode = 0;     // 0 a left drag pans; 1 rectangle zoom armed; 2 first corner placed
  int LineInputOn = 0;      // 1 while left clicks add line or area vertices
  int VertexCount = 0;      // vertices entered so far
  int MoveMode = 0;         // 1: a right click moves the edited point; the new-point command sets -1

  // ---- the last press
  float ClickMouseX = 0, ClickMouseY = 0;  // twips on the canvas
  double ClickMapX = 0, ClickMapY = 0;     // map position (also kept up to date by moves)
  QString NewPointXText, NewPointYText;    // the clicked map X and Y through "#####0.#0"
  float PanStartX = 0, PanStartY = 0;      // last left press while DragRectMode was 0
};

}  // namespace vantrel
