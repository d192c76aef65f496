/*
 * Connects the point panel's and the link panel's buttons and lists to handlers, all tied to
 * connections_ so that they end together with it. The handlers close the panel after offering to
 * save, open the point's memo, and store the line vertices taken from the rubber-band frames. They
 * also set the mark or line colour, link a document (copying it into the data folder), and show
 * the last GPS position on the map. They share panel_.PointSaved, mouse_.LineInputOn and
 * VertexCount, and the table entry of panel_.SelectedPoint.
 */
#include "points/panel_commands.h"

#include "core/basic_number.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "interaction/polylines.h"
#include "interaction/rubber_bands.h"
#include "points/point_files.h"
#include "state/program_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace vantrel {
// A line accepted by Command31's vertex limit therefore always fits in what the save writes.
static_assert(kLineInputVertices == kVerticesPerLine, "line input stops where the save stops");
namespace {

bool japanese() { return programState().japanese(); }

// Packs red + 256 green + 65536 blue, with each part rounded and clamped to 0..255. For example,
// {255, 0, 0} gives 255. This is the reverse byte order of observation.cpp's 0xRRGGBB.
int colourNumber(const std::array<double, 3>& c) {
  auto comp = [](double v) {
    const double r = std::nearbyint(v);
    return static_cast<int>(r < 0 ? 0 : (r > 255 ? 255 : r));
  };
  return comp(c[0]) + 256 * comp(c[1]) + 65536 * comp(c[2]);
}

}  // namespace

PanelCommands::PanelCommands(PointPanel& panel, PointLinkPanel& link, PointTable& table, MapMouseState& mouse,
                             PointCommands& save, PanelHost& host)
    : panel_(panel), link_(link), table_(table), mouse_(mouse), save_(save), host_(host) {
  // Each button is paired with its handler's member pointer, and the connect loop below calls that
  // handler on this object.
  const std::pair<QPushButton*, void (PanelCommands::*)()> buttons[] = {
      {panel.Command22, &PanelCommands::Command22_Click}, {panel.Command23, &PanelCommands::Command23_Click},
      {panel.Command6, &PanelCommands::Command6_Click},   {panel.Command31, &PanelCommands::Command31_Click},
      {panel.Command4, &PanelCommands::Command4_Click},   {panel.Command8, &PanelCommands::Command8_Click},
      {panel.Command41, &PanelCommands::Command41_Click}, {link.Command42, &PanelCommands::Command42_Click},
      {link.Command43, &PanelCommands::Command43_Click},  {panel.Command36, &PanelCommands::Command36_Click}};
  for (const auto& [button, handler] : buttons)
    QObject::connect(button, &QPushButton::clicked, &connections_, [this, h = handler] { (this->*h)(); });
  QObject::connect(link.Drive8, &DriveList::changed, &connections_, [this] { Drive8_Change(); });
  QObject::connect(link.Dir8, &FolderList::changed, &connections_, [this] { Dir8_Change(); });
}

// Shows only the Japanese text when the program is in Japanese, and the English text otherwise,
// with an Ok button and a warning icon.
void PanelCommands::message(const QString& ja, const QString& en) {
  prompter().message(japanese() ? ja : en, QString(), MsgButtons::Ok, MsgIcon::Warning);
}

// c holds red in its low byte, so its six hex digits read blue, green, red. For example, c = 255
// gives "0000FF", hence r = 255, g = 0, b = 0. The ok flags are not checked.
std::array<double, 3> PanelCommands::colourParts(int c) {
  // Six hexadecimal digits blue, green, red, as the dialog's number is written.
  const QString hex = (QStringLiteral("000000") + QString::number(static_cast<uint>(c), 16).toUpper()).right(6);
  bool ok = false;
  const double b = hex.mid(0, 2).toInt(&ok, 16);
  const double g = hex.mid(2, 2).toInt(&ok, 16);
  const double r = hex.mid(4, 2).toInt(&ok, 16);
  return {r, g, b};
}

// True means the caller may go on. A saved or unchanged panel goes on without a question. In a
// language other than Japanese or English, no question is shown and the answer stays No. No also
// goes on without saving. Only a Yes whose save fails stops the caller.
bool PanelCommands::offerUnsavedPoint() {
  if (panel_.PointSaved != 0) return true;
  // A panel left as it was opened holds nothing to save: no question.
  if (!panel_.changedSinceOpened()) return true;
  MsgAnswer answer = MsgAnswer::No;
  if (programState().japanese())
    answer = prompter().message(QStringLiteral("データが保存されていません。保存しますか。"), QString(),
                                MsgButtons::YesNo, MsgIcon::Question);
  else if (programState().english())
    answer = prompter().message(QStringLiteral("Data is not preserved. Do preserve it?"), QString(),
                                MsgButtons::YesNo, MsgIcon::Question);
  if (answer != MsgAnswer::Yes) return true;
  save_.savePoint();
  // A save that was refused has told why.
  return panel_.PointSaved != 0;
}

