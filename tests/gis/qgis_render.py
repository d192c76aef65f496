"""Opens an exported QGIS project with PyQGIS and renders chosen points of its point layer.

qgis_render.py PROJECT OUTDIR REG_NO...

Prints one JSON object: whether the project was read, its coordinate system, every layer
and whether it is valid, and for each registration number the image rendered around that
point (north up in the project's system, at a scale where no label shows), the point's
pixel and the screen direction of true north there (degrees clockwise from up), and the
texts QGIS places for that point at a scale where labels show (with the project's layers),
each with the top-left corner of its box from the point in millimetres (y down).
"""
import json
import math
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (QgsApplication, QgsCoordinateTransform, QgsFeatureRequest, QgsMapRendererSequentialJob,
                       QgsMapSettings, QgsPointXY, QgsProject, QgsRectangle)
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

SIZE = 800      # pixels
DPI = 600
SCALE = 100000  # beyond the labels' scale range
LABEL_SCALE = 5000


def labels_of(project, points, feature, centre, out_dir, key):
    """The texts placed for the feature with the layers the project shows, at LABEL_SCALE."""
    settings = QgsMapSettings()
    settings.setLayers([l for l in project.layerTreeRoot().layerOrder() if l.type() == l.VectorLayer])
    settings.setDestinationCrs(project.crs())
    settings.setLabelingEngineSettings(project.labelingEngineSettings())
    settings.setOutputDpi(96)
    settings.setOutputSize(QSize(SIZE, SIZE))
    settings.setBackgroundColor(QColor(255, 255, 255))
    half = SIZE / 96 * 0.0254 * LABEL_SCALE / 2
    settings.setExtent(QgsRectangle(centre.x() - half, centre.y() - half, centre.x() + half, centre.y() + half))
    job = QgsMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    job.renderedImage().save(os.path.join(out_dir, "labels_%s.png" % key))
    results = job.takeLabelingResults()
    same_source = {l.id() for l in settings.layers() if l.source() == points.source()}
    placed = [p for p in (results.allLabels() if results else [])
              if p.featureId == feature.id() and p.layerID in same_source]
    # Each text's top-left corner from the point, in millimetres on the picture (y down).
    mm = 1000 / settings.scale()
    corners = {p.labelText: [(p.labelRect.xMinimum() - centre.x()) * mm, (centre.y() - p.labelRect.yMaximum()) * mm]
               for p in placed}
    return {"texts": sorted(p.labelText for p in placed), "bold": sorted({p.labelFont.bold() for p in placed}),
            "corners": corners}


def main():
    project_path, out_dir, keys = sys.argv[1], sys.argv[2], sys.argv[3:]
    app = QgsApplication([], False)
    app.initQgis()
    project = QgsProject.instance()
    out = {"read": project.read(project_path), "crs": project.crs().authid(),
           "geographic": project.crs().isGeographic(), "layers": [], "points": {}}
    for layer in project.mapLayers().values():
        out["layers"].append({"name": layer.name(), "valid": layer.isValid(),
                              "crs": layer.crs().authid()})
    found = project.mapLayersByName("points")
    if found:
        points = found[0]
        to_project = QgsCoordinateTransform(points.crs(), project.crs(), project)
        for key in keys:
            request = QgsFeatureRequest().setFilterExpression("\"reg_no\" = '%s'" % key)
            feature = next(points.getFeatures(request), None)
            if feature is None:
                continue
            where = feature.geometry().asPoint()
            centre = to_project.transform(where)
            north = to_project.transform(QgsPointXY(where.x(), where.y() + 0.001))
            settings = QgsMapSettings()
            settings.setLayers([points])
            settings.setDestinationCrs(project.crs())
            settings.setOutputDpi(DPI)
            settings.setOutputSize(QSize(SIZE, SIZE))
            settings.setBackgroundColor(QColor(255, 255, 255))
            half = SIZE / DPI * 0.0254 * SCALE / 2
            settings.setExtent(QgsRectangle(centre.x() - half, centre.y() - half, centre.x() + half, centre.y() + half))
            job = QgsMapRendererSequentialJob(settings)
            job.start()
            job.waitForFinished()
            path = os.path.join(out_dir, "point_%s.png" % key)
            job.renderedImage().save(path)
            pixel = settings.mapToPixel().transform(centre)
            out["points"][key] = {
                "image": path, "x": pixel.x(), "y": pixel.y(),
                "north": math.degrees(math.atan2(north.x() - centre.x(), north.y() - centre.y())),
                "scale": settings.scale(), "labels": labels_of(project, points, feature, centre, out_dir, key)}
    print(json.dumps(out))
    sys.stdout.flush()
    # QGIS 3.22 may crash while it tears down from Python: the answer is out, leave at once.
    os._exit(0)


if __name__ == "__main__":
    main()
