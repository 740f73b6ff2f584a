// A harness on the game's own assets with every game component registered and the built-in
// settings, plus pointer helpers that press what a player would press.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/fields.h"
#include "engine/io/prefs.h"
#include "engine/io/settings.h"
#include "engine/runtime/dump.h"
#include "engine/ui/ui.h"
#include "game/runner/runner.h"
#include "game/startup/analytics_helpers.h"
#include "game/startup/start_scene.h"
#include "support/harness.h"

namespace tinto::testing {

class Game : public Harness {
 public:
  explicit Game(double dt = 1.0 / 60.0, ResourceOptions resources = {},
                std::filesystem::path assets = sourceDir() / "assets")
      : Harness(std::move(assets), dt, resources) {
    registerGameComponents(engine.registry());
    engine.useSettings(std::make_unique<Settings>(startupSettingsDefaults()));
  }
  ~Game() {
    // The objects that survive scene loads go too, through their own teardown, as at the end of a
    // run (the shadow mode's controller clears its handle and leaves the event hub).
    engine.world().clear();
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  /// Loads a scene by build index and runs its first frame.
  void open(int buildIndex) {
    ASSERT_TRUE(engine.loadSceneNow(buildIndex)) << engine.dataErrors().front();
    frame();
  }
  /// The screen centre of an active UI object.
  glm::vec2 centreOf(const std::string& path) {
    GameObject* o = engine.find(path);
    EXPECT_NE(o, nullptr) << path;
    Graphic* g = o ? o->getComponent<Graphic>() : nullptr;
    EXPECT_NE(g, nullptr) << path;
    if (!g) return {-1, -1};
    const auto r = g->screenRect();
    return {(r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f};
  }
  /// Presses and releases over an object, then runs the frame that delivers it.
  void tap(const std::string& path) {
    const glm::vec2 p = centreOf(path);
    engine.pointerDown(p);
    engine.pointerUp(p);
    frame();
  }
  /// Runs frames for `seconds` more.
  void wait(double seconds) { runUntil(time() + seconds + 1e-9); }
  Prefs& prefs() { return engine.prefs(); }
  /// What the debug dump shows of the `type` component on the object at `path` (null: none).
  nlohmann::ordered_json dumpedFields(const std::string& path, std::string_view type) {
    const nlohmann::ordered_json dump = dumpScene(engine);
    for (const auto& o : dump["objects"])
      for (std::size_t i = 0; o["path"] == path && i < o["components"].size(); ++i)
        if (o["components"][i] == type) return o["fields"][i];
    return nullptr;
  }
};

}  // namespace tinto::testing
