// The catch game, fixed step by fixed step: when the fruits come (and how the play gate shifts
// them), what a spawned fruit looks like, and how the contacts its relay reports count towards the
// win. The contacts are raised on each fruit's relay as the physics would raise them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "game/shadow/catch_fruits.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/switch_off_on.h"
#include "support/harness.h"

namespace tinto {
namespace {

using nlohmann::json;
using testing::Harness;

// A level with a catch game whose templates are `fruits`, one frame of 0.02 s per fixed step.
struct CatchLevel {
  explicit CatchLevel(std::vector<std::string> fruits = {"Apple"}, int seed = 1) : h(testing::fixtureAssets(), 0.02) {
    registerShadowComponents(h.engine.registry());
    json templates = json::array(), paths = json::array();
    for (const std::string& f : fruits) {
      templates.push_back({{"name", f}, {"position", {3, 4, 0}}, {"components", {{{"type", "SwitchOffOn"}}, {{"type", "FruitItem"}}}}});
      paths.push_back("Level/Fruits/" + f);
    }
    const json nodes = {
        {{"name", "GameControll"}, {"components", {{{"type", "GameControll"}, {"levelControl", "Level"}}}}},
        {{"name", "Level"},
         {"components", {{{"type", "LevelControl"}}}},
         {"children",
          {{{"name", "Spawner"}, {"components", {{{"type", "CatchFruits"}, {"sprites", paths}, {"seed", seed}}}}},
           {{"name", "Fruits"}, {"children", templates}},
           {{"name", "BoxEenterTrigger"}},
           {{"name", "DestoryPanel"}},
           {{"name", "Basket"}}}}}};
    auto built = buildObjects(h.engine, nodes, "catch level");
    EXPECT_TRUE(built) << built.error();
    if (!built) return;
    for (GameObject* root : *built) h.engine.world().enterScene(root);
    spawner = h.engine.find("Level/Spawner");
    game = spawner->getComponent<CatchFruits>();
    control = h.engine.find("Level")->getComponent<LevelControl>();
    h.frame();  // the first frame: no fixed step yet
  }
  ~CatchLevel() { h.engine.world().clear(); }  // the controller survives scene loads: it goes too

  int fruits() const { return spawner->transform().childCount(); }
  /// Runs fixed steps until `n` fruits have been spawned.
  void spawnUntil(int n) {
    for (int i = 0; i < 2000 && fruits() < n; ++i) h.frame();
    ASSERT_EQ(fruits(), n);
  }
  SwitchOffOn& relay(int i) { return *spawner->transform().child(i)->getComponent<SwitchOffOn>(); }
  void enter(int fruit, const char* what) { relay(fruit).onTriggerEnt.raise(*h.engine.find(std::string("Level/") + what), relay(fruit)); }
  void exit(int fruit, const char* what) { relay(fruit).onTriggerExt.raise(*h.engine.find(std::string("Level/") + what), relay(fruit)); }

