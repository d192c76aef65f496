"""An exported QGIS project as QGIS and QField see it, through PyQGIS.

qgis_render.py render PROJECT OUTDIR [--crs AUTHID | --map-crs AUTHID] KEY... [--then ...]
    renders chosen points of the project's point layer (found by its table, whatever the
    project names it) as QGIS's canvas does (the project's expression context and the map's
    own scope), optionally with the project's coordinate system set to AUTHID first
    (--crs), or with the map alone drawn in AUTHID while the project keeps its own, as a
    canvas or a print layout's map may be (--map-crs). A point is found by its
    registration number, else by its memo. Prints one JSON object: whether the project was
    read, its coordinate system, every layer (name, table, validity), and for each key the
    image rendered around that point (north up in the project's system, at a scale where no
    label shows), the point's pixel and the screen direction of true north there (degrees
    clockwise from up), the screen vectors (map units, y up) of 10 m towards true east and
    true north on the layer's ellipsoid (QGIS's geodesic, transformed by PROJ into the
    map's system: what a ground direction looks like there, in any system), and the labels
    QGIS places for it at a scale where labels show. Each further run after "--then" (its
    own system and keys, the project's system as it was read) is in "runs" with the first.
qgis_render.py add PROJECT LON LAT FIELD=VALUE...
    adds a point through the layer's own form (QGIS's attribute form, as QField fills it:
    its defaults, then each value typed), saves the layer and prints its attributes.
qgis_render.py write PROJECT LON LAT FIELD=VALUE...
    writes a point straight into the point table, as a tool that ignores the form does (none
    of its defaults: the drawing's fields as given, else without a value), and prints its
    attributes.
qgis_render.py edit PROJECT KEY FIELD=VALUE...
    changes a point's values through the form, saves the layer and prints its attributes.
qgis_render.py read PROJECT CASES.json
    the drawing QGIS reads from a point's texts: for each case (an object of field values),
    the values the point layer's defaults give a feature made with them (as the form makes
    one), printed as "drawn", a list in the cases' order.
qgis_render.py restyle PROJECT
    does what a user does in QGIS: a table of their own in the survey's GeoPackage shown as a
    layer in a group of their own, the project's coordinate system set to EPSG:6676, the
    project saved.
"""
import json
import math
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (QgsApplication, QgsCoordinateReferenceSystem, QgsCoordinateTransform, QgsDistanceArea,
                       QgsExpressionContext, QgsExpressionContextUtils, QgsFeature, QgsFeatureRequest, QgsField,
                       QgsGeometry, QgsMapRendererSequentialJob, QgsMapSettings, QgsPointXY, QgsProject, QgsRectangle,
                       QgsUnitTypes, QgsVectorFileWriter, QgsVectorLayer, QgsVectorLayerUtils)
from qgis.PyQt.QtCore import QSize, QVariant
from qgis.PyQt.QtGui import QColor

SIZE = 800      # pixels
DPI = 600
SCALE = 100000  # beyond the labels' scale range
LABEL_SCALE = 5000


def table_of(layer):
    source = layer.source()
    return source.split("layername=")[1].split("|")[0] if "layername=" in source else layer.name()


def points_layers(project):
    """The project's layers of the points' table, in its order (labels, symbols, the undrawn)."""
    return [l for l in project.layerTreeRoot().layerOrder() if l.type() == l.VectorLayer and table_of(l) == "points"]


def points_layer(project):
    """The points' own layer: the one the user edits (no subset, not drawing only)."""
    for layer in points_layers(project):
        if "|subset=" not in layer.source() and not layer.readOnly():
            return layer
    return None


def settings_for(project, crs, layers, centre, scale, dpi):
    """Map settings as QGIS's canvas makes them: the project's expression context and the
    map's own scope, the map drawn in `crs`."""
    settings = QgsMapSettings()
    settings.setLayers(layers)
    settings.setDestinationCrs(crs)
    settings.setOutputDpi(dpi)
    settings.setOutputSize(QSize(SIZE, SIZE))
    settings.setBackgroundColor(QColor(255, 255, 255))
    settings.setLabelingEngineSettings(project.labelingEngineSettings())
    # The picture's half width on the ground, in the map's units (degrees in a geographic system).
    half = SIZE / dpi * 0.0254 * scale / 2 / metres_per_unit(crs)
    settings.setExtent(QgsRectangle(centre.x() - half, centre.y() - half, centre.x() + half, centre.y() + half))
    context = QgsExpressionContext()
    context.appendScope(QgsExpressionContextUtils.globalScope())
    context.appendScope(QgsExpressionContextUtils.projectScope(project))
    context.appendScope(QgsExpressionContextUtils.mapSettingsScope(settings))
    settings.setExpressionContext(context)
    return settings


