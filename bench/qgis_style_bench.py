"""Draws an exported survey's points with QGIS in the styles the export wrote (the desktop
project and the field package) beside styles a user could make by hand, all in one run, and
prints the times.

qgis_style_bench.py ROUNDS NAME=PROJECT...

Each project's layers of the points (its table "points": their labels, their symbols, any
layer of the points whose drawing was not written) are drawn as QGIS's canvas draws them (the
project's expression context and the map's own scope) over the whole survey and at 1:20,000
in the middle of it. Beside them, copies of the first project's point layer in three styles
a user could make in QGIS: "hand" a rule style (a rule for each value of map_sym, the angles
read from the exported fields map_strike, map_tick and map_trend, the colour from mark_color,
the number and dip labelled from 1:25,000 in with the project's own label settings),
"categorized" the same symbols by a categorized renderer without labels, and "single" QGIS's
default symbol. Every round draws each of them once, in turns; each view ROUNDS times after
one unmeasured drawing each. Prints one JSON object: per view the median milliseconds of
each, the ratios of each project's style to the hand-made one, the scale, and how many
labels each placed and how many points are in the view.
"""
import json
import os
import statistics
import sys
import time

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (QgsApplication, QgsCategorizedSymbolRenderer, QgsCoordinateTransform, QgsExpressionContext,
                       QgsExpressionContextUtils, QgsFeatureRequest, QgsMapRendererSequentialJob, QgsMapSettings,
                       QgsMarkerSymbol, QgsPalLayerSettings, QgsProject, QgsProperty, QgsRectangle,
                       QgsRendererCategory, QgsRuleBasedRenderer, QgsSimpleMarkerSymbolLayer, QgsSingleSymbolRenderer,
                       QgsSymbol, QgsSymbolLayer, QgsUnitTypes, QgsVectorLayerSimpleLabeling)
from qgis.PyQt.QtCore import QSize, QPointF
from qgis.PyQt.QtGui import QColor

WIDTH, HEIGHT, DPI = 1280, 1024, 96
UNIT = 0.5 * 25.4 / 96  # the map's canvas unit in millimetres
PEN = 2 * 25.4 / 96


def render(project, layers, crs, extent):
    settings = QgsMapSettings()
    settings.setLabelingEngineSettings(project.labelingEngineSettings())
    settings.setLayers(layers)
    settings.setDestinationCrs(crs)
    settings.setOutputDpi(DPI)
    settings.setOutputSize(QSize(WIDTH, HEIGHT))
    settings.setBackgroundColor(QColor(255, 255, 255))
    settings.setExtent(extent)
    # As QGIS's canvas makes it: the global, project and map scopes.
    context = QgsExpressionContext()
    context.appendScope(QgsExpressionContextUtils.globalScope())
    context.appendScope(QgsExpressionContextUtils.projectScope(project))
    context.appendScope(QgsExpressionContextUtils.mapSettingsScope(settings))
    settings.setExpressionContext(context)
    job = QgsMapRendererSequentialJob(settings)
    start = time.perf_counter()
    job.start()
    job.waitForFinished()
    elapsed = (time.perf_counter() - start) * 1000
    labels = job.takeLabelingResults()
    placed = len(labels.allLabels()) if labels else 0
    return elapsed, placed, settings.scale(), settings.visibleExtent()


def line(size, angle_field, offset=0.0, colour=None):
    layer = QgsSimpleMarkerSymbolLayer(QgsSimpleMarkerSymbolLayer.Line, size)
    layer.setSizeUnit(QgsUnitTypes.RenderMillimeters)
    layer.setStrokeWidth(PEN)
    layer.setStrokeWidthUnit(QgsUnitTypes.RenderMillimeters)
    layer.setOffset(QPointF(0, offset))
    layer.setOffsetUnit(QgsUnitTypes.RenderMillimeters)
    layer.setDataDefinedProperty(QgsSymbolLayer.PropertyAngle, QgsProperty.fromField(angle_field))
    if colour:
        layer.setStrokeColor(QColor(colour))
    else:
        layer.setDataDefinedProperty(QgsSymbolLayer.PropertyStrokeColor, QgsProperty.fromField("mark_color"))
    return layer


def hand_symbols():
    """The symbols of each drawing, as a user makes them: angles and colour from fields."""
    def symbol(*layers):
        s = QgsMarkerSymbol()
        s.deleteSymbolLayer(0)
        for layer in layers:
            s.appendSymbolLayer(layer)
        return s
    strike = lambda: line(50 * UNIT, "map_strike")
    tick = lambda: line(15 * UNIT, "map_tick", -7.5 * UNIT)
    arrow = lambda: line(50 * UNIT, "map_trend", -25 * UNIT, "#0000ff")
    cross = QgsSimpleMarkerSymbolLayer(QgsSimpleMarkerSymbolLayer.Cross, 50 * UNIT)
    cross.setSizeUnit(QgsUnitTypes.RenderMillimeters)
    cross.setDataDefinedProperty(QgsSymbolLayer.PropertyAngle, QgsProperty.fromField("map_strike"))
    dot = QgsSimpleMarkerSymbolLayer(QgsSimpleMarkerSymbolLayer.Circle, 20 * UNIT)
    dot.setSizeUnit(QgsUnitTypes.RenderMillimeters)
    return {"strike_dip": symbol(strike(), tick()), "strike_dip+lin": symbol(strike(), tick(), arrow()),
            "cross": symbol(cross.clone()), "cross+lin": symbol(cross.clone(), arrow()), "lineation": symbol(arrow()),
            None: symbol(dot)}


