// The debug dump's world points: objects outside canvases carry their world position and the
// screen point the main camera shows them at (bottom-left origin, as pointer input takes it, with
// the depth in front of the camera); objects under a canvas carry neither, and the keys that were
// there before come first, unchanged. A component's run-time state follows its fields.
#include <gtest/gtest.h>

#include "engine/core/fields.h"
#include "engine/graphics/camera.h"
#include "engine/runtime/dump.h"
#include "engine/ui/ui.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

const nlohmann::ordered_json& entry(const nlohmann::ordered_json& dump, const std::string& path) {
  for (const auto& o : dump["objects"])
    if (o["path"] == path) return o;
  static const nlohmann::ordered_json none;
  ADD_FAILURE() << "no object " << path;
  return none;
}

nlohmann::ordered_json triple(float x, float y, float z) { return {x, y, z}; }

TEST(Dump, WorldObjectsCarryTheirWorldPositionAndScreenPoint) {
  struct Case {
    const char* name;
    bool orthographic;
  };
  for (const Case c : {Case{"orthographic", true}, Case{"perspective", false}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.engine.setScreenSize({64, 48});
    World& w = h.engine.world();
    auto* camera = testing::addMainCamera(w, {1, 2, -10});
    camera->orthographic = c.orthographic;
    camera->orthographicSize = 24;  // one unit a pixel
    camera->fieldOfView = 60;
    w.createObject("Ahead")->transform().setPosition({1, 2, 5});
    GameObject* parent = w.createObject("Parent");
    parent->transform().setPosition({1, 2, 0});
    parent->transform().setEulerAngles({0, 0, 90});
    w.createObject("Arm", parent)->transform().setLocalPosition({8, 0, 0});  // turned: 8 units up
    GameObject* canvas = w.createObject("Canvas");
    canvas->addComponent<Canvas>()->referenceResolution = {64, 48};
    w.createObject("Label", canvas);
    h.frame();

    const nlohmann::ordered_json dump = dumpScene(h.engine);
    const auto& ahead = entry(dump, "Ahead");
    EXPECT_EQ(ahead["worldPosition"], triple(1, 2, 5));
    EXPECT_EQ(ahead["screenPoint"], triple(32, 24, 15)) << "the camera's centre is the screen's";
    const auto& arm = entry(dump, "Parent/Arm");
    EXPECT_EQ(arm["localPosition"], triple(8, 0, 0));
    EXPECT_EQ(arm["worldPosition"], triple(1, 10, 0));
    if (c.orthographic) {
      EXPECT_EQ(arm["screenPoint"], triple(32, 32, 10)) << "above the centre: y counts up";
    } else {
      EXPECT_GT(arm["screenPoint"][1].get<double>(), 24.0) << "above the centre: y counts up";
      EXPECT_EQ(arm["screenPoint"][2], 10.0);
    }
    for (const char* path : {"Canvas", "Canvas/Label"}) {
      EXPECT_FALSE(entry(dump, path).contains("worldPosition")) << path;
      EXPECT_FALSE(entry(dump, path).contains("screenPoint")) << path;
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : ahead.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "activeSelf", "activeInHierarchy", "tag", "layer",
                                              "localPosition", "localEuler", "localScale", "components", "fields",
                                              "worldPosition", "screenPoint"}));
  }
}

TEST(Dump, WithoutAMainCameraTheScreenPointIsNull) {
  Harness h;
  h.engine.world().createObject("Alone")->transform().setPosition({3, 4, 5});
  h.frame();
  const nlohmann::ordered_json dump = dumpScene(h.engine);
  EXPECT_EQ(entry(dump, "Alone")["worldPosition"], triple(3, 4, 5));
  EXPECT_TRUE(entry(dump, "Alone")["screenPoint"].is_null());
}

// A component with a field that data sets and a counter it keeps for itself.
class Tally : public Script {
  TINTO_COMPONENT(Tally)
 public:
  float step = 1;
  std::int32_t count = 0;
  void describe(FieldVisitor& v) override { v.field("step", step); }
  void describeState(FieldVisitor& v) override { v.field("count", count); }
};

// Run-time state shows in the dump after the fields, and only there: a copy starts without it.
TEST(Dump, RunTimeStateFollowsTheFieldsAndIsNotCopied) {
  Harness h;
  h.engine.registry().add<Tally>();
  GameObject* o = h.engine.world().createObject("Counter");
  auto* tally = o->addComponent<Tally>();
  tally->step = 2.5f;
  tally->count = 7;
  GameObject* copy = h.engine.world().instantiate(*o);
  h.frame();
  const nlohmann::ordered_json dump = dumpScene(h.engine);
  EXPECT_EQ(entry(dump, "Counter")["fields"][0].dump(), R"({"step":2.5,"count":7})");
  EXPECT_EQ(entry(dump, copy->path())["fields"][0].dump(), R"({"step":2.5,"count":0})");
}

}  // namespace
}  // namespace tinto
