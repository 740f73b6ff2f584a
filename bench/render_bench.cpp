// Frame times of the software renderer at 1920x1080 on one core: the real level-select screen, a
// synthetic play screen (a background, the picture and 14 mostly transparent 1024x768 layers in a
// canvas), the same while one layer is painted every frame (a brush stroke), and one plain copy of
// a 1920x1080 RGBA framebuffer. Each frame time is also printed as a multiple of the copy, which
// holds on a busy or slower machine where the milliseconds do not.
//   cmake --preset release -DTINTO_BENCH=ON && ninja -C build/release render_bench
//   build/release/render_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/texture.h"
#include "platform/ui.h"
#include "startup/start_scene.h"

#ifndef TINTO_SOURCE_DIR
#define TINTO_SOURCE_DIR "."
#endif

namespace {

using namespace tinto;

constexpr int kWidth = 1920, kHeight = 1080;

void copyFrame(benchmark::State& state) {
  std::vector<Color32> from(static_cast<std::size_t>(kWidth) * kHeight, Color32{1, 2, 3, 255}), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(Color32));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

std::unique_ptr<Engine> makeEngine() {
  EngineOptions o;
  o.assets = std::string(TINTO_SOURCE_DIR) + "/assets";
  o.screen = {kWidth, kHeight};
  auto e = std::make_unique<Engine>(o);
  registerGameComponents(e->registry());
  e->useSettings(std::make_unique<Settings>(startupSettingsDefaults()));
  e->log().setEchoErrors(false);
  return e;
}

void levelSelect(benchmark::State& state) {
  auto engine = makeEngine();
  engine->setScreenSize({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
  if (!engine->loadSceneNow(1)) {
    state.SkipWithError("the level-select scene does not load");
    return;
  }
  for (int i = 0; i < 3; ++i) engine->frame(toTicks(i / 60.0));
  Framebuffer fb;
  for (auto _ : state) {
    engine->renderer().renderScreen(*engine, fb);
    benchmark::DoNotOptimize(fb.pixels.data());
  }
}

// A 1024x768 layer of soft-edged blobs covering about `share` of it; the rest is transparent.
std::shared_ptr<Texture> blobLayer(std::mt19937& rng, double share, Color32 colour) {
  auto t = std::make_shared<Texture>(1024, 768);
  t->fill({0, 0, 0, 0});
  std::uniform_real_distribution<double> ux(0, 1024), uy(0, 768), ur(40, 120);
  double covered = 0;
  while (covered < share * 1024 * 768) {
    const double cx = ux(rng), cy = uy(rng), r = ur(rng);
    for (int y = std::max(0, static_cast<int>(cy - r - 2)); y < std::min(768, static_cast<int>(cy + r + 2)); ++y)
      for (int x = std::max(0, static_cast<int>(cx - r - 2)); x < std::min(1024, static_cast<int>(cx + r + 2)); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        const double a = std::clamp(r - d, 0.0, 2.0) / 2.0;  // a two-pixel soft edge
        Color32* p = t->row(y) + x;
        const auto alpha = static_cast<std::uint8_t>(std::max<double>(p->a, a * 255));
        if (alpha > p->a) *p = {colour.r, colour.g, colour.b, alpha};
      }
    covered += 3.14159 * r * r * 0.8;  // overlaps cover less than the sum
  }
  t->markDirty({0, 0, 1024, 768});
  t->apply();
  return t;
}

struct PlayScreen {
  std::unique_ptr<Engine> engine = makeEngine();
  std::vector<std::shared_ptr<Texture>> layers;

  PlayScreen() {
    World& w = engine->world();
    GameObject* canvas = w.createObject("Canvas");
    canvas->addComponent<Canvas>();
    auto rect = [&](const std::string& name, glm::vec2 size) {
      GameObject* o = w.createObject(name, canvas);
      o->transform().setHasRect(true);
      o->transform().setSize(size);
      return o;
    };
    rect("Background", {1920, 1080})->addComponent<Image>()->color = {1, 0.96f, 0.91f, 1};
    std::mt19937 rng(11);
    auto picture = std::make_shared<Texture>(1024, 768);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        picture->row(y)[x] = {static_cast<std::uint8_t>(x / 4), static_cast<std::uint8_t>(y / 3), 200, 255};
    picture->markDirty({0, 0, 1024, 768});
    picture->apply();
    rect("Picture", {1024, 768})->addComponent<RawImage>()->texture = picture;
    for (int i = 0; i < 14; ++i) {
      const double share = 0.10 + 0.20 * (i % 5) / 4.0;  // 10% to 30% opaque
      layers.push_back(blobLayer(rng, share, {static_cast<std::uint8_t>(120 + i * 9), 120, 120, 255}));
      rect("Layer" + std::to_string(i), {1024, 768})->addComponent<RawImage>()->texture = layers.back();
    }
    engine->frame(0);
  }
};

void playScreen(benchmark::State& state) {
  PlayScreen screen;
  Framebuffer fb;
  for (auto _ : state) {
    screen.engine->renderer().renderScreen(*screen.engine, fb);
    benchmark::DoNotOptimize(fb.pixels.data());
  }
}

void playScreenWhilePainting(benchmark::State& state) {
  PlayScreen screen;
  Framebuffer fb;
  Texture& layer = *screen.layers[13];
  int step = 0;
  for (auto _ : state) {
    // A brush stamp of 48x48 pixels moving along the layer, uploaded each frame.
    const int x0 = (step * 7) % (1024 - 48), y0 = 200 + (step * 3) % 300;
    for (int y = y0; y < y0 + 48; ++y)
      for (int x = x0; x < x0 + 48; ++x) layer.row(y)[x].a = 0;
    layer.markDirty({x0, y0, x0 + 48, y0 + 48});
    layer.apply();
    ++step;
    screen.engine->renderer().renderScreen(*screen.engine, fb);
    benchmark::DoNotOptimize(fb.pixels.data());
  }
}

// Prints the console report, then every case's time per frame as a multiple of the plain copy.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for the case; otherwise the one run does.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians_[r.run_name.function_name + r.run_name.args] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration)
        times_[r.run_name.function_name + r.run_name.args] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ms] : medians_) times_[name] = ms;
    const auto copy = times_.find("copyFrame");
    if (copy == times_.end() || copy->second <= 0) return;
    std::printf("\nper frame, as a multiple of one 1920x1080 RGBA copy (%.3f ms):\n", copy->second);
    for (const auto& [name, ms] : times_)
      if (name != "copyFrame") std::printf("  %-26s %7.3f ms  %6.2f x copy\n", name.c_str(), ms, ms / copy->second);
  }

 private:
  std::map<std::string, double> times_, medians_;  // milliseconds per frame
};

}  // namespace

BENCHMARK(copyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(levelSelect)->Args({kWidth, kHeight})->Unit(benchmark::kMillisecond);
// A window of another size scales every picture (filtered sampling): for information.
BENCHMARK(levelSelect)->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(playScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(playScreenWhilePainting)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
