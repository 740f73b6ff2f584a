// The level select while levels' pictures are still on their way (the page's packs), on a fake
// AssetPacks the test moves along, and the preparation of a level's pictures under the cover.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/texture.h"
#include "engine/io/packs.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "game/select/pack_card.h"
#include "game/select/select_scene.h"
#include "support/fake_packs.h"
#include "support/game.h"

namespace tinto {
namespace {

using testing::FakePacks;
using testing::Game;

const std::string kGrid = "Canvas/ScrollRectPanel/GridLayoutPanel/";
std::string card(int level) { return kGrid + "LevelBtn_" + std::to_string(level); }

struct Select {
  Game g;
  FakePacks* packs;
  explicit Select(int userLevel, int picturesPerFrame = 0, ResourceOptions resources = {})
      : g(1.0 / 60.0, resources) {
    auto fake = std::make_unique<FakePacks>();
    packs = fake.get();
    g.engine.usePacks(std::move(fake));
    g.engine.setPicturesPerFrame(picturesPerFrame);
    g.prefs().setInt("IsFirst", 1);
    g.prefs().setInt("UserLevel", userLevel);
  }
  PackCard* packCard(int level) { return g.engine.find(card(level))->getComponent<PackCard>(); }
  Color pictureColour(int level) { return g.engine.find(card(level))->getComponent<RawImage>()->color; }
  GameObject* part(int level, const char* name) { return g.engine.find(card(level) + "/" + name); }
  SelectScene& scene() { return *g.engine.find("SelectScene")->getComponent<SelectScene>(); }
};

TEST(ComingLevel, EachCardShowsWhetherItsPicturesAreHereComingOrHeldUp) {
  Select s(4);
  s.packs->progressOf = {{"level-2", 0.4}, {"level-3", 0.2}, {"level-5", 0}};
  s.packs->failingOnes = {"level-3"};
  s.g.open(1);
  s.g.wait(1);

  // Here: a plain card, as without packs.
  EXPECT_EQ(s.packCard(1), nullptr);
  EXPECT_EQ(s.part(1, "Coming"), nullptr);
  EXPECT_EQ(s.pictureColour(1).r, 1);
  // Coming: greyed, with its colours filled round as far as the pack has come.
  ASSERT_NE(s.packCard(2), nullptr);
  EXPECT_LT(s.pictureColour(2).r, 0.7f);
  auto* fill = s.part(2, "Coming")->getComponent<Image>();
  EXPECT_NEAR(fill->fillAmount, 0.4f, 1e-4);
  EXPECT_EQ(fill->sprite, s.g.engine.find(card(2))->getComponent<RawImage>()->texture) << "its own picture";
  EXPECT_EQ(s.part(2, "Waiting")->transform().localScale(), glm::vec3(0)) << "no waiting sign while it comes";
  EXPECT_EQ(s.g.engine.find(card(2))->transform().child(2)->name(), "Text") << "the number stays on top";
  // Held up: dimmer, and the waiting sign turns.
  ASSERT_NE(s.packCard(3), nullptr);
  EXPECT_TRUE(s.packCard(3)->failing);
  EXPECT_LT(s.pictureColour(3).r, s.pictureColour(2).r);
  GameObject* sign = s.part(3, "Waiting");
  EXPECT_EQ(sign->transform().localScale(), glm::vec3(1));
  const float angle = sign->transform().localEulerAngles().z;
  s.g.wait(0.5);
  EXPECT_NE(sign->transform().localEulerAngles().z, angle);
  // Locked: as it always was, whatever its pack.
  EXPECT_EQ(s.packCard(5), nullptr);
  EXPECT_EQ(s.g.engine.find(card(5))->getComponent<RawImage>()->texture->resourcePath(),
            "UiButton/WelcomeUI/SelectLevel_5_graymask");
  EXPECT_TRUE(s.packs->wanted.empty()) << "nothing is asked for before a press";

  // The pack gets going again and comes: the card becomes a plain one.
  s.packs->failingOnes.clear();
  s.packs->progressOf["level-3"] = 0.9;
  s.g.wait(0.1);
  EXPECT_EQ(s.part(3, "Waiting")->transform().localScale(), glm::vec3(0));
  s.packs->progressOf["level-3"] = 1;
  s.g.wait(0.1);
  EXPECT_EQ(s.packCard(3), nullptr);
  EXPECT_EQ(s.part(3, "Coming"), nullptr);
  EXPECT_EQ(s.pictureColour(3).r, 1);
  EXPECT_EQ(s.g.engine.sceneIndex(), 1) << "nobody pressed it";
}

TEST(ComingLevel, APressAsksForThePackAndTheLevelOpensOnceItCame) {
  Select s(2);
  s.packs->progressOf = {{"level-2", 0.4}};
  s.g.open(1);
  s.g.tap(card(2));
  EXPECT_EQ(s.packs->wanted, std::vector<std::string>{"level-2"});
  EXPECT_TRUE(s.packCard(2)->asked);
  EXPECT_FALSE(s.g.prefs().hasKey("LevelCount")) << "not chosen until it can open";
  float smallest = 10, largest = 0;
  for (int i = 0; i < 90; ++i) {
    s.g.frame();
    const float scale = s.g.engine.find(card(2))->transform().localScale().x;
    smallest = std::min(smallest, scale);
    largest = std::max(largest, scale);
  }
  EXPECT_LT(smallest, 1.01f);
  EXPECT_GT(largest, 1.03f) << "a pressed card breathes";
  EXPECT_EQ(s.g.engine.sceneIndex(), 1);

  s.packs->progressOf["level-2"] = 1;
  s.g.frame();
  EXPECT_EQ(s.g.prefs().getInt("LevelCount", 0), 2);
  s.g.wait(0.35);
  EXPECT_EQ(s.g.engine.sceneIndex(), 2);
}

TEST(ComingLevel, OnlyTheLastCardPressedOpensAndALockedOneNeverAsks) {
  struct Case {
    const char* name;
    std::vector<int> presses;  // in order
    std::vector<std::string> wanted;
    int opens;  // the level that opens once every pack is here; 0: none
  };
  const std::vector<Case> cases = {
      {"coming, then a plain one", {2, 1}, {"level-2"}, 1},
      {"coming, then locked", {2, 4}, {"level-2"}, 0},
      {"two coming", {2, 3}, {"level-2", "level-3"}, 3},
      {"locked and coming", {4}, {}, 0},
  };
  for (const Case& c : cases) {
    Select s(3);
    s.packs->progressOf = {{"level-2", 0.5}, {"level-3", 0.1}, {"level-4", 0}};
    s.g.open(1);
    for (int level : c.presses) {
      s.g.tap(card(level));
      s.g.wait(0.05);
    }
    EXPECT_EQ(s.packs->wanted, c.wanted) << c.name;
    if (c.opens != 1) {
      s.g.wait(0.5);
      EXPECT_EQ(s.g.engine.sceneIndex(), 1) << c.name;
    }
    s.packs->progressOf.clear();
    s.g.wait(0.5);
    EXPECT_EQ(s.g.engine.sceneIndex(), c.opens ? 2 : 1) << c.name;
    if (c.opens) {
      EXPECT_EQ(s.g.prefs().getInt("LevelCount", 0), c.opens) << c.name;
    }
  }
}

TEST(ComingLevel, TheGalleryOpensOnceItsPicturesCameNeverBlank) {
  const std::string button = "Canvas/UIPanel/GalleryBtn";
  auto galleryShown = [](Select& s) { return s.g.engine.find("Canvas/SelectPanel")->transform().localScale().x == 1; };
  {
    Select s(2);
    s.packs->progressOf = {{"gallery", 0.3}};
    s.g.open(1);
    s.g.wait(0.1);
    auto* waiting = s.g.engine.find(button)->getComponent<PackCard>();
    ASSERT_NE(waiting, nullptr) << "the button shows its pictures coming";
    EXPECT_EQ(waiting->level, 0);
    EXPECT_LT(s.g.engine.find(button)->getComponent<RawImage>()->color.r, 0.7f);
    EXPECT_TRUE(s.packs->wanted.empty());

    s.g.tap(button);
    EXPECT_EQ(s.packs->wanted, std::vector<std::string>{"gallery"});
    EXPECT_TRUE(waiting->asked);
    EXPECT_TRUE(s.scene().waitingGallery);
    s.g.wait(1);
    EXPECT_FALSE(galleryShown(s)) << "no gallery without its pictures";
    EXPECT_EQ(s.g.engine.find("Canvas/TempObj")->transform().localPosition().x, -2680) << "nor a cover over the select";

    s.packs->progressOf.clear();
    s.g.wait(0.7);
    EXPECT_EQ(s.g.engine.find(button)->getComponent<PackCard>(), nullptr);
    EXPECT_TRUE(galleryShown(s)) << "it opens by itself";
    EXPECT_FALSE(s.scene().waitingGallery);
  }
  {
    // A level card pressed after the gallery's button is the one that opens, and the other way round.
    Select s(2);
    s.packs->progressOf = {{"gallery", 0.3}, {"level-2", 0.3}};
    s.g.open(1);
    s.g.tap(button);
    s.g.tap(card(2));
    s.packs->progressOf.clear();
    s.g.wait(0.7);
    EXPECT_EQ(s.g.engine.sceneIndex(), 2);

    Select t(2);
    t.packs->progressOf = {{"gallery", 0.3}, {"level-2", 0.3}};
    t.g.open(1);
    t.g.tap(card(2));
    t.g.tap(button);
    t.packs->progressOf.clear();
    t.g.wait(0.7);
    EXPECT_EQ(t.g.engine.sceneIndex(), 1);
    EXPECT_TRUE(galleryShown(t));
  }
}

// The frame the play scene is asked for, counted from the press, with `perFrame` pictures made
// ready a frame (0: all).
struct Opening {
  int framesAfterCover = 0;        // frames from the cover's end to the scene change
  std::size_t mostDecodedInAFrame = 0;  // while preparing
  std::size_t pictures = 0;        // what was prepared
  std::size_t decodedByPlay = 0;   // pictures the play scene's set-up still had to decode
};

Opening openLevelOne(int perFrame, ResourceOptions resources = {}) {
  Select s(1, perFrame, resources);
  s.g.open(1);
  s.g.tap(card(1));
  const double t0 = s.g.time();
  s.g.runUntil(t0 + 0.3 - 1.0 / 120);  // the frame before the cover is up
  Opening out;
  out.pictures = s.scene().levelPictures(1).size();
  while (s.g.engine.sceneIndex() == 1 && out.framesAfterCover < 200) {
    const std::size_t decodedBefore = s.g.engine.resources().decodeCount();
    s.g.frame();
    out.mostDecodedInAFrame = std::max(out.mostDecodedInAFrame, s.g.engine.resources().decodeCount() - decodedBefore);
    if (s.g.engine.sceneIndex() == 1) {
      ++out.framesAfterCover;
      EXPECT_TRUE(s.scene().preparing) << "play waits for its pictures";
    }
  }
  const std::size_t before = s.g.engine.resources().decodeCount();
  s.g.frame();  // the play scene's set-up
  out.decodedByPlay = s.g.engine.resources().decodeCount() - before;
  EXPECT_EQ(s.g.engine.sceneIndex(), 2);
  return out;
}

TEST(ComingLevel, ALevelsPicturesArePreparedUnderTheCoverAPictureAFrame) {
  const Opening all = openLevelOne(0);
  EXPECT_EQ(all.framesAfterCover, 0) << "all at once: play starts as the cover is up, as it always did";
  EXPECT_EQ(all.decodedByPlay, 0u);

  const Opening one = openLevelOne(1);
  ASSERT_GT(one.pictures, 20u);
  EXPECT_EQ(one.framesAfterCover, static_cast<int>(one.pictures)) << "one picture a frame";
  EXPECT_EQ(one.decodedByPlay, 0u) << "the set-up found every picture ready";

  const Opening four = openLevelOne(4);
  EXPECT_EQ(four.framesAfterCover, static_cast<int>((four.pictures + 3) / 4));

  // Without decoding threads (the page), a preparing frame decodes what it prepares and no more.
  ResourceOptions oneThread;
  oneThread.workers = 0;
  const Opening page = openLevelOne(1, oneThread);
  EXPECT_EQ(page.framesAfterCover, static_cast<int>(page.pictures));
  EXPECT_EQ(page.mostDecodedInAFrame, 1u);
  EXPECT_EQ(page.decodedByPlay, 0u);
}

}  // namespace
}  // namespace tinto
