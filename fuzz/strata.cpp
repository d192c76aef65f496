// The stratum files of a data folder: the same bytes as souzyo.dat, S.par and S.dac, read by
// the stratum settings window (the rows, the surface lists, the displacement panel) and line
// by line through the parsers it uses. Read, saved unchanged and read again, the window holds
// the same surfaces with the same attributes.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "state/program_state.h"
#include "strata/frm_SouzyoSet.h"
#include "strata/stratum_files.h"

#include <QListWidget>

using namespace vantrel;

namespace {

// The registered list and every row as the save writes it.
QStringList records(const frm_SouzyoSet& w) {
  QStringList out;
  for (int e = 0; e < w.List2->count(); ++e) out << QStringLiteral("registered ") + w.List2->item(e)->text();
  for (int i = 0; i < kSurfaceRows; ++i)
    if (!w.Label2[size_t(i)]->text().isEmpty()) out << formatSurfaceAttributeLine(w.rowValues(i));
  return out;
}

// The save keeps what the window shows when every surface fits in its rows and no name is
// registered twice (a name listed twice is one surface, one .par: the lower row's values
// win, as they always did).
bool savedUnchanged(const QStringList& lines) {
  QStringList names;
  for (const QString& l : lines) {
    const QString n = surfaceNameOf(l);
    if (n.isEmpty()) continue;
    if (names.contains(n)) return false;
    names << n;
  }
  return names.size() <= kSurfaceRows;
}

}  // namespace

VANTREL_FUZZ_TARGET(strata) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QString folder = fuzz::home() + QStringLiteral("/data");
  fuzz::clearFolder(QStringLiteral("data/chisou_men"));
  for (const char* name : {"souzyo.dat", "S.par", "S.dac", "T.PAR"})
    fuzz::writeInput(QStringLiteral("data/chisou_men/") + QLatin1String(name), bytes);
  programState().data_folder = folder;

  const auto lines = readSouzyoLines(folder, 40);
  if (lines) {
    for (const QString& line : *lines) {
      const SurfaceAttributes a = parseSurfaceAttributeLine(line);
      formatSurfaceAttributeLine(a);
      souzyoLineOf(line, 3);
      surfaceNameOf(line);
      numbersBeyondRange(line);
      formatDisplacementLine(parseDisplacementLine(line));
      for (const QString& f : line.split(QLatin1Char(','))) {
        checkBoxValue(f);
        colourComponent(f);
      }
    }
  }
  static auto* window = new frm_SouzyoSet;
  window->chisou_set_r();
  window->fileset();

  // The rows a read fills are wholly set by it, and it clears the rest, so one window serves.
  if (lines && savedUnchanged(*lines)) {
    const QStringList first = records(*window);
    if (window->chisou_set_w())
      fuzz::requireSame("strata", QStringLiteral("souzyo.dat and .par"), first, records(*window));
  }
  return 0;
}
