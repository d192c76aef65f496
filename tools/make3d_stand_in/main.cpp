// make3d_stand_in "<model folder>,<0|1>"   (make3d_stand_in --help describes it)
//
// Reads chisou_men/zahyo.dat, bunkatu.dat and souzyo.dat of the model folder and writes:
//   chisou_men/grid/Topography.gxy     first line: 0,0,<cells>,<cells>,
//   chisou_men/chisou_no.dat           one line per stratum: 1,<n>,1,<name>,<r>,<g>,<b> (0..1)
//   chisou_men/polygon/Polygon_top_{X,Y,Z}_b.dat   3P + 1 float32 LE (element 0 unused)
//   chisou_men/polygon/Polygon_top_{col,chisou,para}_b.dat  P + 1 int32 LE
//   chisou_men/polygon/Polygon_top_max.dat  "P,<cells>,<cells>" written last
// Two triangles per cell; the colour bands run north to south through the strata.
// VANTREL_MAKE3D_MODE picks a behaviour for tests: normal (default), slow (waits until the
// file make3d.go appears in the model folder), chatty (as slow, then reports its progress on
// standard output and standard error, as a real modeller does), fail (exits 3 without a
// result), hang (never ends).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> readLines(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> split(const std::string& s, char c) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, c)) out.push_back(part);
  if (!s.empty() && s.back() == c) out.emplace_back();
  return out;
}

template <typename T>
bool writeElements(const fs::path& p, const std::vector<T>& v) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  for (T x : v) {
    static_assert(sizeof(T) == 4);
    std::uint32_t u;
    std::memcpy(&u, &x, 4);
    const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    out.write(reinterpret_cast<const char*>(b), 4);
  }
  return static_cast<bool>(out);
}

bool writeText(const fs::path& p, const std::vector<std::string>& lines) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << l << "\r\n";
  return static_cast<bool>(out);
}

int fail(const std::string& why, int code) {
  std::cerr << why << "\n";
  return code;
}

// The name the program was started by (installed, it is vantrel-make3d-stand-in).
std::string nameOf(const char* argv0) {
  const std::string path = argv0 ? argv0 : "";
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? std::string("vantrel-make3d-stand-in") : name;
}

std::string usage(const std::string& name) { return "usage: " + name + " <model folder>,<0|1>"; }

