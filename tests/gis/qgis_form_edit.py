"""Edits the field package as QGIS's and QField's forms do, through PyQGIS: the first point's
strike corrected, the first point duplicated (QGIS's own duplicate, which copies every field and
applies the layer's defaults and constraints), and a new point created with the form's
defaults. Prints a JSON object with the identities the layer then holds.

usage: qgis_form_edit.py PROJECT.qgz
"""
import json
import sys

from qgis.core import QgsApplication, QgsGeometry, QgsPointXY, QgsProject, QgsVectorLayerUtils


def points_layer(project):
    for layer in project.mapLayers().values():
        # The survey's points, not the read-only layer of their labels drawn from the same table.
        if layer.type() == layer.VectorLayer and 'layername=points' in layer.source() and not layer.readOnly():
            return layer
    raise SystemExit('no points layer in the project')


def main():
    QgsApplication.setPrefixPath('/usr', True)
    app = QgsApplication([], False)
    app.initQgis()
    project = QgsProject.instance()
    if not project.read(sys.argv[1]):
        raise SystemExit('the project cannot be read')
    layer = points_layer(project)
    first = next(layer.getFeatures())
    uid = layer.fields().indexOf('uid')
    strike = layer.fields().indexOf('strike_txt')
    if not layer.startEditing():
        raise SystemExit('the layer cannot be edited')
    layer.changeAttributeValue(first.id(), strike, 'N77E')
    copy, _ = QgsVectorLayerUtils.duplicateFeature(layer, first, project)
    made = QgsVectorLayerUtils.createFeature(
        layer, QgsGeometry.fromPointXY(QgsPointXY(first.geometry().asPoint().x() + 0.0005, first.geometry().asPoint().y())),
        {layer.fields().indexOf('target'): first['target']})
    layer.addFeature(made)
    if not layer.commitChanges():
        raise SystemExit('not saved: ' + '; '.join(layer.commitErrors()))
    uids = [f.attribute(uid) for f in layer.getFeatures()]
    print(json.dumps({'original': first.attribute(uid), 'copy': copy.attribute(uid), 'made': made.attribute(uid),
                      'uids': uids}))
    project.clear()
    app.exitQgis()


if __name__ == '__main__':
    main()
