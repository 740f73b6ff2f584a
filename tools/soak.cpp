// The soak: the scripted player colours the five pictures round and round, headless, for an hour
// of virtual time (or MINUTES), on a fresh data folder that is removed afterwards. One frame per
// second of virtual time is drawn, so the renderer's caches take part. At the start of every round
// (the level select, before level 1 is pressed) it prints the round, the virtual and wall time,
// the resident memory and the heap in use. The first round loads every picture and fills the
// caches; from the second round on both must stay flat: exit status 1 when the trend (the
// least-squares line through the rounds from the second on) of the heap rises by more than
// ALLOW_MB (default 4) over the run, or that of the resident memory by more than three times that.
// Build it in the release preset: the sanitized build's allocator keeps freed memory in
// quarantine and its curve says little.
//   soak [--minutes M] [--allow-mb N] [--assets DIR]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/io/analytics.h"
#include "engine/render/render.h"
#include "engine/runtime/engine.h"
#include "game/runner/autoplay.h"
#include "game/runner/front_end.h"
#include "game/runner/runner.h"

namespace fs = std::filesystem;
using namespace tinto;

namespace {

// The heap in use in MB: what the game holds, whatever the allocator keeps around it.
double heapMb() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Resident memory in MB; freed heap is handed back first, so the figure follows live memory.
double residentMb() {
  ::malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Prints the least-squares line through the samples from the second round on; returns its rise.
double reportTrend(const char* what, const std::vector<double>& curve, double allowed) {
  const std::vector<double> settled(curve.begin() + 1, curve.end());
  const double n = static_cast<double>(settled.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < settled.size(); ++i) {
    const double x = static_cast<double>(i);
    sx += x;
    sy += settled[i];
    sxx += x * x;
    sxy += x * settled[i];
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), rise = slope * (n - 1);
  const auto [low, high] = std::minmax_element(settled.begin(), settled.end());
  std::printf("%s from round 2 on: %.1f to %.1f MB; trend %+.2f MB per round, %+.1f MB over %d rounds (allowed %.1f)\n",
              what, *low, *high, slope, rise, static_cast<int>(n), allowed);
  return rise;
}

int usage(int status) {
  (status ? std::cerr : std::cout) << "usage: soak [--minutes M] [--allow-mb N] [--assets DIR]\n";
  return status;
}

}  // namespace

// The allocator keeps freed pages of its threads' arenas: the resident figure wanders more.
constexpr double kResidentSlack = 3;

int main(int argc, char** argv) {
  shareOneAllocatorArena();  // the game's own set-up, so that its memory is what is measured
  double minutes = 60, allowMb = 4;
  RunOptions o;
  o.assets = defaultAssetsDir();
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return usage(0);
    if (i + 1 >= args.size()) return usage(2);
    const std::string& v = args[++i];
    try {
      if (args[i - 1] == "--minutes") minutes = std::stod(v);
      else if (args[i - 1] == "--allow-mb") allowMb = std::stod(v);
      else if (args[i - 1] == "--assets") o.assets = v;
      else return usage(2);
    } catch (const std::exception&) {
      return usage(2);
    }
  }
  o.dataDir = fs::temp_directory_path() / ("tinto-soak-" + std::to_string(::getpid()));
  fs::remove_all(o.dataDir);
  auto engine = makeGameEngine(o, std::cerr);
  if (!engine || !engine->loadSceneNow(0)) return 2;

  AutoPlayer player;
  player.playInTurn();
  Framebuffer frame;
  const Ticks step = toTicks(1.0 / 60), end = toTicks(minutes * 60), drawEvery = toTicks(1.0);
  const auto wallStart = std::chrono::steady_clock::now();
  std::vector<double> resident, heap;  // MB at the start of each round
  int sampledAt = -1;         // pictures finished when the last sample was taken
  std::printf("round  virtual_s  wall_s  resident_mb  heap_mb\n");
  for (Ticks t = 0; t <= end; t += step) {
    player.beforeFrame(*engine);
    engine->frame(t);
    if (!engine->dataErrors().empty()) {
      std::cerr << "soak: " << engine->dataErrors().front() << "\n";
      return 2;
    }
    if (t % drawEvery == 0 && engine->readyToDraw()) engine->renderer().renderScreen(engine->world(), frame);
    const int finished = player.finished();
    if (engine->sceneIndex() == 1 && engine->readyToDraw() && finished % 5 == 0 && finished != sampledAt) {
      sampledAt = finished;
      resident.push_back(residentMb());
      heap.push_back(heapMb());
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
      std::printf("%5d  %9.1f  %6.1f  %11.1f  %7.1f\n", finished / 5 + 1, toSeconds(t), wall, resident.back(),
                  heap.back());
      std::fflush(stdout);
    }
  }
  std::printf("kept in memory at the end: %zu log entries, %zu analytics records\n", engine->log().entries().size(),
              engine->analytics().records().size());
  engine.reset();
  fs::remove_all(o.dataDir);
  std::printf("pictures coloured: %d (%d whole rounds)\n", player.finished(), player.finished() / 5);
  if (heap.size() < 3) {
    std::printf("too short to judge: run it for at least three rounds\n");
    return 0;
  }
  // The trend, not the last sample: how far the loading ahead has gone at a round's start (it is
  // budgeted in wall time) moves the figures by a few MB either way; a leak shows as a slope.
  const double heapRise = reportTrend("heap in use", heap, allowMb);
  const double residentRise = reportTrend("resident memory", resident, kResidentSlack * allowMb);
  return heapRise > allowMb || residentRise > kResidentSlack * allowMb ? 1 : 0;
}
