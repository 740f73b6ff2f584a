// The brush stamp against the straightforward one (bench/reference_stamp.h), with the same strokes
// on layers of 512, 1024 and 2048 pixels square and a 95 x 85 brush. Each stamp includes its
// upload: the fast stamp copies the rectangle it changed, the reference the whole layer. Prints,
// per size, the time of one stamp and how many times faster the fast one is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "../bench/reference_stamp.h"
#include "../bench/timed_runs.h"
#include "engine/core/texture.h"
#include "game/brush/stamp.h"

namespace tinto {
namespace {

Texture brush95x85() {
  Texture b(95, 85);
  for (int y = 0; y < 85; ++y)
    for (int x = 0; x < 95; ++x) {
      const float dx = (static_cast<float>(x) - 47) / 47.5f, dy = (static_cast<float>(y) - 42) / 42.5f;
      const float a = std::clamp(1.15f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      b.setPixel(x, y, {255, 255, 255, static_cast<std::uint8_t>(255 * a)});
    }
  return b;
}

// The same stroke for both: stamp positions 12 pixels apart, sweeping rows of the layer.
std::vector<std::pair<int, int>> stroke(int size) {
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y + 85 < size; y += 60)
    for (int x = 0; x + 95 < size; x += 12) points.emplace_back(x, y);
  return points;
}

void uploadRect(const Texture& layer, std::vector<Color32>& uploaded) {
  const IntRect r = layer.lastUpload();
  for (int y = r.y0; y < r.y1; ++y)
    std::copy(layer.row(y) + r.x0, layer.row(y) + r.x1, uploaded.begin() + static_cast<std::ptrdiff_t>(y) * layer.width() + r.x0);
}

void fastStamp(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Texture layer(size, size);
  const Footprint fp = Footprint::of(brush95x85());
  std::vector<Color32> uploaded(layer.pixels().begin(), layer.pixels().end());
  const auto points = stroke(size);
  std::size_t k = 0;
  for (auto _ : state) {
    const auto [x, y] = points[k++ % points.size()];
    if (k % points.size() == 0) layer.fill({255, 255, 255, 255});  // keep erasing real pixels
    benchmark::DoNotOptimize(stampFootprint(layer, fp, x, y, true));
    layer.apply();
    uploadRect(layer, uploaded);
    benchmark::DoNotOptimize(uploaded.data());
  }
}

void referenceStampBench(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Texture layer(size, size);
  const Texture brush = brush95x85();
  std::vector<Color32> uploaded;
  const auto points = stroke(size);
  std::size_t k = 0;
  for (auto _ : state) {
    const auto [x, y] = points[k++ % points.size()];
    if (k % points.size() == 0) layer.fill({255, 255, 255, 255});
    benchmark::DoNotOptimize(referenceStamp(layer, brush, x, y, true, uploaded));
  }
}


}  // namespace
}  // namespace tinto

BENCHMARK(tinto::fastStamp)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(tinto::referenceStampBench)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return tinto::runBenchmarks(argc, argv, [](const tinto::TimedRuns& runs) {
    std::printf("\nper stamp (upload included):\n");
    for (const auto& [args, fast] : runs.of("tinto::fastStamp")) {
      const auto& reference = runs.of("tinto::referenceStampBench");
      const auto slow = reference.find(args);
      if (slow == reference.end()) continue;
      std::printf("  %-6s fast %8.2f us   reference %9.2f us   %7.1f x faster\n", args.c_str(), fast.time,
                  slow->second.time, slow->second.time / fast.time);
    }
  });
}
