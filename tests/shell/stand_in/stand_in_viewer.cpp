// Stands in for the outside viewers that a point's link starts (the boring-log viewer, the
// 3D viewer, the time-series viewer): it records the folder it was started in and each
// argument, one per line, in "<its own path>.log", written to a temporary name and renamed
// so that a reader never sees half a record.
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  char cwd[4096] = {0};
  if (!getcwd(cwd, sizeof cwd)) return 2;
  const std::string log = std::string(argv[0]) + ".log";
  const std::string tmp = log + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 3;
  std::fprintf(f, "folder=%s\n", cwd);
  for (int i = 1; i < argc; ++i) std::fprintf(f, "arg=%s\n", argv[i]);
  std::fclose(f);
  return std::rename(tmp.c_str(), log.c_str()) == 0 ? 0 : 4;
}
