// The stratum files of a data folder: the same bytes as souzyo.dat, S.par and S.dac, read by
// the stratum settings window (the rows, the surface lists, the displacement panel) and line
// by line through the parsers it uses.
#include "fuzz_target.h"

#include "core/cp932.h"
#include "state/program_state.h"
#include "strata/frm_SouzyoSet.h"
#include "strata/stratum_files.h"

using namespace vantrel;

VANTREL_FUZZ_TARGET(strata) {
  fuzz::setUp();
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const QString folder = fuzz::home() + QStringLiteral("/data");
  for (const char* name : {"souzyo.dat", "S.par", "S.dac", "T.PAR"})
    fuzz::writeInput(QStringLiteral("data/chisou_men/") + QLatin1String(name), bytes);
  programState().data_folder = folder;

  if (const auto lines = readSouzyoLines(folder, 40)) {
    for (const QString& line : *lines) {
      const SurfaceAttributes a = parseSurfaceAttributeLine(line);
      formatSurfaceAttributeLine(a);
      souzyoLineOf(line, 3);
      surfaceNameOf(line);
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
  return 0;
}
