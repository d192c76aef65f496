/*
 * Picks the first existing folder from the state's data and map folders, else the home folder.
 */
#include "state/user_folder.h"

#include "state/program_state.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel {

QString userFolder() {
  const ProgramState& st = programState();
  for (const QString& f : {st.data_folder, st.map_folder})
    if (!f.isEmpty() && QFileInfo(f).isDir()) return QFileInfo(f).absoluteFilePath();
  return QDir::homePath();
}

}  // namespace vantrel
