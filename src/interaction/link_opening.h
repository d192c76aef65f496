#pragma once
// Opening a point's link from the map: the hand-over files of the outside viewers and
// where their programs are set. The programs are named in the program folder's
// ViewerPrograms.set, one line each (a missing file or line leaves the default):
//   1. the boring-log viewer's program file, in the viewer folder of ZozuvoRur.set
//      (no default);
//   2. the 3D viewer (default: "opengl" in the program folder);
//   3. the time-series viewer (no default).
// A relative path in lines 2 and 3 is taken from the program folder.
#include <QString>

namespace vantrel {

struct ViewerPrograms {
  QString boringViewerName;
  QString viewer3d;
  QString timeSeriesViewer;
};
ViewerPrograms readViewerPrograms();

// The log reference handed to the boring-log viewer: the link with its last backslash
// turned into "/" (C:\a\b.XML becomes C:\a/b.XML); a link without one stays as it is.
QString boringLogReference(const QString& link);

// boring_out.tmp in the viewer folder: the reference and CR LF.
bool writeBoringOut(const QString& viewerFolder, const QString& reference, QString* error = nullptr);
// readpass.dat in the program folder: folder/chisou_men, "grid,0", "1", folder (the model
// folder as a path on this machine, core/paths.h localPath).
bool writeReadpass(const QString& folder, QString* error = nullptr);

// True for a link that names a web address: "http:" or "https:" in any case.
bool isWebAddress(const QString& link);
// True for a link that is a path of a model folder or water-level file: it holds "\\", or
// "/" outside a web address. Links of either system are taken alike.
bool isFolderLink(const QString& link);
// True for a folder that holds a model of the 3D export: its chisou_men/zahyo.dat (the
// model's range) has a length above 0. Only such a folder is handed to a viewer.
bool isModelFolder(const QString& folder);

}  // namespace vantrel
