#pragma once
// The point commands of the main window: a new point at the right click (mnu_sinki), the
// point nearest to it into the panel (mnu_henkou), its deletion (mnu_del), Save of the
// panel into the point file (savePoint, the design's Command9) and the copy to another surface's file (Command40).
// What they need of the main window comes through PointHost.
#include "core/today.h"
#include "interaction/map_mouse_state.h"
#include "points/point_file_keeper.h"
#include "points/point_panel.h"
#include "points/point_table.h"
#include "points/registration_number.h"

#include <QDate>
#include <QPointF>
#include <QStringList>

#include <optional>

namespace vantrel {

// The map's markers of the point in the panel, hidden when the panel closes.
class PanelMarkers {
 public:
  virtual ~PanelMarkers() = default;
  virtual void hideShape2() = 0;  // the position marker
  virtual void hideShape8() = 0;  // the cut-out frame
};

// Closes the point panel after its point is saved, or by its Close button: its frames, the
// map's markers of the point, the panel and its Save and Close buttons.
void closePointPanel(PointPanel& panel, PanelMarkers& markers);

class PointHost : public PanelMarkers {
 public:
  // henkan_px under the current map view.
  virtual void henkan_px(double x, double y, float& px, float& py) = 0;
  // The position marker Shape2 (twips of the canvas) and its width.
  virtual void showShape2(double leftTwips, double topTwips) = 0;
  virtual double shape2Width() const = 0;
  virtual void Gamen_out(const QString& path) = 0;
  virtual void setRedrawMode(int mode) = 0;
  // List1: the sheet images of the map folder, and its selected text.
  virtual QStringList List1Items() const = 0;
  virtual QString List1Text() const = 0;
  // The basic settings: Option4 and the file name chosen in File11.
  virtual NumberingScheme numberingScheme() const = 0;
  virtual QString chosenPointFile() const = 0;
  // Top-left of Picture1 in the coordinates of the panel's parent, twips.
  virtual QPointF picture1TopLeft() const = 0;
  // Map units within which a click finds a point: the radius of the link click
  // (`pointPickRadius`), so Change and Delete reach the point a click on its mark opens.
  virtual double pickRadius() const = 0;
};

class PointCommands {
 public:
  PointCommands(PointPanel& panel, PointTable& table, MapMouseState& mouse, PointHost& host)
      : panel_(panel), table_(table), mouse_(mouse), host_(host) {}
  ~PointCommands();
  PointCommands(const PointCommands&) = delete;
  PointCommands& operator=(const PointCommands&) = delete;

  void mnu_sinki_Click(const QDate& today = todaysDate());
  void mnu_henkou_Click();
  void mnu_del_Click();
  // The panel's Save (Command9_Click in the design): refused with a message when it cannot
  // be, else the panel read, the point file changed through its keeper, the outcome told
  // and the panel closed.
  void savePoint();
  void Command40_Click();

  // The nearest entry strictly within `radius` map units of (x, y), lowest index on a tie;
  // 0 when none.
  static int nearestPoint(const PointTable& t, double x, double y, float start, double radius);

 private:
  void fillSymbolLists();    // step A
  void setFileCaption();     // step B
  void fillTargetFiles();    // step C
  void placeMarker(double x, double y);  // step D
  void placePanelAtClick();  // step E.1
  bool fileNameUsable();
  // Reads the panel into `rec`; false (with a message) when a text would shift fields.
  bool readPanel(PointRecord& rec);

  // The steps of savePoint.
  struct PanelPoint {
    PointEntry rec;
    bool partlyRead = false;  // the line as opened held parts that could not be read
    bool removing = false;    // X is -9999: the point is removed
  };
  struct SaveOutcome;
  // False, with a message where one is due, when nothing may be saved now.
  bool saveAllowed();
  // The point to save: the panel over the point as opened; nullopt when the panel holds
  // something that cannot be saved (said) or the user declined.
  std::optional<PanelPoint> pointOfPanel();
  // The point file changed through its keeper: the line replaced, removed or appended.
  SaveOutcome changeFile(const QString& path, const QString& folder, const QString& name, PanelPoint& point);
  void renumberIfTaken(PointEntry& rec, const QString& folder, SaveOutcome& out);
  void appendPoint(PointFileLines& f, const PointEntry& rec, SaveOutcome& out);
  // Asks whether a point removed meanwhile by another window is added again.
  bool addedAgain(const QString& name);
  bool changeLine(PointFileLines& f, const PointFileLines::Match& m, const QString& name, const PanelPoint& point,
                  SaveOutcome& out);
  // Tells what the save did; false when nothing was saved (failed or cancelled).
  bool reportSave(const SaveOutcome& outcome, const QString& name, const QString& folder);
  void message(const QString& japanese, const QString& english);
  // The caption of the first field of `rec` holding "-9999" (which makes a line no point);
  // "" when none does.
  QString skipMarkField(const PointRecord& rec) const;

  // The table's entry of the point in the panel, found again by what it was when the panel
  // took it; table_.count() + 1 when it is no longer there.
  int editedEntry(int hint) const;

  PointPanel& panel_;
  PointTable& table_;
  MapMouseState& mouse_;
  PointHost& host_;
  // The point the panel took: a new one (its entry reserved), or a line of the point file
  // (its number and bytes). A read of the table since (another window's redraw, or Save's
  // own read of a file changed meanwhile) may have moved it or dropped a reserved entry.
  struct Edited {
    bool isNew = false;
    int source = 0;  // the file of the read it came from (0: the point file)
    QString number;  // field 9 as it was
    qsizetype fileLine = -1;
    QByteArray raw;
    // A new point's number as given: its prefix, where its serial starts and its digits.
    QString reservedNumber, prefix;
    int serialFrom = 0, serialDigits = 0;
  } edited_;
};

}  // namespace vantrel
