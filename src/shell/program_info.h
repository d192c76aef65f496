#pragma once
// What the program says about itself: its version, its licence, and the text of
// `vantrel --help`. Printing them needs no display and no window.
#include <QString>

#include <optional>

namespace vantrel {

// The package version ("1.0.0"), from the build.
QString programVersion();
// The licence the program is given under, as the About box and the package state it.
QString programLicence(bool english);
// Every command and option of the executable, in the program folder's language.
QString commandLineHelp(bool english);

// `--version`, `--help` (also `-h`) as the first argument: printed on standard output and
// the exit status returned. Anything else: nothing printed, no value.
std::optional<int> runInfoOption(int argc, char** argv, bool english);

// An argument Qt did not take that looks like an option: refused on standard error with a
// hint at --help (status 2), never taken for a file name.
std::optional<int> refuseUnknownOption(const QString& argument, bool english);

}  // namespace vantrel
