// How a level starts: it lets go of the pictures of the level played before (the picture cache does
// not keep one level's layers beside the next one's; the page's memory never shrinks again), and
// the next button leads to a level still on its way by the level select, where its card shows it.
#include <gtest/gtest.h>

#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "game/play/spine_tes.h"
#include "game/select/pack_card.h"
#include "support/fake_packs.h"
#include "support/game.h"

namespace tinto {
namespace {

using testing::FakePacks;
using testing::Game;

// How many of a level's pictures the cache still has loaded (held or kept).
int loadedOf(Game& g, int level) {
  int n = 0;
  Resources& r = g.engine.resources();
  for (const std::string& p : r.picturesIn("Ui/Level_" + std::to_string(level))) n += r.isLoaded(p) ? 1 : 0;
  return n;
}

TEST(LevelStart, TheLevelPlayedBeforeIsLetGoWhenAnotherOpens) {
  Game g;
  g.prefs().setInt("IsFirst", 1);
  g.prefs().setInt("UserLevel", 5);
  g.prefs().setInt("LevelCount", 1);
  g.open(2);
  g.frame();
  const int levelOne = loadedOf(g, 1);
  ASSERT_GT(levelOne, 10);

  // The next level straight from the play scene (as its next button does).
  g.prefs().setInt("LevelCount", 2);
  g.engine.loadScene(2);
  g.frame();
  g.frame();
  EXPECT_EQ(loadedOf(g, 1), 0) << "nobody holds level 1 any more, and nothing keeps it";
  EXPECT_GT(loadedOf(g, 2), 10) << "the level in play keeps its own";

  // Through the level select: back home, then level 3.
  g.prefs().setInt("LevelCount", 2);
  g.engine.loadScene(1);
  g.frame();
  g.frame();
  g.tap("Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_3");
  EXPECT_EQ(loadedOf(g, 2), 0) << "let go as soon as another level is chosen";
  g.wait(0.35);
  EXPECT_EQ(g.engine.sceneIndex(), 2);
  EXPECT_GT(loadedOf(g, 3), 10);
  EXPECT_EQ(loadedOf(g, 1) + loadedOf(g, 2), 0);
}

TEST(LevelStart, NextToALevelStillComingGoesByTheLevelSelectAndAsksForIt) {
  for (const double progress : {1.0, 0.3}) {
    Game g;
    auto fake = std::make_unique<FakePacks>();
    FakePacks& packs = *fake;
    g.engine.usePacks(std::move(fake));
    packs.progressOf["level-3"] = progress;
    g.prefs().setInt("IsFirst", 1);
    g.prefs().setInt("UserLevel", 3);
    g.prefs().setInt("LevelCount", 2);
    g.open(2);
    g.engine.world().findWithTag("Pbase")->getComponent<spineTes>()->NextClick();
    g.wait(0.6);
    EXPECT_EQ(g.prefs().getInt("LevelCount", 0), 3);
    if (progress == 1) {
      EXPECT_EQ(g.engine.sceneIndex(), 2) << "here: played at once";
      EXPECT_TRUE(packs.wanted.empty());
      continue;
    }
    EXPECT_EQ(g.engine.sceneIndex(), 1) << "on its way: the level select";
    EXPECT_EQ(packs.wanted, std::vector<std::string>{"level-3"});
    g.frame();
    GameObject* card = g.engine.find("Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_3");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->getComponent<PackCard>(), nullptr) << "its card shows it coming";
    EXPECT_TRUE(g.engine.log().entries().empty()) << "nothing went wrong on the way";
  }
}

}  // namespace
}  // namespace tinto