void PanelCommands::Command22_Click() {
  // The panel stays open while its point could not be saved.
  if (!offerUnsavedPoint()) return;
  // Gamen_out runs before the panel is closed.
  host_.Gamen_out();
  closePointPanel(panel_, host_);
}

// The memo field's text names the file, and an existing file is handed to Shell_file. An unsafe
// name or a missing file does nothing.
void PanelCommands::Command23_Click() {
  const QString name = panel_.memo->text();
  // The memo is named after the registration number: one name inside the memo folder.
  if (!isSafeComponent(name + QStringLiteral(".txt"))) return;
  const QString path = joinPath(findCaseInsensitive(host_.dataFolder(), QStringLiteral("chisou_men")), QStringLiteral("txt"),
                                name + QStringLiteral(".txt"));
  if (fileExists(path)) host_.Shell_file(path);
}

// Arms line input; Command31 later reads the vertices that were entered.
void PanelCommands::Command6_Click() { mouse_.LineInputOn = 1; }

void PanelCommands::Command31_Click() {
  const int n = mouse_.VertexCount;
  if (n < 1) {
    // No vertex was entered: a line left over from earlier input is not stored again.
    mouse_.LineInputOn = 0;
    mouse_.VertexCount = 0;
    return;
  }
  // Arrays are 1-based with index 0 unused, so n vertices need n + 1 slots.
  std::vector<double> X(static_cast<size_t>(n) + 1), Y(static_cast<size_t>(n) + 1);
  MapView& view = host_.mapView();
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, xm = 0, ym = 0;
  // Vertex 1 is the start of frame 0, and vertex k + 1 is the end of frame k - 1. For n = 3, that
  // gives the start of frame 0, the end of frame 0 and the end of frame 1, so n - 1 frames are
  // read.
  host_.kakomiElement(0, x1, y1, x2, y2);
  view.henkan_M(x1, y1, X[1], Y[1], xm, ym);
  for (int k = 1; k <= n - 1; ++k) {
    host_.kakomiElement(k - 1, x1, y1, x2, y2);
    view.henkan_M(x2, y2, X[static_cast<size_t>(k) + 1], Y[static_cast<size_t>(k) + 1], xm, ym);
  }
  // The frames are hidden before the limit check, so a refused line also leaves no rubber bands on
  // the canvas.
  for (int j = 1; j <= n; ++j) host_.hideKakomi(j - 1);
  if (n > kVerticesPerLine) {
    message(QStringLiteral("線・範囲の頂点は%1点までです(入力は%2点)。線は登録されませんでした。").arg(kVerticesPerLine).arg(n),
            QStringLiteral("A line or area holds at most %1 vertices (%2 were entered); the line was not stored.")
                .arg(kVerticesPerLine)
                .arg(n));
    mouse_.LineInputOn = 0;
    mouse_.VertexCount = 0;
    return;
  }
  // The vertices go to the table only when a valid point is selected. The line is still drawn on
  // the canvas either way.
  if (table_.valid(panel_.SelectedPoint)) {
    PointEntry& e = table_.at(panel_.SelectedPoint);
    e.vx.assign(X.begin() + 1, X.end());
    e.vy.assign(Y.begin() + 1, Y.end());
    panel_.verticesEntered = true;
  }
  sen_out(host_.canvasDC(), view, n, X, Y, 2, colourNumber(panel_.PanelMarkColour));
  host_.refreshCanvas();
  // Input ends and the counter is reset, so the next line starts from vertex 0.
  mouse_.LineInputOn = 0;
  mouse_.VertexCount = 0;
}

// The dialog starts at the current colour, whose low byte is red. The chosen colour is packed the
// same way and split again by colourParts. It is then stored on the selected entry, if any, and
// shown on the panel.
void PanelCommands::chooseColour(bool mark) {
  const std::array<double, 3>& now = mark ? panel_.PanelMarkColour : panel_.PanelLineColour;
  const int c0 = colourNumber(now);
  const auto chosen = prompter().chooseColor(QColor(c0 & 0xFF, (c0 >> 8) & 0xFF, (c0 >> 16) & 0xFF));
  // A cancelled dialog changes nothing.
  if (!chosen || !chosen->isValid()) return;
  const int c = chosen->red() + 256 * chosen->green() + 65536 * chosen->blue();
  const auto [r, g, b] = colourParts(c);
  if (table_.valid(panel_.SelectedPoint)) {
    PointEntry& e = table_.at(panel_.SelectedPoint);
    (mark ? e.mark : e.line) = {r, g, b};
  }
  if (mark) panel_.setMarkColour(r, g, b);
  else panel_.setLineColour(r, g, b);
}

void PanelCommands::Command4_Click() { chooseColour(true); }
void PanelCommands::Command8_Click() { chooseColour(false); }

