/*
 * Builds a JSON snapshot of the running scene by visiting the world's objects and appending one
 * entry for each. Keys keep the order in which they are assigned, since the JSON type is the
 * ordered one. Transform and graphic numbers are rounded here; component fields go in just as
 * dumpFields returns them.
 */
#include "engine/runtime/dump.h"

#include <cmath>

#include "engine/core/texture.h"
#include "engine/graphics/camera.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"

namespace tinto {

namespace {

// Four decimals keep the dump readable; nothing the game decides on is finer than that.
double tidy(float v) {
  // Widening first keeps float noise out of the output: 0.1f is about 0.1000000015, scales to
  // 1000.000015, rounds to 1000 and leaves as 0.1.
  const double r = std::round(static_cast<double>(v) * 1e4) / 1e4;
  return r == 0 ? 0.0 : r;  // no "-0"
}

nlohmann::ordered_json vec3(const glm::vec3& v) { return {tidy(v.x), tidy(v.y), tidy(v.z)}; }

}  // namespace

nlohmann::ordered_json dumpScene(Engine& engine) {
  nlohmann::ordered_json out;
  out["time"] = std::round(engine.time() * 1e6) / 1e6;
  out["scene"] = {{"index", engine.sceneIndex()}, {"name", engine.sceneName()}};
  nlohmann::ordered_json objects = nlohmann::ordered_json::array();
  const Camera* camera = Camera::main(engine.world());
  engine.world().forEach([&](GameObject& o) {
    nlohmann::ordered_json e;
    const Transform& t = o.transform();
    e["path"] = o.path();
    e["name"] = o.name();
    e["activeSelf"] = o.activeSelf();
    e["activeInHierarchy"] = o.activeInHierarchy();
    e["tag"] = o.tag();
    e["layer"] = o.layer();
    e["localPosition"] = vec3(t.localPosition());
    e["localEuler"] = vec3(t.localEulerAngles());
    e["localScale"] = vec3(t.localScale());
    // Filled in the same pass, so entry i of both arrays describes the same component.
    nlohmann::ordered_json types = nlohmann::ordered_json::array(), fields = nlohmann::ordered_json::array();
    Graphic* graphic = nullptr;
    for (auto& c : o.components()) {
      types.push_back(std::string(c->typeName()));
      fields.push_back(dumpFields(*c));
      // The first graphic in component order supplies alpha, texture and screenRect; later ones
      // appear only in the two arrays.
      if (!graphic) graphic = dynamic_cast<Graphic*>(c.get());
    }
    e["components"] = types;
    e["fields"] = fields;
    if (graphic) {
      e["alpha"] = tidy(graphic->color.a);
      const TexturePtr tex = graphic->mainTexture();
      // A default-constructed value is JSON null, distinct from an empty path.
      e["texture"] = tex ? nlohmann::ordered_json(tex->resourcePath()) : nlohmann::ordered_json();
      const auto r = graphic->screenRect();
      e["screenRect"] = {tidy(r[0]), tidy(r[1]), tidy(r[2]), tidy(r[3])};
    }
    if (!rootCanvasOf(o)) {
      const glm::vec3 at = t.position();
      e["worldPosition"] = vec3(at);
      e["screenPoint"] = camera ? vec3(camera->worldToScreenPoint(at)) : nlohmann::ordered_json();
    }
    objects.push_back(std::move(e));
  });
  out["objects"] = std::move(objects);
  return out;
}

}  // namespace tinto
