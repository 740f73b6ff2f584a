// The trigger relay through the real physics: a relay on an object with a 2D or a 3D trigger
// collider raises onTriggerEnt once when the object comes into a zone and onTriggerExt once when
// it leaves, to every handler in order, with the other object and the relay; with no handler a
// contact goes by quietly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/switch_off_on.h"
#include "support/harness.h"

namespace tinto {
namespace {

using nlohmann::json;
using testing::Harness;

struct RelayCase {
  const char* physics;
  json relayColliders;  // the relay's object's physics components
  json zoneCollider;
};

std::vector<RelayCase> relayCases() {
  return {
      {"3D", json::array({{{"type", "SphereCollider"}, {"radius", 0.5}, {"isTrigger", true}}}),
       {{"type", "BoxCollider"}, {"size", {2, 2, 2}}}},
      {"2D",
       json::array({{{"type", "Rigidbody2D"}, {"gravityScale", 0}},
                    {{"type", "CircleCollider2D"}, {"radius", 0.5}, {"isTrigger", true}}}),
       {{"type", "BoxCollider2D"}, {"size", {2, 2}}, {"isTrigger", true}}},
  };
}

TEST(SwitchOffOn, RaisesOneEntryAndOneExitPerContactToEveryHandler) {
  for (const RelayCase& c : relayCases()) {
    SCOPED_TRACE(c.physics);
    Harness h;
    registerShadowComponents(h.engine.registry());
    json relay = {{"name", "Relay"}, {"position", {10, 0, 0}}, {"components", c.relayColliders}};
    relay["components"].push_back({{"type", "SwitchOffOn"}});
    const json nodes = {relay, {{"name", "Zone"}, {"components", {c.zoneCollider}}}};
    auto built = buildObjects(h.engine, nodes, "relay scene");
    ASSERT_TRUE(built) << built.error();
    for (GameObject* root : *built) h.engine.world().enterScene(root);
    GameObject& object = *h.engine.find("Relay");
    SwitchOffOn& sw = *object.getComponent<SwitchOffOn>();

    std::vector<std::string> calls;
    const char keyA = 0, keyB = 0;
    auto record = [&](const char* who, const char* what) {
      return [&calls, &sw, who, what](GameObject& other, SwitchOffOn& from) {
        EXPECT_EQ(&from, &sw) << "the relay names itself";
        calls.push_back(std::string(who) + " " + what + " " + other.name());
      };
    };
    sw.onTriggerEnt.add(&keyA, record("A", "enter"));
    sw.onTriggerExt.add(&keyA, record("A", "exit"));
    sw.onTriggerEnt.add(&keyB, record("B", "enter"));
    sw.onTriggerExt.add(&keyB, record("B", "exit"));
    auto moveTo = [&](float x) {
      object.transform().setPosition({x, 0, 0});
      for (int i = 0; i < 6; ++i) h.frame();  // several fixed steps where it stands
    };

    moveTo(10);
    EXPECT_TRUE(calls.empty()) << "nothing touches far away";
    moveTo(0.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"A enter Zone", "B enter Zone"})) << "once, however long it stays";
    calls.clear();
    moveTo(-0.2f);
    EXPECT_TRUE(calls.empty()) << "moving inside is no new contact";
    moveTo(10);
    EXPECT_EQ(calls, (std::vector<std::string>{"A exit Zone", "B exit Zone"}));
    calls.clear();

    sw.onTriggerEnt.remove(&keyA);
    sw.onTriggerExt.remove(&keyA);
    sw.onTriggerEnt.remove(&keyB);
    sw.onTriggerExt.remove(&keyB);
    moveTo(0);
    moveTo(10);
    EXPECT_TRUE(calls.empty()) << "with no handler a contact goes by quietly";
    h.engine.world().unloadScene();
  }
}

}  // namespace
}  // namespace tinto
