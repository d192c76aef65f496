#pragma once
// The point panel's own buttons beside Save: Close with its save question, the memo, the
// end of line input, the mark and line colours, the point-link panel Frame16 and the last
// GPS position. What they need of the main window comes through PanelHost.
#include "interaction/map_mouse_state.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "points/point_commands.h"
#include "points/point_panel.h"
#include "points/point_table.h"

#include <QObject>
#include <QString>

namespace vantrel {

class PanelHost : public PanelMarkers {
 public:
  virtual MapView& mapView() = 0;
  virtual DeviceContext& canvasDC() = 0;  // Picture1's drawing context
  virtual void refreshCanvas() = 0;
  virtual void Gamen_out() = 0;
  virtual void showShape2(double leftTwips, double topTwips) = 0;
  // Element k of the rubber-band line kakomi: its ends in canvas twips; false when the
  // window holds no such element.
  virtual bool kakomiElement(int k, double& x1, double& y1, double& x2, double& y2) const = 0;
  virtual void hideKakomi(int k) = 0;
  // Dir4: the data folder of the settings panel.
  virtual QString dataFolder() const = 0;
  // Opens a document through the opener; a refusal is shown in the panel's Label3.
  virtual void Shell_file(const QString& path) = 0;
};

class PanelCommands {
 public:
  // Connects the buttons and lists of both panels to the handlers below.
  PanelCommands(PointPanel& panel, PointLinkPanel& link, PointTable& table, MapMouseState& mouse,
                PointCommands& save, PanelHost& host);

  void Command22_Click();  // close
  // An unsaved point is offered for saving (Yes saves, No drops it); false while it stays
  // unsaved because its save was refused, so nothing typed is lost.
  bool offerUnsavedPoint();
  void Command23_Click();  // memo
  void Command6_Click();   // start of line input
  void Command31_Click();  // end of line input
  void Command4_Click();   // mark colour
  void Command8_Click();   // line colour
  void Command41_Click();  // show the point-link panel
  void Command42_Click();  // register the link
  void Command43_Click();  // hide the point-link panel
  void Drive8_Change();
  void Dir8_Change();
  void Command36_Click();  // last GPS position

  // The colour dialog's number (red in the low byte) split as the panel keeps it.
  static std::array<double, 3> colourParts(int c);

 private:
  void chooseColour(bool mark);
  void message(const QString& japanese, const QString& english);

  PointPanel& panel_;
  PointLinkPanel& link_;
  PointTable& table_;
  MapMouseState& mouse_;
  PointCommands& save_;
  PanelHost& host_;
  QObject connections_;  // the buttons' connections end with this object
};

}  // namespace vantrel
