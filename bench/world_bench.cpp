// The cost of a frame against the number of objects in the scene: 10k, 100k and 1M plain root
// objects (one in ten with a small sprite, spread over the screen, under an orthographic main
// camera), each timed as one engine frame (every phase, no drawing), one frame drawn after it
// (renderScreen, nothing moving), and the scene's unload; beside them a plain loop over as many
// objects (the sum of their local x) in the same run. Prints, per count, each cost, how many plain
// loops it is and its time per object: when the frame is linear in the objects, the loops it costs
// stay about the same from 10k to 1M.
//
//   cmake --preset release -DTINTO_BENCH=ON && cmake --build --preset release --target world_bench
//   build/release/world_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../bench/timed_runs.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/sprite.h"
#include "engine/render/render.h"
#include "engine/runtime/engine.h"

#ifndef TINTO_SOURCE_DIR
#define TINTO_SOURCE_DIR "."
#endif

namespace tinto {
namespace {

EngineOptions options() {
  EngineOptions o;
  o.assets = std::string(TINTO_SOURCE_DIR) + "/tests/fixtures/assets";
  return o;
}

// N root objects after a main camera, as a scene file would give them.
void fill(Engine& engine, std::int64_t count) {
  World& w = engine.world();
  GameObject* camera = w.createObject("Main Camera");
  camera->setTag("MainCamera");
  camera->transform().setPosition({0, 0, -10});
  auto* cam = camera->addComponent<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 540;
  for (std::int64_t i = 0; i < count; ++i) {
    GameObject* o = w.createObject("O" + std::to_string(i));
    o->transform().setPosition({static_cast<float>(i % 1900 - 950), static_cast<float>(i / 1900 % 1000 - 500), 0});
    if (i % 10 == 0) {
      auto* s = o->addComponent<SpriteRenderer>();
      s->size = {4, 4};
      s->color = {1, 0, 0, 1};
    }
  }
}

constexpr Ticks kFrame = kTicksPerSecond / 60;

void frame(benchmark::State& state) {
  Engine engine(options());
  engine.log().setEchoErrors(false);
  fill(engine, state.range(0));
  Ticks now = 0;
  for (int i = 0; i < 3; ++i) engine.frame(now += kFrame);  // the starts run once
  for (auto _ : state) engine.frame(now += kFrame);
}

void drawnFrame(benchmark::State& state) {
  Engine engine(options());
  engine.log().setEchoErrors(false);
  fill(engine, state.range(0));
  Framebuffer fb;
  Ticks now = 0;
  for (int i = 0; i < 3; ++i) {
    engine.frame(now += kFrame);
    engine.renderer().renderScreen(engine.world(), fb);
  }
  for (auto _ : state) {
    engine.frame(now += kFrame);
    engine.renderer().renderScreen(engine.world(), fb);
  }
}

void unload(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>(options());
    fill(*engine, state.range(0));
    engine->frame(kFrame);
    state.ResumeTiming();
    engine->world().unloadScene();
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}

void plainLoop(benchmark::State& state) {
  Engine engine(options());
  fill(engine, state.range(0));
  const std::vector<GameObject*>& roots = engine.world().roots();
  for (auto _ : state) {
    float sum = 0;
    for (const GameObject* o : roots) sum += o->transform().localPosition().x;
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace
}  // namespace tinto

BENCHMARK(tinto::frame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(tinto::drawnFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(tinto::unload)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(tinto::plainLoop)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return tinto::runBenchmarks(argc, argv, [](const tinto::TimedRuns& runs) {
    std::printf("\nper count of root objects: the cost, in plain loops over as many objects, and per object:\n");
    const auto& loops = runs.of("tinto::plainLoop");
    for (const char* name : {"tinto::frame", "tinto::drawnFrame", "tinto::unload"}) {
      for (const auto& [args, run] : runs.of(name)) {
        const auto loop = loops.find(args);
        if (loop == loops.end()) continue;
        std::printf("  %-18s %8s objects  %11.1f us   loop %8.1f us   %7.1f loops   %7.1f ns per object\n",
                    name + 7, args.c_str(), run.time, loop->second.time, run.time / loop->second.time,
                    run.time * 1000 / std::stod(args));
      }
    }
  });
}