def hand_made(layer, labels_from):
    """A rule style on map_sym, its labels those of the project's labels layer by fields."""
    copy = layer.clone()
    root = QgsRuleBasedRenderer.Rule(None)
    for value, symbol in hand_symbols().items():
        rule = QgsRuleBasedRenderer.Rule(symbol, 0, 0, "ELSE" if value is None else "\"map_sym\" = '%s'" % value)
        if value is None:
            rule.setIsElse(True)
        root.appendChild(rule)
    copy.setRenderer(QgsRuleBasedRenderer(root))
    settings = QgsPalLayerSettings(labels_from.labeling().settings()) if labels_from and labels_from.labeling() else None
    if settings:
        settings.isExpression = True
        settings.fieldName = "concat(\"map_label\", ' ' || \"map_dip\")"
        copy.setLabeling(QgsVectorLayerSimpleLabeling(settings))
        copy.setLabelsEnabled(True)
    return copy


def categorized(layer):
    copy = layer.clone()
    categories = [QgsRendererCategory(value if value is not None else "", symbol, value or "")
                  for value, symbol in hand_symbols().items()]
    copy.setRenderer(QgsCategorizedSymbolRenderer("map_sym", categories))
    copy.setLabelsEnabled(False)
    return copy


def single(layer):
    copy = layer.clone()
    copy.setRenderer(QgsSingleSymbolRenderer(QgsSymbol.defaultSymbol(copy.geometryType())))
    copy.setLabelsEnabled(False)
    return copy


def view_of(view, layer, project, crs):
    """The whole survey, or 1:20,000 at the view's size and resolution in its middle, in `crs`."""
    whole = QgsCoordinateTransform(layer.crs(), crs, project).transformBoundingBox(layer.extent())
    whole.scale(1.05)
    if view == "whole":
        return whole
    centre = whole.center()
    half_w = WIDTH / DPI * 0.0254 * 20000 / 2
    half_h = HEIGHT / DPI * 0.0254 * 20000 / 2
    return QgsRectangle(centre.x() - half_w, centre.y() - half_h, centre.x() + half_w, centre.y() + half_h)


def points_layers(project):
    return [l for l in project.layerTreeRoot().layerOrder()
            if l.type() == l.VectorLayer and "layername=points" in l.source()]


def main():
    rounds = int(sys.argv[1])
    app = QgsApplication([], False)
    app.initQgis()
    projects = {}
    for arg in sys.argv[2:]:
        name, path = arg.split("=", 1)
        project = QgsProject()
        if not project.read(path):
            sys.exit("cannot read " + path)
        projects[name] = project
    first = next(iter(projects.values()))
    drawn = {name: points_layers(p) for name, p in projects.items()}
    styled = [l for l in drawn[next(iter(projects))] if "|subset=" not in l.source() and not l.readOnly()][0]
    labelled = [l for l in drawn[next(iter(projects))] if l.labelsEnabled()]
    peers = {"hand": hand_made(styled, labelled[0] if labelled else None), "categorized": categorized(styled),
             "single": single(styled)}
    # Every drawing, its project and the system it is drawn in (the project's own; the
    # peers in the first project's).
    runs = [(name, projects[name], drawn[name], projects[name].crs()) for name in projects]
    runs += [(name, first, [l], first.crs()) for name, l in peers.items()]
    out = {"crs": {name: p.crs().authid() for name, p in projects.items()}, "features": styled.featureCount()}
    for view in ("whole", "1:20000"):
        times = {name: [] for name, _, _, _ in runs}
        placed = {}
        scale, visible = 0, None
        for name, project, layers, crs in runs:
            render(project, layers, crs, view_of(view, styled, project, crs))  # the first drawing reads the file
        for _ in range(rounds):
            for name, project, layers, crs in runs:
                t, placed[name], scale, shown = render(project, layers, crs, view_of(view, styled, project, crs))
                times[name].append(t)
                if project is first and visible is None:
                    visible = shown
        to_layer = QgsCoordinateTransform(first.crs(), styled.crs(), first)
        request = QgsFeatureRequest().setFilterRect(to_layer.transformBoundingBox(visible)).setNoAttributes()
        result = {name + "_ms": statistics.median(t) for name, t in times.items()}
        for name in projects:
            result[name + "_ratio"] = result[name + "_ms"] / result["hand_ms"]
        result.update({"scale": scale, "labels": placed, "points_in_view": sum(1 for _ in styled.getFeatures(request))})
        out[view] = result
    print(json.dumps(out))
    sys.stdout.flush()
    # QGIS 3.22 may crash while it tears down from Python: the answer is out, leave at once.
    os._exit(0)


if __name__ == "__main__":
    main()
