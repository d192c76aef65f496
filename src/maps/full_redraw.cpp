#include "maps/full_redraw.h"

#include "core/paths.h"
#include "state/program_state.h"

namespace vantrel {

QStringList referenceLayerFiles(const QString& dataFolder) {
  const QString folder = findCaseInsensitive(dataFolder, QStringLiteral("chisou_men"));
  return {joinPath(folder, QStringLiteral("関東山梨情報.csv")), joinPath(folder, QStringLiteral("関東山梨市町村.csv")),
          joinPath(folder, QStringLiteral("全国鉱山情報.csv"))};
}

QList<int> referenceLayerKinds() { return {2, 3, 5}; }

QString pointFilePath(const QString& dataFolder, const QString& pointFile) {
  return joinPath(findCaseInsensitive(dataFolder, QStringLiteral("chisou_men")), pointFile);
}

void Gamen_out(FullRedrawSteps& steps, qint16 redraw_mode, QString& /*unused*/) {
  const ProgramState& st = programState();
  const QString pointFile = pointFilePath(st.data_folder, st.point_file);
  const QStringList reference = referenceLayerFiles(st.data_folder);

  steps.clearCanvas();
  steps.readReferenceLayers(reference, referenceLayerKinds());
  steps.readPointFiles({pointFile});
  const bool planesRead = redraw_mode == 0 && steps.readFaultPlanes() > 0;
  if (planesRead) {
    // The planes name entries of the point file and the reference layers read together.
    steps.readPointFiles(QStringList{pointFile} + reference);
    steps.setGridName(steps.selectedImageName());
    steps.clipGridToFaultPlanes();
    steps.writeGrid();
  }
  const bool planes = steps.faultPlaneCount() > 0;
  if (!planes && redraw_mode == 0) steps.setGridName(QString());
  steps.paintSheets();
  // Over the sheet images, which copy their pixels over whatever lies below; the planes of
  // the last reading also after a point's Save, as a pan draws them.
  if (planes) steps.drawFaultPlanes();
  if (!planes) steps.writeGrid();
  steps.drawPoints();
}

}  // namespace vantrel