void PanelCommands::Command41_Click() {
  // Opening the link panel counts as a change, so the point must be saved again.
  panel_.PointSaved = 0;
  QWidget* parent = link_.parentWidget();
  // The link panel is placed over Frame6 in the parent's coordinates; without a parent, Frame6's
  // own position is used.
  const QPoint at = parent ? panel_.Frame6->mapTo(parent, QPoint(0, 0)) : panel_.Frame6->pos();
  link_.move(at);
  // The first opening starts the folder list at the data folder, or at the home folder if that
  // cannot be set, and fills the file list.
  if (link_.Dir8->path().isEmpty()) {
    const QString start = host_.dataFolder();
    if (!link_.Dir8->setPath(start)) link_.Dir8->setPath(QDir::homePath());
    Dir8_Change();
  }
  link_.show();
  link_.raise();
}

void PanelCommands::Command43_Click() { link_.hide(); }

void PanelCommands::Drive8_Change() { link_.Dir8->setPath(link_.Drive8->drive()); }

void PanelCommands::Dir8_Change() { link_.File10->setPath(link_.Dir8->path()); }

namespace {
QByteArray contentsOf(const QString& path) { return readBoundedFile(path, kCopyFileLimit).bytes; }
}  // namespace

void PanelCommands::Command42_Click() {
  // A typed text longer than 10 characters becomes the link as it stands. Nothing is copied, and
  // the link panel stays open.
  if (link_.Text12->text().size() > 10) {
    panel_.Label3->setPath(link_.Text12->text());
    return;
  }
  const QString file = link_.File10->fileName();
  const QString folder = link_.Dir8->path();
  const QString source = joinPath(folder, file);
  // A file of that name in any case is the one the copy would replace.
  const QString target = findCaseInsensitive(host_.dataFolder(), file);

  // Kind 1 means some subfolder's path contains "chisou_men". Kind 2 needs a chosen file in a
  // folder whose path contains "水位", and because it is set later it overrides kind 1.
  int kind = 0;
  for (const QString& sub : link_.Dir8->subfolders())
    if (joinPath(folder, sub).contains(QStringLiteral("chisou_men"))) kind = 1;
  if (folder.contains(QStringLiteral("水位")) && !file.isEmpty()) kind = 2;

  QString linkText = file;
  // For a copy, the link is the target's file name, in the letter case an existing file in the
  // data folder already has.
  if (kind == 0 && !file.isEmpty()) linkText = QFileInfo(target).fileName();
  if (kind == 2) {
    linkText = source;
  } else if (kind == 1) {
    linkText = folder;
  } else if (!file.isEmpty()) {
    // The file is copied into the data folder; a copy that fails is told and the link kept.
    const QFileInfo src(source), dst(target);
    // A source that already is the target is linked without copying.
    if (src.absoluteFilePath() != dst.absoluteFilePath()) {
      const FileRead in = readBoundedFile(source, kCopyFileLimit);
      QString error;
      if (!in.ok()) {
        error = readFaultText(in, source, programState().english());
      } else {
        const QByteArray& bytes = in.bytes;
        // An existing target with the same bytes is linked without writing. A missing target is
        // written without asking.
        if (dst.isFile() && contentsOf(target) != bytes) {
          // Another document of that name may be the link of other points: replaced only
          // when the user agrees.
          const QString shown = QDir::toNativeSeparators(target);
          if (prompter().message(programState().english()
                                     ? QStringLiteral("%1 exists already in the data folder with other contents. "
                                                      "Replace it?")
                                           .arg(shown)
                                     : QStringLiteral("データフォルダに内容の異なる %1 があります。置き換えますか。").arg(shown),
                                 QString(), MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
            return;
          // A failed write that gave no reason reports the target path instead.
          if (!writeBytes(target, bytes, &error) && error.isEmpty()) error = target;
        } else if (!dst.isFile() && !writeBytes(target, bytes, &error) && error.isEmpty()) {
          error = target;
        }
      }
      // On any error the link and the link panel stay as they were.
      if (!error.isEmpty()) {
        message(QStringLiteral("[%1]をデータフォルダにコピーできませんでした。リンクは変更していません。\n").arg(file) + error,
                QStringLiteral("[%1] could not be copied into the data folder; the link is unchanged.\n").arg(file) + error);
        return;
      }
    }
  }
  panel_.Label3->setPath(linkText);
  link_.hide();
}

void PanelCommands::Command36_Click() {
  const QString mask = QStringLiteral("############0.#0");
  // The last GPS longitude and latitude are multiplied by 100000 and written through the mask.
  panel_.Text14[0]->setText(formatMask(panel_.LastGpsLon * 100000, mask));
  panel_.Text14[1]->setText(formatMask(panel_.LastGpsLat * 100000, mask));
  float px = 0, py = 0;
  // The position is read back from the texts, so the marker stands where the rounded values shown
  // say.
  host_.mapView().henkan_px(val(panel_.Text14[0]->text()), val(panel_.Text14[1]->text()), px, py);
  host_.showShape2(px * 7.5 - 75, py * 7.5 - 75);
}

}  // namespace vantrel
