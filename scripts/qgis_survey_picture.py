"""The picture of a small survey in QGIS for the README and the user's manual.

qgis_survey_picture.py survey DATA_FOLDER PROGRAM_FOLDER
    writes a small survey into DATA_FOLDER: one registered sheet (a drawn topographic
    sheet, BMP with its corners), one point file (strike and dip, a horizontal and a
    vertical bed, a lineation, a plane with a lineation, marks, a text point, a line and an
    area) and a route; and into PROGRAM_FOLDER the basic settings that choose them, in
    JGD2000 as the settings offer it.
qgis_survey_picture.py render PROJECT.qgz OUT.png
    opens the exported project with PyQGIS (offscreen), with its layers and styles as the
    export wrote them, and renders the survey's middle at a scale where the labels show.
    Fails when a point's label is not placed, or a point, a label, a line, an area or a
    route would be cut by the picture's edge.

scripts/qgis_survey_picture.sh runs both with the program's export between them.
"""
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

# The sheet: 1'30" by 1' from 139 45 00 E, 35 40 00 N.
SHEET_PX = (1200, 800)
SET_LINE = "E,139,45,0,N,35,40,0,E,139,46,30,N,35,39,0"

# The picture: the size of the earlier one, at a scale inside the labels' range (1:25,000 in).
SIZE = (732, 490)
SCALE = 10000
DPI = 144  # the map's small labels readable at this size


def xy(lon, lat):
    """A position as a point line writes it: degrees x 100000."""
    return "%d,%d" % (round(lon * 100000), round(lat * 100000))


def point_line(lon, lat, number, symbol, mark, line=(0, 0, 0), target="", strike="", dip="",
               trend="", plunge="", stratum="", vertices=()):
    """One point line as the point panel writes it: every field ends with a comma. The
    attitudes are read to true north (field 19 is 1), so no declination model is needed."""
    fields = ["1", xy(lon, lat), "", stratum, target, strike, dip, number, "", symbol, "2",
              "%d,%d,%d" % mark, "%d,%d,%d" % line, "1", "", "", trend, plunge, str(len(vertices))]
    fields += [xy(vx, vy) for vx, vy in vertices]
    return ",".join(fields) + ","


def survey_lines():
    cols = [139.7577, 139.7609, 139.7641, 139.7673]
    rows = [35.6604, 35.6583, 35.6562]
    bed, lin = "地層面", "線構造"
    return [
        point_line(cols[0], rows[0], "1*1", "○", (0, 0, 0), target=bed, strike="N50W", dip="45NE", stratum="砂岩"),
        point_line(cols[1], rows[0], "2*2", "○", (200, 0, 0), target=bed, strike="N60W", dip="30SW", stratum="泥岩"),
        point_line(cols[2], rows[0], "3*3", "○", (0, 0, 220), target=bed, strike="N0E", dip="0", stratum="砂岩"),
        point_line(cols[3], rows[0], "4*4", "○", (0, 140, 0), target=bed, strike="N10E", dip="90", stratum="チャート"),
        point_line(cols[0], rows[1], "5*5", "○", (130, 0, 160), target=lin, strike="N45E", dip="20"),
        point_line(cols[1], rows[1], "6*6", "○", (0, 0, 0), target=bed, strike="N20W", dip="60E", trend="N50E",
                   plunge="45", stratum="泥岩"),
        point_line(cols[2], rows[1], "7*7", "●", (230, 0, 0)),
        point_line(cols[3], rows[1], "8*8", "▲", (0, 0, 230)),
        # A text point: its text after the '*', as the point panel writes it.
        point_line(cols[0], rows[2], "9*崖", "文字", (0, 0, 0)),
        point_line(cols[1], rows[2], "10*10", "○", (120, 60, 0), target=bed, strike="N80W", dip="70N", stratum="砂岩"),
        # A boundary line between the first two rows, and an area beside the last one.
        point_line(139.7560, 35.6595, "11*11", "線", (220, 0, 0),
                   vertices=[(139.7560, 35.6595), (139.7590, 35.65915), (139.7625, 35.6592), (139.7655, 35.6596),
                             (139.7690, 35.6593)]),
        point_line(139.7632, 35.6568, "12*12", "範囲", (240, 220, 40), line=(0, 130, 0),
                   vertices=[(139.7632, 35.6568), (139.7668, 35.6569), (139.7684, 35.6557), (139.7640, 35.6554)]),
    ]


