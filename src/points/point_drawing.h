#pragma once
// The survey-point layer of the map (chiten_out): the section line A-A', the route logs,
// and every entry of the point table with its symbol, line or area, the geologic map of a
// linked 3D model, its number label and its attitude marks. It draws over whatever the
// canvas holds and erases nothing.
#include "core/igrf.h"
#include "interaction/attitude_reading.h"
#include "maps/device_context.h"
#include "maps/map_view.h"
#include "maps/primitives.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

class PointTable;
struct PointRecord;
class RouteLogCache;

// What the main window's controls say at the moment of drawing.
struct PointLayerSettings {
  bool Check5 = true;   // "地点表示": symbols and area anchors
  bool Check2 = false;  // "地点番号を表示": number labels
  bool Check6 = false;  // "範囲を透過": areas drawn see-through (mask pen)
  bool Check8 = false;  // "経路表示": route logs
  bool Option9 = false; // labels show the measurement number ("走向傾斜計測番号"); else Option8
  QString Combo8 = QStringLiteral("1.0");  // mark size: the scale k of the attitude marks
  double symbol_size_factor = 1;           // the size box Text1: symbols and labels
  // The current section line A-A' in map coordinates.
  double sectionX1 = 0, sectionY1 = 0, sectionX2 = 0, sectionY2 = 0;
  QString data_folder;  // Dir4.Path: where the route lists lie
};

// Readings kept per table entry from one drawing to the next, so that a redraw after a pan
// does not read every strike, dip and number label again. A kept reading is used only
// while the texts and the position it was made from are unchanged; all are dropped when
// the declination source changes.
class PointReadingCache {
 public:
  // `generation` names the declination function the next drawing passes (for example
  // DeclinationMemo::generation()); a new value drops every kept reading.
  void setDeclinationSource(quint64 generation);
  void clear() { slots_.clear(); }

  // One attitude reading (Dip_Strike_Trance_S) and what it was read from besides its two
  // texts.
  struct Reading {
    QString f19;
    double x = 0, y = 0;
    double azimuth = 0, dipValue = 0;
    // The declination read, when hasDeclination (kept apart, beside `valid`, rather than as
    // an optional: the flags share one word).
    double declinationValue = 0;
    bool valid = false, hasDeclination = false;
    std::optional<double> declination() const {
      return hasDeclination ? std::optional<double>(declinationValue) : std::nullopt;
    }
  };
  // A reading with the two texts it was read from.
  struct Attitude {
    Reading reading;
    QString strike, dip;
  };
  // The texts fields 7 and 8 were normalised from, kept only for a slot where one of them
  // was not already trimmed and in capitals (few are): elsewhere each is the normalised
  // text itself.
  struct RawTexts {
    QString strike, dip;
  };
  // What a drawing reads of a slot at every point comes first, what it reads only when a
  // text changed (and the lineation, seldom drawn) last: a pan walks the slots of every
  // point, and fewer of their cache lines are then brought in. A slot is made for every
  // point of the table at the first drawing, and its bytes are fresh memory then: it holds
  // no text twice and no flag in a word of its own.
  struct Slot {
    // Made as the members say, without first clearing the whole slot (as a vector's
    // value-initialisation of a slot without a constructor of its own would).
    Slot() {}
    // Fields 7 and 8 after trimming and upper-casing.
    QString strike, dip;
    // The reading of `strike` and `dip`: made invalid where either changes.
    Reading plane;
    bool labelValid = false, labelOption9 = false;
    // The label shows its number text as it is: labelText is not kept.
    bool labelIsNumber = false;
    // `mark` holds ends and places for its a, d, k and dip.
    bool markValid = false;
    int labelColour = 0;
    QString labelNumber;
    QString labelText;
    const QString& shownLabel() const { return labelIsNumber ? labelNumber : labelText; }
    // The number label's and the dip text's kept ink.
    LabelMemo numberMemo, dipMemo;
    // The strike-and-dip mark's ends and its dip text's place relative to the point, for
    // the reading and mark scale they were computed from and the slot's `dip` (a pan moves
    // the point only), when markValid (made invalid where field 7 or 8 changes).
    struct Mark {
      double a = 0, d = 0, k = 0;
      double strikeX[2]{}, strikeY[2]{};
      // A dip tick's end and its text's offset from it (tickX, tickY, textX, textY), or for
      // a dip of 0 the cross bar's ends (barX[0], barY[0], barX[1], barY[1]): a mark has
      // one or the other, never both.
      double side[4]{};
    } mark;
    // Fields 7 and 8 before trimming and upper-casing, where either differs; null: both are
    // `strike` and `dip`.
    std::unique_ptr<RawTexts> raw;
    // The lineation's reading, made when the point first draws a lineation (few do).
    std::unique_ptr<Attitude> lineation;
    Attitude& lineationReading() {
      if (!lineation) lineation = std::make_unique<Attitude>();
      return *lineation;
    }
  };
  // The bytes at the start of a slot that a drawing reads at every point.
  static size_t readAtEveryPoint() {
    static const Slot s;
    return static_cast<size_t>(reinterpret_cast<const char*>(&s.raw) - reinterpret_cast<const char*>(&s));
  }
  // The slot of entry `index` (0-based) of a table of `count` entries.
  Slot& slot(size_t index, size_t count);
  // The number of slots: the entries of the table last drawn, 0 after clear().
  size_t size() const { return slots_.size(); }

