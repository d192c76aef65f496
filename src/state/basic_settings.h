#pragma once
// settei.ini, the basic settings: 27 lines as the basic-settings panel's Save writes them.
// Every window that needs one of its values reads it through readBasicSettings, so no two
// windows can take a line differently.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

namespace vantrel {

struct BasicSettings {
  // The values of lines 1..27 as read (index 0 unused). Lines 1 to 17 and 19 to 24 are
  // read item by item (a comma ends a value, as the panel has always read them); lines 18
  // and 25 to 27 whole.
  std::array<QString, 28> line{};
  int count = 0;  // how many lines the file held (at most 27)

  bool has(int n) const { return n >= 1 && n <= count; }
  QString at(int n) const { return has(n) ? line[static_cast<size_t>(n)] : QString(); }
  // An option value: "True"/"False" (any case, also "#TRUE#"/"#FALSE#") or a number (not 0
  // is True); anything else, or a missing line, is no value.
  std::optional<bool> option(int n) const;
  // The datum of line 17: 1 (WGS-84 / JGD2000) when it says True, else 0; no value while
  // the file ends before line 15 (the older files stop there, the datum stays as it is).
  std::optional<qint16> datumFlag() const;
  // The data folder: it follows the map folder, so line 25 when it names a folder here, else
  // line 3 (an older file ends before line 25). Every window takes it from here, so a file
  // whose two lines differ gives them all one folder.
  QString dataFolder() const;
  // Line 18's point-file names, trimmed, empty ones left out.
  QStringList pointFileNames() const;
  // Line 18 with each name spelt as the file in `chisouMen` that it names in any letter case
  // (the file on disk is the one used); names without such a file stay as stored.
  QString pointFilesOnDisk(const QString& chisouMen) const;
};

// The lines of settei.ini for the values of lines 1, 2, ... as the reader reads them back: a
// value of a line read item by item is written as quotedItem writes it (a comma in a folder
// name would otherwise start the next item, and a leading quote swallow the next items, and
// shift every later setting). Lines read whole (18, 25 to 27) are written as they are.
QStringList basicSettingsLines(const QStringList& values);
// The first line (1, 2, ...) whose value holds a line end, which no line of the file can
// hold (it would split the line and shift every later setting); 0 when there is none.
int basicSettingsUnfitLine(const QStringList& values);
// Whether a point-file name can be one of line 18's names: no line end, no blank at either
// end (the names are read trimmed), and no comma beside other names (it parts them; a name
// standing alone is read whole).
bool pointFileNameFits(const QString& name, bool alone = false);

// settei.ini is some hundred bytes; anything far larger is not the program's file.
constexpr qint64 kBasicSettingsLimit = 1LL << 20;

// An option value of a settings text (see BasicSettings::option).
std::optional<bool> settingsOption(const QString& text);

// Why the settings file at `path` is there but cannot be read (readFaultText, naming it);
// "" when it can be, or when it is missing, empty (a first start) or a folder.
QString basicSettingsReadFault(const QString& path, bool english);

// The program folder's settei.ini; nothing when it is missing, empty or cannot be read.
std::optional<BasicSettings> readBasicSettings();
std::optional<BasicSettings> readBasicSettings(const QString& path);

}  // namespace vantrel
