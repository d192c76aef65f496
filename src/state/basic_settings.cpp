#include "state/basic_settings.h"

#include "core/paths.h"
#include "core/program_folder.h"
#include "core/textfile.h"

#include <QFileInfo>

namespace vantrel {

// Examples: " true " gives true, "0.0" gives false, "-2" gives true, and "yes" gives no value.
std::optional<bool> settingsOption(const QString& text) {
  const QString t = text.trimmed();
  if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
      t.compare(QLatin1String("#TRUE#"), Qt::CaseInsensitive) == 0)
    return true;
  if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
      t.compare(QLatin1String("#FALSE#"), Qt::CaseInsensitive) == 0)
    return false;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (ok) return v != 0;
  return std::nullopt;
}

std::optional<bool> BasicSettings::option(int n) const {
  if (!has(n)) return std::nullopt;
  return settingsOption(at(n));
}

std::optional<qint16> BasicSettings::datumFlag() const {
  if (count < 15) return std::nullopt;
  const auto v = option(17);
  return static_cast<qint16>(v && *v ? 1 : 0);
}

QString BasicSettings::dataFolder() const {
  const QString map = at(25);
  if (!map.isEmpty() && QFileInfo(map).isDir()) return map;
  return at(3);
}

QStringList BasicSettings::pointFileNames() const {
  QStringList names;
  // For example, "a.txt, ,b.txt" gives ["a.txt", "b.txt"].
  for (const QString& n : at(18).split(QLatin1Char(','))) {
    const QString t = n.trimmed();
    if (!t.isEmpty()) names << t;
  }
  return names;
}

QString BasicSettings::pointFilesOnDisk(const QString& chisouMen) const {
  const QStringList names = pointFileNames();
  if (names.isEmpty()) return at(18);
  QStringList onDisk;
  for (const QString& n : names) {
    const QString found = lastPathPart(findCaseInsensitive(chisouMen, n));
    // The found name is used only when it equals the stored one apart from letter case; otherwise
    // the stored spelling stays.
    onDisk << (found.compare(n, Qt::CaseInsensitive) == 0 ? found : n);
  }
  return onDisk.join(QLatin1Char(','));
}

namespace {
bool wholeLine(qsizetype n) { return n == 18 || n >= 25; }
}  // namespace

QStringList basicSettingsLines(const QStringList& values) {
  QStringList out;
  for (qsizetype i = 0; i < values.size(); ++i) out << (wholeLine(i + 1) ? values[i] : quotedItem(values[i]));
  return out;
}

int basicSettingsUnfitLine(const QStringList& values) {
  for (qsizetype i = 0; i < values.size(); ++i)
    if (values[i].contains(QLatin1Char('\r')) || values[i].contains(QLatin1Char('\n'))) return static_cast<int>(i + 1);
  return 0;
}

bool pointFileNameFits(const QString& name, bool alone) {
  return !name.isEmpty() && (alone || !name.contains(QLatin1Char(','))) && !name.contains(QLatin1Char('\r')) &&
         !name.contains(QLatin1Char('\n')) && name.trimmed() == name;
}

std::optional<BasicSettings> readBasicSettings() { return readBasicSettings(programFile(QStringLiteral("settei.ini"))); }

std::optional<BasicSettings> readBasicSettings(const QString& path) {
  if (!fileExists(path)) return std::nullopt;
  auto opened = ItemReader::open(path, kBasicSettingsLimit);
  if (!opened) return std::nullopt;
  ItemReader& r = *opened;
  r.takeDoubledQuotes();
  BasicSettings s;
  for (int n = 1; n <= 27 && !r.atEnd(); ++n) {
    s.line[static_cast<size_t>(n)] = wholeLine(n) ? r.nextLine() : r.next();
    s.count = n;
  }
  return s;
}

QString basicSettingsReadFault(const QString& path, bool english) {
  // Missing or empty is the first start; anything else that is there and gives no text is a
  // fault (a file of mode 000, a FIFO, one far too large). A folder of that name holds no
  // settings to lose: the basic settings' Save says it cannot write there.
  const QFileInfo there(path);
  // A dangling symlink does not exist but is still a link, so it goes on to be read and reported.
  if (!there.exists() && !there.isSymLink()) return {};
  if (there.isFile() && there.size() == 0) return {};
  const FileRead read = readBoundedFile(path, kBasicSettingsLimit);
  // Missing and folder results are not faults here; only other read failures give a text.
  if (read.ok() || read.fault == ReadFault::Missing || read.fault == ReadFault::Folder) return {};
  return readFaultText(read, path, english);
}

}  // namespace vantrel
