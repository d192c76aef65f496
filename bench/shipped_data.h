#pragma once
// The reference data the program ships beside itself, as a benchmark's work needs it. Without
// the declination model every strike mark, set.ini and exported row leaves its declination
// out (a cut-out stops at its first set.ini), and a benchmark would time less work than the
// user's program does, or fail half-way: it stops at once instead, saying why.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace vantrel::bench {

// First thing in main(), in every role of the program (a child role as well): ends it with
// status 2 and a message on stderr when a file is not beside the program. Only looked for,
// not read: a role timing the first declinations still reads the model itself.
inline void requireShippedData(std::initializer_list<const char*> files = {"igrf10.coef"}) {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  const std::filesystem::path folder = self.parent_path();
  for (const char* name : files) {
    std::error_code e;
    if (!failed && std::filesystem::is_regular_file(folder / name, e) && std::filesystem::file_size(folder / name, e) > 0)
      continue;
    std::fprintf(stderr,
                 "%s: %s is not beside the program in %s: the benchmarks need the program's reference data. Build "
                 "the vantrel_data target (building any benchmark target does), or run scripts/bench.sh.\n",
                 self.filename().c_str(), name, folder.c_str());
    std::exit(2);
  }
}

}  // namespace vantrel::bench
