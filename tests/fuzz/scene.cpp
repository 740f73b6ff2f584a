// Fuzzes the scene and template loader with every game component registered: any bytes are a
// scene's objects (or a template's object) or one error naming the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/scene.h"
#include "game/runner/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tinto::Engine* engine = [] {
    tinto::EngineOptions options;
    options.assets = std::filesystem::path(TINTO_SOURCE_DIR) / "assets";
    auto* e = new tinto::Engine(options);  // one for every input: made once, never freed
    tinto::registerGameComponents(e->registry());
    e->log().setEchoErrors(false);
    return e;
  }();
  engine->log().clear();  // kept entries would grow with every input
  const nlohmann::json parsed = nlohmann::json::parse(data, data + size, nullptr, false);
  if (parsed.is_discarded()) return 0;
  // A scene is {"objects": [...]}; anything else is read as a template's one node.
  const bool scene = parsed.is_object() && parsed.contains("objects");
  const nlohmann::json nodes = scene ? parsed["objects"] : nlohmann::json::array({parsed});
  const auto built = tinto::buildObjects(*engine, nodes, "fuzz.json");
  if (!built) {
    if (built.error().rfind("fuzz.json", 0) != 0) std::abort();
    return 0;
  }
  for (tinto::GameObject* o : *built) engine->world().destroyImmediate(o);
  return 0;
}
