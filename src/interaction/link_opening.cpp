// The link of the nearest point: a boring log in the boring-log viewer, a web address or
// document through the document opener, a 3D model in the 3D or time-series viewer.
#include "interaction/link_opening.h"

#include "core/paths.h"
#include "core/program_folder.h"
#include "core/prompter.h"
#include "core/textfile.h"
#include "interaction/map_interaction.h"
#include "platform/opener.h"
#include "platform/shell_file.h"
#include "platform/text_opener.h"
#include "state/program_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace vantrel {

namespace {

void tell(const QString& japanese, const QString& english) {
  const ProgramState& st = programState();
  prompter().message(st.english() ? english : japanese, QCoreApplication::applicationName(), MsgButtons::Ok,
                     MsgIcon::Warning);
}

QString fromProgramFolder(const QString& path) {
  if (path.isEmpty()) return path;
  const QString p = toSlashes(path);
  return QDir::isAbsolutePath(p) ? p : programFile(p);
}

// A program that can be started: an existing executable file.
bool runnable(const QString& path) {
  const QFileInfo fi(path);
  return !path.isEmpty() && fi.isFile() && fi.isExecutable();
}

// Starts a viewer, telling the user when it is not set up or does not start.
void startViewer(const QString& program, const QStringList& args, const QString& folder, const QString& nameJ,
                 const QString& nameE, int settingLine) {
  const QString setting = programFile(QStringLiteral("ViewerPrograms.set"));
  if (!runnable(program)) {
    tell(nameJ + QStringLiteral("が見つかりません: ") + QDir::toNativeSeparators(program) +
             QStringLiteral("\n(%1 の %2 行目で設定します)").arg(setting).arg(settingLine),
         nameE + QStringLiteral(" was not found: ") + QDir::toNativeSeparators(program) +
             QStringLiteral("\n(set it in line %2 of %1)").arg(setting).arg(settingLine));
    return;
  }
  QString error;
  if (!launchProgram(program, args, folder, &error)) {
    tell(nameJ + QStringLiteral("を起動できません: ") + error, nameE + QStringLiteral(" could not be started: ") + error);
  }
}

QString refusalText(OpenRefusal r, bool english) {
  switch (r) {
    case OpenRefusal::Empty:
    case OpenRefusal::Missing:
      return english ? QStringLiteral("The file was not found.") : QStringLiteral("ファイルが見つかりません。");
    case OpenRefusal::Program:
      return english ? QStringLiteral("Programs and launcher files are not started from a link.")
                     : QStringLiteral("プログラムや起動ファイルはリンクから開けません。");
    case OpenRefusal::BadScheme:
      return english ? QStringLiteral("Only files and http or https addresses can be opened.")
                     : QStringLiteral("ファイルと http・https のアドレスだけを開けます。");
    case OpenRefusal::Failed:
      return english ? QStringLiteral("No program is set to open it.") : QStringLiteral("関連付けが指定されていません。");
    case OpenRefusal::None: break;
  }
  return QString();
}

}  // namespace

ViewerPrograms readViewerPrograms() {
  ViewerPrograms v;
  v.viewer3d = programFile(QStringLiteral("opengl"));
  const QString path = programFile(QStringLiteral("ViewerPrograms.set"));
  if (!fileExists(path)) return v;
  const auto lines = readLines(path);
  if (!lines) return v;
  auto line = [&](int i) { return i < lines->size() ? lines->at(i).trimmed() : QString(); };
  v.boringViewerName = line(0);
  if (!line(1).isEmpty()) v.viewer3d = fromProgramFolder(line(1));
  v.timeSeriesViewer = fromProgramFolder(line(2));
  return v;
}

QString boringLogReference(const QString& link) {
  const qsizetype p = link.lastIndexOf(QLatin1Char('\\'));
  if (p < 0) return link;
  return link.left(p) + QLatin1Char('/') + link.mid(p + 1);
}

bool writeBoringOut(const QString& viewerFolder, const QString& reference, QString* error) {
  return writeLines(joinPath(toSlashes(viewerFolder), QStringLiteral("boring_out.tmp")), {reference}, error);
}

bool writeReadpass(const QString& folder, QString* error) {
  return writeLines(programFile(QStringLiteral("readpass.dat")),
                    {findCaseInsensitive(folder, QStringLiteral("chisou_men")), QStringLiteral("grid,0"), QStringLiteral("1"), folder},
                    error);
}

bool isWebAddress(const QString& link) {
  return link.contains(QLatin1String("http:"), Qt::CaseInsensitive) ||
         link.contains(QLatin1String("https:"), Qt::CaseInsensitive);
}

bool isFolderLink(const QString& link) {
  // Either separator makes a path; a web address with "/" stays an address.
  if (link.contains(QLatin1Char('\\'))) return true;
  return link.contains(QLatin1Char('/')) && !isWebAddress(link) && !link.contains(QLatin1String("://"));
}

bool isModelFolder(const QString& folder) {
  const QString men = findCaseInsensitive(folder, QStringLiteral("chisou_men"));
  return QFileInfo(men).isDir() && fileExists(findCaseInsensitive(men, QStringLiteral("zahyo.dat")));
}

double pointPickRadius(const SheetFrame& f) {
  return std::fabs(static_cast<double>(f.frame_lon_e) - f.frame_lon_w) / 100;
}

int MapInteraction::nearestPoint(double mapX, double mapY) {
  const double r = pointPickRadius(host_.mapView().frame);
  double best = 1e13;
  int k = 0;
  const int n = host_.pointCount();
  for (int i = 1; i <= n; ++i) {
    const QPointF p = host_.pointPosition(i);
    const double d = std::hypot(mapX - p.x(), mapY - p.y());
    if (d < best && d < r) {
      best = d;
      k = i;
    }
  }
  return k;
}

