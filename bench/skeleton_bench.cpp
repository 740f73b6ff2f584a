// One update of a skeleton (advance its tracks, pose its bones) against a plain copy of as many bone
// matrices, for skeletons of 10, 30 and 60 bones, and for the play scene's paper character read
// from assets/. The made-up skeletons are shaped like it: limbs of up to five bones off the root,
// a slot per bone, and one looping animation that keys every bone's rotation, position and scale
// with 17 keys each, as the character's idle does. Prints, per skeleton, the time of one update,
// the time of the copy, how many copies one update costs, and the update's time per bone (flat
// when an update is linear in the bones). The goal is under 20 us per update at 60 bones.
//
//   cmake --preset release -DTINTO_BENCH=ON && cmake --build --preset release --target skeleton_bench
//   build/release/skeleton_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../bench/timed_runs.h"
#include "engine/anim/skeleton.h"
#include "engine/runtime/engine.h"

#ifndef TINTO_SOURCE_DIR
#define TINTO_SOURCE_DIR "."
#endif

namespace tinto {
namespace {

constexpr int kKeys = 17;
constexpr float kDuration = 1.6f;
constexpr float kFrame = 1.0f / 60;

nlohmann::json keys(int width, float base, float swing, float phase) {
  nlohmann::json out = nlohmann::json::array();
  for (int k = 0; k < kKeys; ++k) {
    const float t = kDuration * static_cast<float>(k) / (kKeys - 1);
    const float v = base + swing * std::sin(6.2831853f * t / kDuration + phase);
    nlohmann::json key = {t, v};
    if (width == 2) key.push_back(base + swing * std::cos(6.2831853f * t / kDuration + phase));
    out.push_back(key);
  }
  return out;
}

nlohmann::json madeUpSkeleton(int count) {
  nlohmann::json bones = nlohmann::json::array(), slots = nlohmann::json::array();
  nlohmann::json timelines = nlohmann::json::object();
  for (int i = 0; i < count; ++i) {
    const std::string name = "bone" + std::to_string(i);
    nlohmann::json bone = {{"name", name}, {"x", 12}, {"y", 30}, {"rotation", 5 * (i % 7)}};
    if (i > 0) bone["parent"] = "bone" + std::to_string(i % 5 == 1 ? 0 : i - 1);
    bones.push_back(bone);
    slots.push_back({{"name", name}, {"bone", name}, {"x", 4}, {"y", 10}, {"width", 40}, {"height", 30}});
    const float phase = 0.37f * static_cast<float>(i);
    timelines[name] = {{"rotate", keys(1, 0, 10, phase)}, {"translate", keys(2, 0, 3, phase)},
                       {"scale", keys(2, 1, 0.02f, phase)}};
  }
  return {{"bones", bones}, {"slots", slots},
          {"animations", {{"idle", {{"duration", kDuration}, {"bones", timelines}}}}}};
}

// The paper character of the play scene, as the scene file has it (null when it is not found).
nlohmann::json playSceneSkeleton() {
  std::ifstream file(std::string(TINTO_SOURCE_DIR) + "/assets/scenes/2-Play.json");
  if (!file) return nullptr;
  nlohmann::json found;
  auto walk = [&](auto& self, const nlohmann::json& objects) -> void {
    for (const auto& o : objects) {
      for (const auto& c : o.value("components", nlohmann::json::array()))
        if (c.value("type", "") == "SkeletonAnimation") found = c["skeleton"];
      self(self, o.value("children", nlohmann::json::array()));
    }
  };
  walk(walk, nlohmann::json::parse(file).value("objects", nlohmann::json::array()));
  return found;
}

void updateSkeleton(benchmark::State& state, const nlohmann::json& data) {
  if (data.is_null()) {
    state.SkipWithError("no skeleton in the play scene");
    return;
  }
  Engine engine;
  auto* skeleton = engine.world().createObject("Doodle")->addComponent<SkeletonAnimation>();
  skeleton->skeleton = data;
  skeleton->load();
  if (!skeleton->AnimationState().SetAnimation(0, "idle", true)) {
    state.SkipWithError("the skeleton has no idle animation");
    return;
  }
  for (auto _ : state) {
    skeleton->update(kFrame);
    benchmark::DoNotOptimize(skeleton->bones().data());
    benchmark::ClobberMemory();
  }
  state.counters["bones"] = static_cast<double>(skeleton->bones().size());
}

void skeletonUpdate(benchmark::State& state) { updateSkeleton(state, madeUpSkeleton(static_cast<int>(state.range(0)))); }

void playSceneSkeletonUpdate(benchmark::State& state) { updateSkeleton(state, playSceneSkeleton()); }

void boneMatrixCopy(benchmark::State& state) {
  const std::vector<glm::mat3> from(static_cast<std::size_t>(state.range(0)), glm::mat3(1));
  std::vector<glm::mat3> to(from.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    to = from;
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}


}  // namespace
}  // namespace tinto

BENCHMARK(tinto::skeletonUpdate)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(tinto::boneMatrixCopy)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(tinto::playSceneSkeletonUpdate)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return tinto::runBenchmarks(argc, argv, [](const tinto::TimedRuns& runs) {
    std::printf("\nper update (one frame of 1/60 s):\n");
    const auto& copies = runs.of("tinto::boneMatrixCopy");
    for (const auto& [args, update] : runs.of("tinto::skeletonUpdate")) {
      const auto copy = copies.find(args);
      if (copy == copies.end()) continue;
      std::printf("  %3s bones  update %8.3f us   copy of %s matrices %7.3f us   %7.1f copies   %6.3f us per bone\n",
                  args.c_str(), update.time, args.c_str(), copy->second.time, update.time / copy->second.time,
                  update.time / std::stod(args));
    }
    for (const auto& [args, update] : runs.of("tinto::playSceneSkeletonUpdate")) {
      const auto bones = update.counters.find("bones");
      if (bones == update.counters.end() || bones->second <= 0) continue;
      std::printf("  play scene's character (%.0f bones)  update %8.3f us   %6.3f us per bone\n", bones->second,
                  update.time, update.time / bones->second);
    }
  });
}
