// Shared test helpers: an engine on the fixture assets, a clock that steps frames of virtual time,
// and a probe component that records its lifecycle calls.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/graphics/camera.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/script.h"

namespace tinto::testing {

inline std::filesystem::path sourceDir() { return TINTO_SOURCE_DIR; }
inline std::filesystem::path fixtureAssets() { return sourceDir() / "tests" / "fixtures" / "assets"; }

/// Records every lifecycle call as "name:call" into a shared list.
class Probe : public Script {
  TINTO_COMPONENT(Probe)
 public:
  std::string label;
  ObjectRef target;
  Ref<Probe> peer;
  float value = 0;
  std::vector<std::string>* journal = nullptr;

  void describe(FieldVisitor& v) override {
    v.field("label", label);
    v.field("target", target);
    v.field("peer", peer);
    v.field("value", value);
  }
  void note(const std::string& what) {
    if (journal) journal->push_back((label.empty() ? gameObject().name() : label) + ":" + what);
  }
  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onStart() override { note("start"); }
  void onUpdate() override { note("update"); }
  void onFixedUpdate() override { note("fixed"); }
  void onDisable() override { note("disable"); }
  void onDestroy() override { note("destroy"); }
  void Ping() { note("ping"); }
  void PingWith(int n) { note("ping " + std::to_string(n)); }
};

/// The scene's main camera, at `position` looking along +z.
inline Camera* addMainCamera(World& w, glm::vec3 position) {
  GameObject* o = w.createObject("Main Camera");
  o->setTag("MainCamera");
  o->transform().setPosition(position);
  return o->addComponent<Camera>();
}

/// An engine whose frames advance by `dt` seconds of virtual time.
class Harness {
 public:
  explicit Harness(std::filesystem::path assets = fixtureAssets(), double dt = 1.0 / 60.0, ResourceOptions resources = {})
      : engine(makeOptions(std::move(assets), resources)), step(toTicks(dt)) {
    engine.log().setEchoErrors(false);
    engine.registry().add<Probe>();
    engine.registry().method<Probe>("Ping", &Probe::Ping);
    engine.registry().method<Probe>("PingWith", &Probe::PingWith);
  }
  /// Runs the next frame.
  void frame() {
    engine.frame(next);
    next += step;
  }
  /// Runs frames until virtual time has reached `seconds` (inclusive).
  void runUntil(double seconds) {
    while (next <= toTicks(seconds)) frame();
  }
  double time() const { return engine.time(); }

  Engine engine;
  Ticks step;
  Ticks next = 0;

 private:
  static EngineOptions makeOptions(std::filesystem::path assets, ResourceOptions resources) {
    EngineOptions o;
    o.assets = std::move(assets);
    o.resources = resources;
    return o;
  }
};

}  // namespace tinto::testing
