// The shadow mode's event hub and shared handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

// Every test finds its engine's hub and handle empty and leaves them so.
class Hub : public ::testing::Test {
 protected:
  void SetUp() override {
    registerShadowComponents(h.engine.registry());
    // Checked before a test touches anything: a handler or handle left here would make the counts
    // and journals below meaningless.
    ASSERT_TRUE(hub.onOverLevel.empty() && !GameControll::Instance(h.engine));
  }
  void TearDown() override {
    hub.clearAll();
    h.engine.world().clear();
    EXPECT_FALSE(GameControll::Instance(h.engine)) << "the controller went with the world";
  }
  Harness h;
  // A reference to the engine's own hub, so it is declared after the harness, which must be built
  // first.
  GlobalEvent& hub = GlobalEvent::of(h.engine);
  std::vector<std::string> journal;
};

TEST_F(Hub, HandlersRunInSubscriptionOrderAndARemovedOneNoMore) {
  hub.nextLevel.raise();  // no handler: nothing happens
  hub.onDragValue.raise(3.5f);
  // Only the addresses of these three are used: each is the key under which a handler is added and
  // later removed.
  const char a = 0, b = 0, c = 0;
  hub.onOverLevel.add(&a, [&](int i, bool won) { journal.push_back("a" + std::to_string(i) + (won ? "w" : "l")); });
  hub.onOverLevel.add(&b, [&](int i, bool) {
    journal.push_back("b" + std::to_string(i));
    hub.onOverLevel.remove(&c);  // removed during the raise: not run, even in this raise
  });
  hub.onOverLevel.add(&c, [&](int i, bool) { journal.push_back("c" + std::to_string(i)); });
  hub.onOverLevel.raise(2, true);
  hub.onOverLevel.remove(&a);
  hub.onOverLevel.raise(3, false);
  // The first raise runs a (a2w) and then b (b2), which removes c before its turn. With a removed
  // as well, the second raise reaches b alone and adds b3.
  EXPECT_EQ(journal, (std::vector<std::string>{"a2w", "b2", "b3"}));
}

TEST_F(Hub, TheFirstControllerIsTheSharedHandleUntilItGoes) {
  GameObject* first = h.engine.world().createObject("GameControll");
  auto* c1 = first->addComponent<GameControll>();
  GameObject* second = h.engine.world().createObject("Another");
  second->addComponent<GameControll>();
  GameObject* level = h.engine.world().createObject("Level");
  auto* lc = level->addComponent<LevelControl>();
  GameObject* won = h.engine.world().createObject("Won");
  // The object starts hidden, so finding it active later shows that the won end switched it on.
  won->setActive(false);
  lc->winShow = won;
  c1->levelControl = lc;
  h.frame();
  ASSERT_EQ(GameControll::Instance(h.engine).get(), c1);
  EXPECT_FALSE(c1->stop) << "play is open";

  std::vector<std::pair<int, bool>> heard;
  hub.onOverLevel.add(&heard, [&](int i, bool w) { heard.emplace_back(i, w); });
  // The first call closes the gate and settles the level as won. The second must not turn that
  // into a loss, so exactly one pair, (0, true), is heard.
  GameControll::Instance(h.engine)->levelControl->OverLevel(true);
  GameControll::Instance(h.engine)->levelControl->OverLevel(false);  // the level has ended: nothing
  EXPECT_TRUE(c1->stop);
  EXPECT_TRUE(lc->over && lc->won);
  EXPECT_TRUE(won->activeSelf());
  const double over = h.time();
  h.runUntil(over + 2.45);
  EXPECT_TRUE(heard.empty()) << "the first level waits 2.5 s before the hub hears of its end";
  h.runUntil(over + 2.55);
  EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{0, true}})) << "a level ends once";
  // The handler writes to a local vector that is gone before TearDown clears the hub, so it is
  // removed here.
  hub.onOverLevel.remove(&heard);

  h.engine.world().destroy(first);
  h.frame();
  EXPECT_FALSE(GameControll::Instance(h.engine)) << "a destroyed controller leaves the handle empty";
}

}  // namespace
}  // namespace tinto