void help(const std::string& name) {
  std::cout << usage(name) << "\n"
            << "Does the part of the outside 3D modeller that Vantrel's 3D panel starts: reads\n"
               "chisou_men/zahyo.dat, bunkatu.dat and souzyo.dat of the model folder and writes the\n"
               "topography grid, the strata and the triangles of the surfaces, the completion file last.\n"
               "Choose it as the modeller in the 3D settings. The flag after the comma is Vantrel's.\n"
               "  -h, --help   this text\n"
               "VANTREL_MAKE3D_MODE=normal|slow|chatty|fail|hang plays a modeller for the tests.\n"
               "Exit status: 0 written; 2 a wrong argument or no range in the model folder; 3 the fail\n"
               "mode; 4 a slow run never released; 5 a result that could not be written.\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = nameOf(argc > 0 ? argv[0] : nullptr);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    help(name);
    return 0;
  }
  if (argc != 2) return fail(usage(name), 2);
  const std::string arg = argv[1];
  const auto comma = arg.rfind(',');
  if (comma == std::string::npos) return fail("argument without the flag: " + arg, 2);
  const fs::path folder = arg.substr(0, comma);
  const fs::path men = folder / "chisou_men";

  const char* m = std::getenv("VANTREL_MAKE3D_MODE");
  const std::string mode = m ? m : "normal";
  if (mode == "fail") return fail("modeller failed on purpose", 3);
  if (mode == "hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  const auto zahyo = readLines(men / "zahyo.dat");
  if (zahyo.size() < 4) return fail("no range in " + (men / "zahyo.dat").string(), 2);
  int cells = 30;
  if (const auto b = readLines(men / "bunkatu.dat"); !b.empty()) cells = std::atoi(b[0].c_str());
  if (cells < 2) cells = 2;
  if (cells > 60) cells = 60;  // a coarse result is enough for a stand-in

  struct Stratum {
    std::string name;
    double r, g, b;
  };
  std::vector<Stratum> strata;
  for (const auto& line : readLines(men / "souzyo.dat")) {
    const auto f = split(line, ',');
    if (f.size() < 6) continue;
    strata.push_back({f[2], std::atof(f[3].c_str()) / 255, std::atof(f[4].c_str()) / 255, std::atof(f[5].c_str()) / 255});
  }
  if (strata.empty()) strata.push_back({"Base", 1, 1, 0});

  if (mode == "slow" || mode == "chatty") {
    for (int i = 0; i < 600 && !fs::exists(folder / "make3d.go"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!fs::exists(folder / "make3d.go")) return fail("slow run never released", 4);
  }
  if (mode == "chatty") {
    std::cout << "building the model" << std::endl;
    std::cerr << "progress: 50%" << std::endl;
  }

  std::error_code ec;
  fs::create_directories(men / "polygon", ec);
  fs::create_directories(men / "grid", ec);
  const std::string n = std::to_string(cells);
  if (!writeText(men / "grid" / "Topography.gxy", {"0,0," + n + "," + n + ","}))
    return fail("cannot write the grid", 5);
  std::vector<std::string> numbers;
  for (size_t i = 0; i < strata.size(); ++i) {
    std::ostringstream l;
    l << "1," << i + 1 << ",1," << strata[i].name << "," << strata[i].r << "," << strata[i].g << "," << strata[i].b;
    numbers.push_back(l.str());
  }
  if (!writeText(men / "chisou_no.dat", numbers)) return fail("cannot write chisou_no.dat", 5);

  // Slots count from the last stratum line backwards (slot 1 = last line).
  const int slots = static_cast<int>(strata.size());
  std::vector<float> X{0}, Y{0}, Z{0};
  std::vector<std::int32_t> col{0}, chisou{0}, para{0};
  const float half = static_cast<float>(cells) / 2;
  for (int row = 0; row < cells; ++row) {
    const int slot = 1 + row * slots / cells;
    for (int c = 0; c < cells; ++c) {
      const float x0 = c - half, x1 = c + 1 - half, y0 = row - half, y1 = row + 1 - half;
      const float tri[2][6] = {{x0, y0, x1, y0, x1, y1}, {x0, y0, x1, y1, x0, y1}};
      for (const auto& t : tri) {
        for (int k = 0; k < 3; ++k) {
          X.push_back(t[2 * k]);
          Y.push_back(t[2 * k + 1]);
          Z.push_back(100.0f);
        }
        col.push_back(slot);
        chisou.push_back(slot);
        para.push_back(0);
      }
    }
  }
  const fs::path poly = men / "polygon";
  if (!writeElements(poly / "Polygon_top_X_b.dat", X) || !writeElements(poly / "Polygon_top_Y_b.dat", Y) ||
      !writeElements(poly / "Polygon_top_Z_b.dat", Z) || !writeElements(poly / "Polygon_top_col_b.dat", col) ||
      !writeElements(poly / "Polygon_top_chisou_b.dat", chisou) ||
      !writeElements(poly / "Polygon_top_para_b.dat", para))
    return fail("cannot write the triangles", 5);
  // The completion file last: the program waiting for us reads the others once it appears.
  const std::string p = std::to_string(col.size() - 1);
  if (!writeText(poly / "Polygon_top_max.tmp", {p + "," + n + "," + n})) return fail("cannot write the result", 5);
  fs::rename(poly / "Polygon_top_max.tmp", poly / "Polygon_top_max.dat", ec);
  if (ec) return fail("cannot write the result: " + ec.message(), 5);
  return 0;
}