def metres_per_unit(crs):
    return QgsUnitTypes.fromUnitToUnitFactor(crs.mapUnits(), QgsUnitTypes.DistanceMeters)


def render(settings):
    job = QgsMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    return job


def labels_of(project, crs, points, feature, centre, out_dir, key):
    """The labels placed for the feature with the layers the project shows, at LABEL_SCALE."""
    layers = [l for l in project.layerTreeRoot().layerOrder() if l.type() == l.VectorLayer]
    settings = settings_for(project, crs, layers, centre, LABEL_SCALE, 96)
    job = render(settings)
    job.renderedImage().save(os.path.join(out_dir, "labels_%s.png" % key))
    results = job.takeLabelingResults()
    mine = {l.id() for l in points_layers(project)}
    placed = [p for p in (results.allLabels() if results else []) if p.featureId == feature.id() and p.layerID in mine]
    # Each box from the point, in millimetres on the picture (y down): left, top, right, bottom.
    mm = 1000 / settings.scale() * metres_per_unit(crs)
    boxes = {p.labelText: [(p.labelRect.xMinimum() - centre.x()) * mm, (centre.y() - p.labelRect.yMaximum()) * mm,
                           (p.labelRect.xMaximum() - centre.x()) * mm, (centre.y() - p.labelRect.yMinimum()) * mm]
             for p in placed}
    return {"texts": sorted(p.labelText for p in placed), "bold": sorted({p.labelFont.bold() for p in placed}),
            "boxes": boxes}


def find(points, key):
    request = QgsFeatureRequest().setFilterExpression("\"reg_no\" = '%s' OR \"memo\" = '%s'" % (key, key))
    return next(points.getFeatures(request), None)


def command_render(project, args):
    # Several drawings, each its own system and keys, split by "--then": one start of QGIS
    # (most of a drawing's time) for them all. The first one's answer is also the top level.
    out_dir, runs, run = args[0], [], []
    for arg in args[1:] + ["--then"]:
        if arg == "--then":
            runs.append(run)
            run = []
        else:
            run.append(arg)
    exported = project.crs()
    answers = []
    for number, keys in enumerate(runs):
        project.setCrs(exported)
        # Each drawing's pictures its own, the later ones named by their run.
        answers.append(render_run(project, out_dir if number == 0 else os.path.join(out_dir, "run%d" % number), keys))
    out = dict(answers[0])
    out["runs"] = answers
    return out


def render_run(project, out_dir, keys):
    os.makedirs(out_dir, exist_ok=True)
    if keys[:1] == ["--crs"]:
        project.setCrs(QgsCoordinateReferenceSystem(keys[1]))
        keys = keys[2:]
    crs = project.crs()
    if keys[:1] == ["--map-crs"]:
        crs = QgsCoordinateReferenceSystem(keys[1])
        keys = keys[2:]
    out = {"crs": project.crs().authid(), "map_crs": crs.authid(), "geographic": project.crs().isGeographic(),
           "layers": [], "points": {}}
    for layer in project.mapLayers().values():
        out["layers"].append({"name": layer.name(), "table": table_of(layer), "valid": layer.isValid(),
                              "crs": layer.crs().authid()})
    points = points_layer(project)
    if points is None:
        return out
    to_project = QgsCoordinateTransform(points.crs(), crs, project)
    ground = QgsDistanceArea()
    ground.setSourceCrs(points.crs(), project.transformContext())
    ground.setEllipsoid(points.crs().ellipsoidAcronym())
    for key in keys:
        feature = find(points, key)
        if feature is None:
            continue
        where = feature.geometry().asPoint()
        centre = to_project.transform(where)
        north = to_project.transform(QgsPointXY(where.x(), where.y() + 0.001))
        settings = settings_for(project, crs, points_layers(project), centre, SCALE, DPI)
        path = os.path.join(out_dir, "point_%s_%s.png" % (key, crs.authid().replace(":", "_")))
        render(settings).renderedImage().save(path)
        pixel = settings.mapToPixel().transform(centre)
        towards = {}
        for name, azimuth in (("east", 90), ("ground_north", 0)):
            there = to_project.transform(ground.computeSpheroidProject(where, 10.0, math.radians(azimuth)))
            towards[name] = [there.x() - centre.x(), there.y() - centre.y()]
        out["points"][key] = {
            "image": path, "x": pixel.x(), "y": pixel.y(),
            "north": math.degrees(math.atan2(north.x() - centre.x(), north.y() - centre.y())),
            "east": towards["east"], "ground_north": towards["ground_north"],
            "labels": labels_of(project, crs, points, feature, centre, out_dir, key)}
    return out


def attributes(layer, feature):
    return {f.name(): (None if feature[f.name()] is None or feature[f.name()] == QVariant() else str(feature[f.name()]))
            for f in layer.fields()}