def route_lines():
    """A walk along the picture's south, as the field terminal logs it: seconds of arc and
    the flag that joins a position to the one before it."""
    import math
    out = []
    for k in range(27):
        lon = 139.7560 + k * 0.0005
        lat = 35.6551 + 0.0002 * math.sin(k / 2.5)
        out.append("%.2f,%.2f,%d" % (lon * 3600, lat * 3600, 0 if k == 0 else 1))
    return out


def draw_sheet(path):
    """A topographic sheet: paper, contours, a river and a road, drawn with Qt."""
    import math
    from qgis.PyQt.QtCore import QPointF, Qt
    from qgis.PyQt.QtGui import QColor, QImage, QPainter, QPainterPath, QPen

    w, h = SHEET_PX
    img = QImage(w, h, QImage.Format_RGB32)
    img.fill(QColor(245, 240, 225))
    p = QPainter(img)
    p.setRenderHint(QPainter.Antialiasing)
    for k in range(-2, 14):
        contour = QPainterPath()
        for x in range(0, w + 10, 10):
            y = 70 * k + 25 * math.sin(x / 170.0 + k * 0.7) + 12 * math.sin(x / 61.0)
            contour.lineTo(x, y) if x else contour.moveTo(x, y)
        p.setPen(QPen(QColor(170, 110, 60), 2.2 if k % 5 == 0 else 1.1))
        p.drawPath(contour)
    river = QPainterPath(QPointF(260, h))
    river.cubicTo(QPointF(420, 520), QPointF(330, 300), QPointF(620, 0))
    p.setPen(QPen(QColor(70, 130, 200), 5, Qt.SolidLine, Qt.RoundCap))
    p.drawPath(river)
    p.setPen(QPen(QColor(120, 120, 120), 4))
    p.drawLine(0, 470, w, 330)
    p.end()
    if not img.save(path, "BMP"):
        raise SystemExit("cannot write the sheet %s" % path)


def write_settings(home, data):
    """settei.ini as the basic settings' Save writes it: the data folder (lines 3 and 25), the
    point file (line 18) and WGS-84 / JGD2000 chosen (line 17)."""
    lines = ["", "", data, "04", "9600", "True", "False", "False", "True", "False", "kitayama", "", "", "", "",
             "False", "True", "kitayama.csv", "1000", "1000", "500", "100", "6000", "6000", data, "True", "False"]
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, "settei.ini"), "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp932"))


def make_survey(data, home):
    write_settings(home, data)
    men = os.path.join(data, "chisou_men")
    os.makedirs(os.path.join(men, "gps"), exist_ok=True)
    draw_sheet(os.path.join(data, "kitayama.BMP"))
    with open(os.path.join(data, "kitayama.set"), "wb") as f:
        f.write((SET_LINE + "\r\n").encode("ascii"))
    with open(os.path.join(men, "kitayama.csv"), "wb") as f:
        f.write("".join(l + "\r\n" for l in survey_lines()).encode("cp932"))
    with open(os.path.join(men, "keiro_out.dat"), "wb") as f:
        f.write(b"walk.txt\r\n")
    with open(os.path.join(men, "gps", "walk.txt"), "wb") as f:
        f.write("".join(l + "\r\n" for l in route_lines()).encode("ascii"))


