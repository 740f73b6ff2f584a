// The 2D physics step on the real catch level (scene 4, from assets/), played with the committed
// input script that wins it: the basket dragged under the falling fruits until four are in it at
// once. Every fixed step's physics phase (the 2D step with its scene glue, and the 3D triggers,
// which the level has none of) is timed on Box2D and on our own solver, and the summary gives the
// time per step of each and their ratio, measured in the same run.
//
//   cmake --preset release -DTINTO_BENCH=ON && cmake --build --preset release --target physics2d_bench
//   build/release/physics2d_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "../bench/timed_runs.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/io/input_script.h"
#include "engine/io/settings.h"
#include "engine/physics/physics2d.h"
#include "engine/runtime/engine.h"
#include "game/runner/runner.h"
#include "game/startup/start_scene.h"

#ifndef TINTO_SOURCE_DIR
#define TINTO_SOURCE_DIR "."
#endif

namespace tinto {
namespace {

constexpr double kSeconds = 10;  // the script wins by about 8.3 s
constexpr double kFrame = 0.02;  // one fixed step a frame

// One play of the level from its first frame; the seconds spent in the physics phase, and its steps.
struct Play {
  double seconds = 0;
  int steps = 0;
};

Play playCatch(Solver2D solver, const std::vector<InputEvent>& script) {
  EngineOptions options;
  options.assets = TINTO_SOURCE_DIR "/assets";
  Engine engine(options);
  registerGameComponents(engine.registry());
  engine.useSettings(std::make_unique<Settings>(startupSettingsDefaults()));
  engine.log().setEchoErrors(false);
  engine.physics2d().useSolver(solver);
  using Clock = std::chrono::steady_clock;
  Clock::time_point started;
  Play play;
  // The engine's own fixed updates come first in their phase, its 2D and 3D physics first in theirs.
  engine.addSystem(Phase::FixedUpdate, "bench: physics starts", [&](FrameContext&) { started = Clock::now(); });
  engine.addSystem(Phase::Physics, "bench: physics ends", [&](FrameContext&) {
    play.seconds += std::chrono::duration<double>(Clock::now() - started).count();
    ++play.steps;
  });
  if (!engine.loadSceneNow(4)) return play;
  std::size_t next = 0;
  for (Ticks t = 0; t <= toTicks(kSeconds); t += toTicks(kFrame)) {
    for (; next < script.size() && toTicks(script[next].time) <= t; ++next) {
      const InputEvent& e = script[next];
      if (e.kind == InputEvent::Kind::Down) engine.pointerDown({e.x, e.y});
      if (e.kind == InputEvent::Kind::Move) engine.pointerMove({e.x, e.y});
      if (e.kind == InputEvent::Kind::Up) engine.pointerUp({e.x, e.y});
    }
    engine.frame(t);
  }
  engine.world().unloadScene();
  return play;
}

void physicsStep(benchmark::State& state, Solver2D solver) {
  auto script = readInputScript(TINTO_SOURCE_DIR "/tests/fixtures/shadow/scene4-catch.txt");
  if (!script) {
    state.SkipWithError(script.error().c_str());
    return;
  }
  Play total;
  for (auto _ : state) {
    const Play play = playCatch(solver, *script);
    state.SetIterationTime(play.seconds);
    total.seconds += play.seconds;
    total.steps += play.steps;
  }
  state.counters["us_per_step"] = total.steps ? 1e6 * total.seconds / total.steps : 0;
  state.counters["steps"] = total.steps / static_cast<double>(state.iterations());
}

void box2d(benchmark::State& state) { physicsStep(state, Solver2D::Box2D); }
void own(benchmark::State& state) { physicsStep(state, Solver2D::Own); }
}  // namespace
}  // namespace tinto

BENCHMARK(tinto::box2d)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(tinto::own)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

int main(int argc, char** argv) {
  return tinto::runBenchmarks(argc, argv, [](const tinto::TimedRuns& runs) {
    const auto& b = runs.of("tinto::box2d");
    const auto& o = runs.of("tinto::own");
    if (b.empty() || o.empty()) return;
    const double perB = b.begin()->second.counters.at("us_per_step");
    const double perO = o.begin()->second.counters.at("us_per_step");
    std::printf("\nThe catch level's physics step: Box2D %.2f us, ours %.2f us, ours / Box2D = %.2f\n", perB, perO,
                perB > 0 ? perO / perB : 0.0);
  });
}
