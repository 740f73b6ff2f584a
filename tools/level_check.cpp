// Checks the colouring pictures against the level records: every layer of a level exists and has
// the level's size (the rule the play scene refuses a level by), and each step's top layer is drawn to its threshold. A step completes when the
// child has cleared `threshold` percent of all the layer's pixels, so the layer's non-transparent
// share must be such that the threshold lies between 60 % and 85 % of it: most of the grey has to
// go, but not the last speck. Prints each step's share beside its threshold; exit 1 on a fault.
//   level_check [ASSETS_DIR]
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "engine/core/texture.h"
#include "engine/io/resources.h"
#include "game/play/spine_tes.h"

namespace fs = std::filesystem;
using namespace tinto;

int main(int argc, char** argv) {
  const fs::path assets = argc > 1 ? fs::path(argv[1]) : fs::path("assets");
  if (argc > 2 || (argc == 2 && std::string(argv[1]) == "--help")) {
    std::puts("usage: level_check [ASSETS_DIR]");
    return argc > 2 ? 2 : 0;
  }
  const spineTes records;  // the built-in level records
  // The pictures as the game reads them (a grey layer from its mask and the hatch tile); each
  // fault is printed once, as the game reports it.
  Resources resources(assets, [](const std::string& e) { std::printf("%s\n", e.c_str()); }, {std::size_t{1} << 30, 0});
  int faults = 0;
  std::printf("level step  share%%  threshold  allowed share%%       \n");
  for (std::size_t li = 0; li < records.MyLeve.size(); ++li) {
    const int level = static_cast<int>(li) + 1;
    const std::string& rec = records.MyLeve[li];
    std::vector<int> numbers;
    for (std::size_t start = 0;;) {
      const std::size_t bar = rec.find('|', start);
      numbers.push_back(std::stoi(rec.substr(start, bar - start)));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    const int steps = numbers[0];
    const std::string folder = "Ui/Level_" + std::to_string(level) + "/";
    std::map<std::string, std::shared_ptr<Texture>> read;
    auto load = [&](const std::string& name) { return read[name] = resources.texture(folder + name); };
    std::vector<std::string> names{"Bottom00", "shaow00", "FinishTex", "ResultTex"};
    for (int n = 1; n <= steps; ++n)
      for (const char* prefix : {"shaow0", "Bottom0", "Line0", "Top0"}) names.push_back(prefix + std::to_string(n));
    // The rule the play scene refuses a level by, then each step's share of grey.
    for (const std::string& fault : spineTes::pictureFaults(
             names, load, [&](const std::string& name) {
               const auto file = resources.pictureFile(folder + name);
               return file ? file->string() : folder + name;
             })) {
      std::printf("FAULT level %d: %s\n", level, fault.c_str());
      ++faults;
    }
    for (int n = 1; n <= steps; ++n) {
      const auto& top = read["Top0" + std::to_string(n)];
      if (!top) continue;
      std::size_t covered = 0;
      for (const Color32& c : top->pixels()) covered += c.a > 0 ? 1 : 0;
      const double share = 100.0 * static_cast<double>(covered) / static_cast<double>(top->pixels().size());
      const double t = numbers[static_cast<std::size_t>(n)];
      const double lo = t / 0.85, hi = t / 0.6;
      const bool ok = share >= lo && share <= hi;
      std::printf("%5d %4d  %6.1f  %9.0f  %6.1f .. %6.1f  %s\n", level, n, share, t, lo, hi, ok ? "ok" : "FAULT");
      faults += ok ? 0 : 1;
    }
  }
  std::printf(faults ? "%d faults\n" : "all levels fit their records\n", faults);
  return faults ? 1 : 0;
}