def through_form(layer, feature, values, adding):
    """The layer's own form: each value typed into its widget, then saved."""
    from qgis.gui import QgsAttributeEditorContext, QgsAttributeForm
    context = QgsAttributeEditorContext()
    form = QgsAttributeForm(layer, feature, context)
    form.setMode(QgsAttributeEditorContext.AddFeatureMode if adding else QgsAttributeEditorContext.SingleEditMode)
    for name, value in values.items():
        form.changeAttribute(name, value)
    saved = form.save()
    return saved, form.feature()


def command_add(project, args):
    points = points_layer(project)
    lon, lat, values = float(args[0]), float(args[1]), dict(a.split("=", 1) for a in args[2:])
    points.startEditing()
    feature = QgsVectorLayerUtils.createFeature(points, QgsGeometry.fromPointXY(QgsPointXY(lon, lat)), {},
                                                points.createExpressionContext())
    saved, _ = through_form(points, feature, values, True)
    committed = points.commitChanges()
    added = find(points, values.get("memo", ""))
    return {"saved": saved, "committed": committed, "errors": points.commitErrors(),
            "feature": attributes(points, added) if added else None}


def command_write(project, args):
    """A point written by a tool that ignored the form: straight into the table, none of the
    form's defaults applied (map_sym and the angles left as given, else without a value)."""
    points = points_layer(project)
    lon, lat, values = float(args[0]), float(args[1]), dict(a.split("=", 1) for a in args[2:])
    feature = QgsFeature(points.fields())
    for name, value in values.items():
        feature.setAttribute(name, value)
    feature.setGeometry(QgsGeometry.fromPointXY(QgsPointXY(lon, lat)))
    written, _ = points.dataProvider().addFeatures([feature])
    points.reload()
    added = find(points, values.get("memo", ""))
    return {"saved": written, "committed": written, "feature": attributes(points, added) if added else None}


def command_edit(project, args):
    points = points_layer(project)
    key, values = args[0], dict(a.split("=", 1) for a in args[1:])
    points.startEditing()
    saved, _ = through_form(points, find(points, key), values, False)
    committed = points.commitChanges()
    edited = find(points, key)
    return {"saved": saved, "committed": committed, "errors": points.commitErrors(),
            "feature": attributes(points, edited) if edited else None}


def command_read(project, args):
    points = points_layer(project)
    with open(args[0], encoding="utf-8") as f:
        cases = json.load(f)
    drawn = []
    for case in cases:
        attributes_ = {points.fields().indexOf(name): value for name, value in case.items()}
        feature = QgsVectorLayerUtils.createFeature(points, QgsGeometry.fromPointXY(points.extent().center()), attributes_,
                                                    points.createExpressionContext())
        drawn.append({name: attributes(points, feature)[name]
                      for name in ("map_sym", "map_strike", "map_tick", "map_trend", "map_dip")})
    return {"drawn": drawn}


def command_restyle(project, args):
    points = points_layer(project)
    gpkg = points.source().split("|")[0]
    notes = QgsVectorLayer("Point?crs=EPSG:4612&field=note:string", "my_notes", "memory")
    feature = QgsFeature(notes.fields())
    feature.setAttributes(["a note of mine"])
    feature.setGeometry(QgsGeometry.fromPointXY(points.extent().center()))
    notes.dataProvider().addFeatures([feature])
    options = QgsVectorFileWriter.SaveVectorOptions()
    options.driverName = "GPKG"
    options.layerName = "my_notes"
    options.actionOnExistingFile = QgsVectorFileWriter.CreateOrOverwriteLayer
    error = QgsVectorFileWriter.writeAsVectorFormatV2(notes, gpkg, project.transformContext(), options)
    mine = QgsVectorLayer(gpkg + "|layername=my_notes", "my notes", "ogr")
    project.addMapLayer(mine, False)
    project.layerTreeRoot().insertGroup(0, "my group").addLayer(mine)
    project.setCrs(QgsCoordinateReferenceSystem("EPSG:6676"))
    return {"written": error[0] == QgsVectorFileWriter.NoError, "valid": mine.isValid(), "saved": project.write()}


def main():
    command, project_path, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    form = command in ("add", "edit")
    app = QgsApplication([], form)
    app.initQgis()
    if form:
        # The form's widgets, as QGIS registers them at its start.
        from qgis.gui import QgsGui
        QgsGui.editorWidgetRegistry().initEditors()
    project = QgsProject.instance()
    out = {"read": project.read(project_path)}
    commands = {"render": command_render, "add": command_add, "write": command_write, "edit": command_edit,
                "read": command_read, "restyle": command_restyle}
    out.update(commands[command](project, args))
    print(json.dumps(out))
    sys.stdout.flush()
    # QGIS 3.22 may crash while it tears down from Python: the answer is out, leave at once.
    os._exit(0)


if __name__ == "__main__":
    main()
