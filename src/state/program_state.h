#pragma once
// The values that describe the whole run: one object every window reads at the moment it
// needs a value. All access happens on the UI thread.
#include <QString>

namespace vantrel {

struct ProgramState {
  // "Japanese" or "English" as the readers of Language.set leave it (program_language.h);
  // japanese() and english() read any other word by the same rule.
  QString language_mode = QStringLiteral("English");
  QString data_folder;                                // folder whose chisou_men holds the data
  qint16 datum_flag = 0;                              // 0 Tokyo datum, 1 WGS-84 / JGD2000
  QString point_file;                                 // point file in use (name only)
  QString point_file_path;                            // its full path as chosen in the settings
  QString map_folder;                                 // folder of the sheet images
  qint16 activate_skip_once = 0;                      // 1: the next activation stops early
  QString current_sheet;                              // open sheet, "" while none
  qint16 range_select_mode = 0;  // 1: the next two left clicks on the map pick a region

  // Complements: a word other than "Japanese" (in any letter case) is English.
  bool japanese() const {
    return language_mode == QLatin1String("Japanese") ||
           language_mode.trimmed().compare(QLatin1String("Japanese"), Qt::CaseInsensitive) == 0;
  }
  bool english() const { return !japanese(); }
};

// The one program-wide instance.
ProgramState& programState();
// Back to the values at program start (tests call this between cases).
void resetProgramState();

}  // namespace vantrel