 private:
  quint64 generation_ = ~quint64(0);
  std::vector<Slot> slots_;
};

// One attitude mark as the map drew it: a strike-and-dip mark (the strike line's azimuth,
// declination included, and the signed dip: positive draws the dip tick 90 degrees
// clockwise of it) or a lineation arrow (its direction).
struct DrawnAttitude {
  size_t index = 0;  // the table entry
  bool arrow = false;
  double azimuth = 0;
  double dip = 0;
};

// Services the layer calls that live elsewhere.
struct PointLayerServices {
  // The declination at a point; empty: the program folder's IGRF model.
  DeclinationFn declination{};
  // Computes the declinations of many points ahead of a drawing that reads its points
  // afresh, so that `declination` then finds them made (two are computed for little more
  // than the work of one); empty: each is computed when read.
  std::function<void(std::span<const modFunction::DeclinationModel::LatLon>)> prepareDeclinations{};
  // Gmap_out: the geologic map of the 3D model in a folder; empty: none is drawn.
  std::function<void(DeviceContext&, const QString&)> Gmap_out{};
  // Parsed route logs; null: the cache the redraws share.
  RouteLogCache* routes = nullptr;
  // Readings kept between drawings; null: every entry is read afresh.
  PointReadingCache* readings = nullptr;
  // Told of every attitude mark drawn (what the other outputs are held to); empty: none.
  std::function<void(const DrawnAttitude&)> drawn{};
};

// What a call leaves for the main window.
struct PointLayerResult {
  // Label15's new caption, set when an attitude mark was drawn: the declination at the
  // last point that got a mark, or a caption saying that none could be computed.
  std::optional<QString> label15;
  // A mark that should have been turned by the declination was drawn without it: no
  // model could be read.
  bool declinationMissing = false;
  // models_folder: the link of the last entry whose 3D model map was drawn.
  std::optional<QString> models_folder;
};

// The symbol and target words whose meaning the two interface languages share: an area
// ("範囲" or "Area"), a line ("線" or "Line"), a lineation ("線構造" or "Lineation"), as
// the one table of kind words (kind_words.h) says.
bool isAreaSymbol(const QString& symbol);
bool isLineSymbol(const QString& symbol);
bool isLineationTarget(const QString& target);

// The number label of field 9 and its colour for the label option (Option9 or Option8).
struct NumberLabel {
  QString text;
  int colour = 0;
};
NumberLabel numberLabel(const QString& field9, bool option9);

// Where the dip text of a strike-and-dip mark goes (its top-left corner, canvas units),
// from E, the end of the dip tick, and the azimuth a of the strike.
QPointF dipTextPosition(const QString& dip, QPointF e, double a);

// RGB(r, g, b) of three colour components: whole numbers, limited to 0..255.
int colourValue(double r, double g, double b);

// chiten_out(hdc): draws the layer onto `dc` through `view`. Fields 7 and 8 of every entry
// are trimmed (and brought to capitals, as the reading of the table does) in the table.
PointLayerResult chiten_out(DeviceContext& dc, MapView& view, PointTable& table, const PointLayerSettings& settings,
                            const PointLayerServices& services = {});

// The table normalisation (Dip_Strike_Trance): every strike and dip text in capitals.
void Dip_Strike_Trance(PointTable& table);

}  // namespace vantrel