void MapInteraction::openLink(double, double) {
  const int k = nearestPoint(s_.ClickMapX, s_.ClickMapY);
  MapMarkers& marks = host_.markers();
  if (host_.selectedPoint() == 0 && marks.Shape2.visible) {
    marks.Shape2.visible = false;
    host_.repaintCanvas(QRect());
  }
  if (k == 0) return;
  const QString link = host_.pointLink(k);
  const QString upper = link.toUpper();
  const bool xml = upper.contains(QLatin1String(".XML"));
  if (xml || upper.contains(QLatin1String(".BOR"))) {
    // 1, 2. The boring-log viewer.
    const QString t = boringLogReference(link);
    const QString folder = toSlashes(host_.boringViewerFolder());
    if (folder.isEmpty()) {
      tell(QStringLiteral("柱状図ビューアのフォルダが設定されていません (ZozuvoRur.set)。"),
           QStringLiteral("The boring-log viewer's folder is not set (ZozuvoRur.set)."));
      return;
    }
    QString error;
    if (!writeBoringOut(folder, t, &error)) {
      tell(QStringLiteral("boring_out.tmp を書き込めません: ") + error,
           QStringLiteral("boring_out.tmp could not be written: ") + error);
      return;
    }
    const ViewerPrograms v = readViewerPrograms();
    const QString program = v.boringViewerName.isEmpty() ? folder : joinPath(folder, toSlashes(v.boringViewerName));
    // Only the .XML case runs the viewer in its own folder; neither changes ours.
    startViewer(program, {t}, xml ? folder : QDir::currentPath(), QStringLiteral("柱状図ビューア"),
                QStringLiteral("The boring-log viewer"), 1);
    return;
  }
  // 3, 4. The marker on the point.
  const QPointF p = host_.pointPosition(k);
  float px = 0, py = 0;
  host_.mapView().henkan_px(p.x(), p.y(), px, py);
  marks.Shape2.top = py * 7.5 - marks.Shape2.width / 2;
  marks.Shape2.left = px * 7.5 - marks.Shape2.width / 2;
  marks.Shape2.visible = true;
  host_.repaintCanvas(QRect());
  if (!isFolderLink(link)) {
    // 3. A web address or a document of the data folder.
    if (link.isEmpty()) return;
    // The document's name in any case: surveys come from a system that ignores it.
    const QString target = isWebAddress(link) ? link : findCaseInsensitive(host_.dataFolder(), link);
    // A text document (a field note) is always opened somewhere: the desktop's program, the
    // user's editor or our own window.
    if (!isWebAddress(link) && isTextDocument(target)) {
      openTextFile(target, programState().english());
      return;
    }
    const OpenRefusal r = openDocument(target);
    if (r == OpenRefusal::None) return;
    // The link label of the panel as a document link shows it, and a message, since the
    // label is not in sight while the panel is closed.
    host_.setLinkCaption(shellFileCaption(r, programState().english()));
    tell(QStringLiteral("リンクを開けません: ") + target + QLatin1Char('\n') + refusalText(r, false),
         QStringLiteral("The link could not be opened: ") + target + QLatin1Char('\n') + refusalText(r, true));
    return;
  }
  // 4. A 3D model: the 3D viewer, or for a water-level model the time-series viewer. Both
  // get the model's place on this machine, whichever system wrote the link.
  const QString local = localPath(link, host_.dataFolder());
  if (!QFileInfo::exists(local)) {
    tell(QStringLiteral("リンク先のモデルが見つかりません: ") + local + QStringLiteral("\n(リンク: ") + link + QLatin1Char(')'),
         QStringLiteral("The linked model was not found: ") + local + QStringLiteral("\n(link: ") + link + QLatin1Char(')'));
    return;
  }
  // Only a model folder goes to a viewer: any other path would be handed over as one.
  if (!QFileInfo(local).isDir()) {
    tell(QStringLiteral("リンク先はファイルで、3Dモデルのフォルダではありません: ") + local + QStringLiteral("\n(リンク: ") + link +
             QLatin1Char(')'),
         QStringLiteral("The link names a file, not a 3D model folder: ") + local + QStringLiteral("\n(link: ") + link +
             QLatin1Char(')'));
    return;
  }
  if (!isModelFolder(local)) {
    tell(QStringLiteral("リンク先のフォルダは3Dモデルではありません (chisou_men/zahyo.dat がありません): ") + local +
             QStringLiteral("\n(リンク: ") + link + QLatin1Char(')'),
         QStringLiteral("The linked folder holds no 3D model (no chisou_men/zahyo.dat): ") + local +
             QStringLiteral("\n(link: ") + link + QLatin1Char(')'));
    return;
  }
  QString error;
  if (!writeReadpass(local, &error)) {
    tell(QStringLiteral("readpass.dat を書き込めません: ") + error, QStringLiteral("readpass.dat could not be written: ") + error);
    return;
  }
  const ViewerPrograms v = readViewerPrograms();
  if (!link.contains(QStringLiteral("水位"))) {
    startViewer(v.viewer3d, {}, programFolder(), QStringLiteral("3D ビューア"), QStringLiteral("The 3D viewer"), 2);
  } else {
    startViewer(v.timeSeriesViewer, {local}, programFolder(), QStringLiteral("時系列ビューア"),
                QStringLiteral("The time-series viewer"), 3);
  }
}

}  // namespace vantrel