def render(project_path, out_path):
    from qgis.core import (QgsApplication, QgsCoordinateTransform, QgsMapRendererSequentialJob, QgsMapSettings,
                           QgsProject, QgsRectangle)
    from qgis.PyQt.QtCore import QSize
    from qgis.PyQt.QtGui import QColor

    app = QgsApplication([], False)
    app.initQgis()
    project = QgsProject.instance()
    if not project.read(project_path):
        raise SystemExit("QGIS cannot read %s" % project_path)
    bad = [l.name() for l in project.mapLayers().values() if not l.isValid()]
    if bad:
        raise SystemExit("layers QGIS cannot open: %s" % ", ".join(bad))
    # The points' own layer (named in the survey's language): of the table "points", neither
    # its labels' layer (read-only) nor that of the points without a drawing (a subset).
    def of_points(layer):
        return layer.type() == layer.VectorLayer and "layername=points" in layer.source()
    found = [l for l in project.mapLayers().values() if of_points(l) and "|subset=" not in l.source() and not l.readOnly()]
    if not found:
        raise SystemExit("the project has no points layer")
    points = found[0]
    to_project = QgsCoordinateTransform(points.crs(), project.crs(), project)
    where = {}
    for f in points.getFeatures():
        where[f.id()] = (f["map_label"], f["map_sym"], to_project.transform(f.geometry().asPoint()))

    # The points' middle, at SCALE on a picture of SIZE at DPI.
    xs = [c.x() for _, _, c in where.values()]
    ys = [c.y() for _, _, c in where.values()]
    cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    half_w = SIZE[0] / DPI * 0.0254 * SCALE / 2
    half_h = SIZE[1] / DPI * 0.0254 * SCALE / 2
    settings = QgsMapSettings()
    settings.setLayers(project.layerTreeRoot().layerOrder())
    settings.setDestinationCrs(project.crs())
    settings.setLabelingEngineSettings(project.labelingEngineSettings())
    settings.setOutputDpi(DPI)
    settings.setOutputSize(QSize(*SIZE))
    settings.setBackgroundColor(QColor(255, 255, 255))
    settings.setExtent(QgsRectangle(cx - half_w, cy - half_h, cx + half_w, cy + half_h))
    job = QgsMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()

    # Every point labelled, and nothing of a point (its symbol, up to 6 mm across, and its
    # labels) at the picture's edge.
    results = job.takeLabelingResults()
    placed = results.allLabels() if results else []
    # (A label is the point's number, and its dip after it at a strike and dip.)
    labelled = {p.featureId for p in placed
                if p.labelText and p.labelText.split(" ")[0] == (where.get(p.featureId, (None,))[0] or p.labelText.split(" ")[0])}
    problems = ["point %s is not labelled" % label for fid, (label, _, _) in where.items() if fid not in labelled]
    extent = settings.visibleExtent()
    reach = 4 * SCALE / 1000  # 4 mm on the picture, in metres
    for label, _, c in where.values():
        if not extent.buffered(-reach).contains(c):
            problems.append("point %s is too near the edge" % label)
    for layer in settings.layers():
        if layer.type() != layer.VectorLayer or of_points(layer):
            continue
        to_picture = QgsCoordinateTransform(layer.crs(), project.crs(), project)
        for f in layer.getFeatures():
            if not extent.contains(to_picture.transformBoundingBox(f.geometry().boundingBox())):
                problems.append("a feature of %s is cut by the edge" % layer.name())
    for p in placed:
        r = p.labelRect
        if not extent.contains(QgsRectangle(r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum())):
            problems.append("the label %s is cut by the edge" % p.labelText)
    if problems:
        raise SystemExit("; ".join(problems))
    if not image.save(out_path, "PNG"):
        raise SystemExit("cannot write %s" % out_path)
    print("%s: %dx%d at 1:%d, %d points, %d labels" % (out_path, image.width(), image.height(), round(settings.scale()),
                                                       len(where), len(placed)))
    sys.stdout.flush()
    # QGIS 3.22 may crash while it tears down from Python: the picture is written, leave at once.
    os._exit(0)


def main():
    try:
        import qgis.core  # noqa: F401
    except ImportError:
        raise SystemExit("qgis_survey_picture: PyQGIS is missing: %s cannot import qgis.core; install python3-qgis "
                         "and run it with /usr/bin/python3" % sys.executable)
    if len(sys.argv) == 4 and sys.argv[1] == "survey":
        make_survey(os.path.abspath(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "render":
        render(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