  Harness h;
  GameObject* spawner = nullptr;
  CatchFruits* game = nullptr;
  LevelControl* control = nullptr;
};

TEST(CatchFruits, FruitsComeOnThe51stCountedStepThenEvery101AndStopHaltsTheTimer) {
  struct Case {
    int stopFrom, stopSteps;        // the gate is closed for these fixed steps (counted from 1)
    std::vector<int> spawnSteps;    // the fixed steps on which the first three fruits come
  };
  const Case cases[] = {
      {0, 0, {51, 152, 253}},
      {1, 7, {58, 159, 260}},     // closed from the start
      {30, 20, {71, 172, 273}},   // before the first fruit
      {51, 1, {52, 153, 254}},    // on the very step
      {100, 40, {51, 192, 293}},  // between the first and the second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stop from " << c.stopFrom << " for " << c.stopSteps);
    CatchLevel level;
    GameControll& controll = *GameControll::Instance(level.h.engine);
    EXPECT_EQ(level.game->time, 1.0f) << "set before the first frame";
    std::vector<int> spawns;
    int step = 0;
    level.h.engine.addSystem(Phase::Physics, "watch", [&](FrameContext&) {
      ++step;
      if (level.fruits() > static_cast<int>(spawns.size())) spawns.push_back(step);
      controll.stop = step + 1 >= c.stopFrom && step + 1 < c.stopFrom + c.stopSteps;
    });
    controll.stop = c.stopFrom == 1 && c.stopSteps > 0;
    while (spawns.size() < 3 && step < 1000) level.h.frame();
    EXPECT_EQ(spawns, c.spawnSteps);
    EXPECT_EQ(level.fruits(), 3);
  }
}

TEST(CatchFruits, ACopyIsAnActiveFruitAtTheSpawnersOriginAndTheTemplatesAreHidden) {
  CatchLevel level({"Apple", "Pear", "Cherries"});
  for (const char* name : {"Apple", "Pear", "Cherries"})
    EXPECT_FALSE(level.h.engine.world().find("Level/Fruits")->findChild(name)->activeSelf()) << name;
  level.spawnUntil(12);
  std::vector<std::string> kinds;
  for (GameObject* fruit : level.spawner->transform().children()) {
    EXPECT_TRUE(fruit->activeInHierarchy());
    EXPECT_EQ(fruit->transform().localPosition(), glm::vec3(0));
    EXPECT_EQ(fruit->transform().localScale(), glm::vec3(1.2f, 1.2f, 0));
    EXPECT_NE(fruit->getComponent<FruitItem>(), nullptr);
    kinds.push_back(fruit->name());
  }
  EXPECT_GT(std::set<std::string>(kinds.begin(), kinds.end()).size(), 1u) << "the picks vary";

  CatchLevel replay({"Apple", "Pear", "Cherries"});
  replay.spawnUntil(12);
  std::vector<std::string> again;
  for (GameObject* fruit : replay.spawner->transform().children()) again.push_back(fruit->name());
  EXPECT_EQ(again, kinds) << "a replay spawns the same fruits";
}

TEST(CatchFruits, ASingleTemplateIsAlwaysUsed) {
  CatchLevel level({"Orange"});
  level.spawnUntil(6);
  for (GameObject* fruit : level.spawner->transform().children()) EXPECT_EQ(fruit->name(), "Orange(Clone)");
}

TEST(CatchFruits, TheFourthFruitInsideAtOnceWinsOnceAndAFruitThatLeftDoesNotCount) {
  CatchLevel level;
  level.spawnUntil(5);
  level.enter(0, "BoxEenterTrigger");
  level.exit(0, "BoxEenterTrigger");  // bounced out again
  for (int i = 1; i <= 3; ++i) level.enter(i, "BoxEenterTrigger");
  level.enter(4, "Basket");           // other names change nothing
  level.exit(4, "Basket");
  level.enter(4, "Fruits");
  EXPECT_EQ(level.game->count, 3);
  EXPECT_FALSE(level.game->isOver || level.control->over) << "three inside: not yet";

  level.enter(0, "BoxEenterTrigger");  // back in: the fourth at once
  EXPECT_EQ(level.game->count, 4);
  EXPECT_TRUE(level.game->isOver);
  EXPECT_TRUE(level.control->over && level.control->won);
  EXPECT_TRUE(GameControll::Instance(level.h.engine)->stop) << "the win closes the gate, which ends the spawning";

  level.enter(4, "BoxEenterTrigger");
  EXPECT_EQ(level.game->count, 4) << "after the win new contacts are ignored";
  level.exit(1, "BoxEenterTrigger");
  EXPECT_EQ(level.game->count, 3) << "but exits still count";
  for (int i = 0; i < 300; ++i) level.h.frame();
  EXPECT_EQ(level.fruits(), 5);
}

TEST(CatchFruits, TheDestroyZoneRemovesAFruitBeforeTheWinAndNotAfter) {
  CatchLevel level;
  level.spawnUntil(6);
  level.enter(5, "DestoryPanel");
  EXPECT_EQ(level.relay(5).onTriggerEnt.count(), 0u) << "the game stops listening to its entries";
  EXPECT_EQ(level.relay(5).onTriggerExt.count(), 1u);
  level.h.frame();
  EXPECT_EQ(level.fruits(), 5) << "gone at the end of the frame";
  EXPECT_EQ(level.game->count, 0);

  for (int i = 0; i < 4; ++i) level.enter(i, "BoxEenterTrigger");
  ASSERT_TRUE(level.game->isOver);
  level.enter(4, "DestoryPanel");
  level.h.frame();
  EXPECT_EQ(level.fruits(), 5) << "after the win a fruit in the destroy zone stays";
}

}  // namespace
}  // namespace tinto
