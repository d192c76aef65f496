"""Draws an exported survey's point layer with QGIS, in its exported style and in QGIS's own
single default symbol, in the same run and the same project, and prints the times.

qgis_style_bench.py PROJECT ROUNDS

The project's layers of the points (its table "points": their labels, their symbols, the points
whose drawing was not written) are drawn as QGIS's canvas draws them (the project's expression context) over the whole survey and at 1:20,000 in
the middle of it, each view ROUNDS times alternately with the style and with the single
symbol (a copy of the layer with QGIS's default renderer and no labels). Prints one JSON
object: per view the median milliseconds of each, the ratio, the scale, and how many labels
the style placed and how many points it drew in the view.
"""
import json
import os
import statistics
import sys
import time

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (QgsApplication, QgsCoordinateTransform, QgsExpressionContext, QgsExpressionContextUtils,
                       QgsFeatureRequest, QgsMapRendererSequentialJob, QgsMapSettings, QgsProject, QgsRectangle,
                       QgsSingleSymbolRenderer, QgsSymbol)
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

WIDTH, HEIGHT, DPI = 1280, 800, 96


def render(layers, crs, extent):
    project = QgsProject.instance()
    settings = QgsMapSettings()
    context = QgsExpressionContext()
    context.appendScope(QgsExpressionContextUtils.globalScope())
    context.appendScope(QgsExpressionContextUtils.projectScope(project))
    settings.setExpressionContext(context)
    settings.setLabelingEngineSettings(project.labelingEngineSettings())
    settings.setLayers(layers)
    settings.setDestinationCrs(crs)
    settings.setOutputDpi(DPI)
    settings.setOutputSize(QSize(WIDTH, HEIGHT))
    settings.setBackgroundColor(QColor(255, 255, 255))
    settings.setExtent(extent)
    job = QgsMapRendererSequentialJob(settings)
    start = time.perf_counter()
    job.start()
    job.waitForFinished()
    elapsed = (time.perf_counter() - start) * 1000
    labels = job.takeLabelingResults()
    placed = len(labels.allLabels()) if labels else 0
    return elapsed, placed, settings.scale(), settings.visibleExtent()


def main():
    project_path, rounds = sys.argv[1], int(sys.argv[2])
    app = QgsApplication([], False)
    app.initQgis()
    project = QgsProject.instance()
    if not project.read(project_path):
        sys.exit("cannot read " + project_path)
    # The points' three layers (labels, symbols, the points without drawing), as the project draws them.
    drawn = [l for l in project.layerTreeRoot().layerOrder() if "layername=points" in l.source()]
    styled = [l for l in drawn if l.source().endswith("layername=points") and not l.readOnly()][0]
    single = styled.clone()
    single.setRenderer(QgsSingleSymbolRenderer(QgsSymbol.defaultSymbol(single.geometryType())))
    single.setLabelsEnabled(False)
    crs = project.crs()
    whole = QgsCoordinateTransform(styled.crs(), crs, project).transformBoundingBox(styled.extent())
    whole.scale(1.05)
    centre = whole.center()
    # 1:20,000 at the view's size and resolution.
    half_w = WIDTH / DPI * 0.0254 * 20000 / 2
    half_h = HEIGHT / DPI * 0.0254 * 20000 / 2
    at20000 = QgsRectangle(centre.x() - half_w, centre.y() - half_h, centre.x() + half_w, centre.y() + half_h)
    out = {"crs": crs.authid(), "features": styled.featureCount()}
    for name, extent in (("whole", whole), ("1:20000", at20000)):
        times = {"style": [], "single": []}
        placed = 0
        scale = 0
        visible = extent
        render(drawn, crs, extent)  # the first drawing reads the file: not counted
        render([single], crs, extent)
        for _ in range(rounds):
            t, placed, scale, visible = render(drawn, crs, extent)
            times["style"].append(t)
            t, _, _, _ = render([single], crs, extent)
            times["single"].append(t)
        to_layer = QgsCoordinateTransform(crs, styled.crs(), project)
        request = QgsFeatureRequest().setFilterRect(to_layer.transformBoundingBox(visible)).setNoAttributes()
        in_view = sum(1 for _ in styled.getFeatures(request))
        style_ms = statistics.median(times["style"])
        single_ms = statistics.median(times["single"])
        out[name] = {"style_ms": style_ms, "single_ms": single_ms, "ratio": style_ms / single_ms,
                     "scale": scale, "labels": placed, "points_in_view": in_view}
    print(json.dumps(out))
    sys.stdout.flush()
    # QGIS 3.22 may crash while it tears down from Python: the answer is out, leave at once.
    os._exit(0)


if __name__ == "__main__":
    main()
