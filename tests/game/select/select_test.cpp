/*
 * Drives the level-select screen through its real scene: the tests seed the stored progress, open
 * scene 1, tap objects found by hierarchy path and compare pictures, scales, sounds, stored keys
 * and the scene index. The seed has to be in place before the scene opens, because the screen
 * reads its unlocked level at set-up and keeps it even when the store is emptied later. Pictures
 * are compared by resource path, which the helpers shorten or replace with a marker so that a
 * failure names what was found. The final test leaves the screen out and checks the progress rules
 * on a bare store.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/io/prefs.h"
#include "game/select/progress.h"
#include "game/select/select_scene.h"
#include "support/game.h"

namespace tinto {
namespace {

using testing::Game;

std::string textureOf(Game& g, const std::string& path) {
  GameObject* o = g.engine.find(path);
  if (!o) return "<no object " + path + ">";
  auto* image = o->getComponent<RawImage>();
  if (!image) return "<no raw image>";
  return image->texture ? image->texture->resourcePath() : "<none>";
}

// Cuts each button's picture down to its state. On LevelBtn_2,
// "UiButton/WelcomeUI/SelectLevel_2_graymask" becomes "plain_graymask", and a path with nothing
// after the number becomes "plain".
std::vector<std::string> mainGrid(Game& g) {
  std::vector<std::string> out;
  for (int a = 1; a <= 5; ++a) {
    std::string p = textureOf(g, "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_" + std::to_string(a));
    const std::string prefix = "UiButton/WelcomeUI/SelectLevel_" + std::to_string(a);
    // rfind from position 0 can match only at the very start, so this is a starts-with check. A
    // button showing another level's picture fails it and keeps its full path, which then matches
    // none of the expected words.
    out.push_back(p.rfind(prefix, 0) == 0 ? "plain" + p.substr(prefix.size()) : p);
  }
  return out;
}

// The path must name an existing object, since the result of find is used unchecked. Only x is
// read, so a change of y or z alone goes unnoticed.
float scaleOf(Game& g, const std::string& path) { return g.engine.find(path)->transform().localScale().x; }

// The trailing slash lets a button name be appended directly; the one use that needs the grid
// object itself cuts it off again.
const std::string kGrid = "Canvas/ScrollRectPanel/GridLayoutPanel/";
const std::string kList = "Canvas/SelectPanel/ScrollRectPanel/GridLayoutPanel/";

TEST(LevelSelect, FirstRunWritesTheRecordAndOffersLevelOne) {
  Game g;
  g.open(1);
  Prefs& p = g.prefs();
  EXPECT_EQ(p.getInt("IsFirst", -1), 1);
  EXPECT_EQ(p.getInt("UserLevel", -1), 1);
  // The first run leaves LevelCount out of the store, and the accessor below still answers 0 for
  // the absent key.
  EXPECT_FALSE(p.hasKey("LevelCount"));
  EXPECT_EQ(record::levelCount(p), 0);
  EXPECT_EQ(record::finishAllLevel(p), 0);
  GameObject* grid = g.engine.find("Canvas/ScrollRectPanel/GridLayoutPanel");
  ASSERT_EQ(grid->transform().childCount(), 5);
  for (int a = 1; a <= 5; ++a) {
    GameObject* b = grid->transform().child(a - 1);
    EXPECT_EQ(b->name(), "LevelBtn_" + std::to_string(a));
    EXPECT_EQ(b->transform().localScale(), glm::vec3(1));
    EXPECT_EQ(b->transform().child(0)->getComponent<Text>()->text, std::to_string(a));
  }
  // With UserLevel at 1, level 1 is the newest open level and wears "_mask", while the levels
  // above it are locked and wear "_graymask".
  EXPECT_EQ(mainGrid(g), (std::vector<std::string>{"plain_mask", "plain_graymask", "plain_graymask",
                                                    "plain_graymask", "plain_graymask"}));

  // A second start with the record in place leaves UserLevel alone.
  p.setInt("UserLevel", 4);
  Game again;
  again.engine.usePrefs(std::make_unique<Prefs>());
  // IsFirst at 1 marks the record as already written, so opening the screen must not put UserLevel
  // back to 1.
  again.prefs().setInt("IsFirst", 1);
  again.prefs().setInt("UserLevel", 4);
  again.open(1);
  EXPECT_EQ(again.prefs().getInt("UserLevel", 0), 4);
}

TEST(LevelSelect, MainGridPicturesFollowTheRecord) {
  struct Case {
    int user, finishAll;
    std::vector<std::string> expect;
  };
  // Levels below UserLevel are plain, UserLevel itself is masked and the rest are grey.
  // FinishAllLevel only lifts the mask from UserLevel: with {3, 1} level 3 turns plain, yet 4 and
  // 5 stay grey.
  const std::vector<Case> cases = {
      {3, 0, {"plain", "plain", "plain_mask", "plain_graymask", "plain_graymask"}},
      {3, 1, {"plain", "plain", "plain", "plain_graymask", "plain_graymask"}},
      {5, 1, {"plain", "plain", "plain", "plain", "plain"}},
      {5, 0, {"plain", "plain", "plain", "plain", "plain_mask"}},
  };
  for (const Case& c : cases) {
    Game g;
    g.prefs().setInt("IsFirst", 1);
    g.prefs().setInt("UserLevel", c.user);
    g.prefs().setInt("FinishAllLevel", c.finishAll);
    g.open(1);
    EXPECT_EQ(mainGrid(g), c.expect) << "UserLevel " << c.user << ", FinishAllLevel " << c.finishAll;
  }
}

TEST(LevelSelect, TheRecordIsReadAsTheChildsProgressWhateverItsSpelling) {
  struct Case {
    std::string stored;
    std::vector<std::string> expect;  // the main grid
    std::string damagedKey;           // empty: nothing is damage
  };
  // The grid for UserLevel 4. The next one is the grid for level 1, which is also what a damaged,
  // zero or negative UserLevel comes down to.
  const std::vector<std::string> four = {"plain", "plain", "plain", "plain_mask", "plain_graymask"};
  const std::vector<std::string> one = {"plain_mask", "plain_graymask", "plain_graymask", "plain_graymask",
                                        "plain_graymask"};
  const std::vector<Case> cases = {
      {R"({"IsFirst": 1, "UserLevel": 4.0})", four, ""},
      {R"({"IsFirst": 1, "UserLevel": "4"})", four, ""},
      {R"({"IsFirst": "1", "UserLevel": " 4.0 "})", four, ""},
      {R"({"IsFirst": 1.0, "UserLevel": 4, "FinishAllLevel": "0"})", four, ""},
      {R"({"IsFirst": 1, "UserLevel": 0})", one, ""},
      {R"({"IsFirst": 1, "UserLevel": -3})", one, ""},
      {R"({"IsFirst": 1, "UserLevel": "four", "LevelCount": 2})", one, "UserLevel"},
      {R"({"IsFirst": 1, "UserLevel": 4.5})", one, "UserLevel"},
      {R"({"IsFirst": 1, "UserLevel": 4, "FinishAllLevel": "0x1"})", four, "FinishAllLevel"},
      {R"({"IsFirst": 1, "UserLevel": 4, "shunxu": 3e10})", four, "shunxu"},
      // Values the store cannot hold at all cost their key alone, whichever key it is.
      {R"({"IsFirst": 1, "UserLevel": null, "LevelCount": 2})", one, "UserLevel"},
      {R"({"IsFirst": 1, "UserLevel": [4]})", one, "UserLevel"},
      {R"({"IsFirst": 1, "UserLevel": 4294967300})", one, "UserLevel"},
      {R"({"IsFirst": 1, "UserLevel": 4, "FinishAllLevel": {"done": 1}})", four, "FinishAllLevel"},
      {R"({"IsFirst": 1, "UserLevel": 4, "shunxu": true})", four, "shunxu"},
      {R"({"IsFirst": 1, "LevelCount": 3, "UserLevel": 4, "shunxu": 2, "Keep": null})", four, "Keep"},
  };
  for (const Case& c : cases) {
    Game g;
    auto storage = std::make_unique<MemoryPrefsStorage>();
    storage->bytes = c.stored;
    // The storage is moved into Prefs below, so this raw pointer is the test's only way to look at
    // the bytes, the write count and the copies set aside. It is good only while the engine holds
    // that Prefs.
    MemoryPrefsStorage* store = storage.get();
    g.engine.usePrefs(std::make_unique<Prefs>(std::move(storage), &g.engine.log()));
    g.open(1);
    EXPECT_EQ(mainGrid(g), c.expect) << c.stored;
    if (c.damagedKey.empty()) {
      EXPECT_TRUE(store->keptAside.empty()) << c.stored;
      EXPECT_TRUE(g.prefs().lastError().empty()) << c.stored << ": " << g.prefs().lastError();
      EXPECT_EQ(store->writes, 0) << c.stored << ": the progress is not rewritten (as a first run, say)";
      // Sound records end here; the checks below apply to damaged ones alone.
      continue;
    }
    ASSERT_EQ(store->keptAside.size(), 1u) << c.stored;
    EXPECT_EQ(store->keptAside[0], c.stored) << "the file as it was, before anything was rewritten";
    // The quotes are part of the search, so the key has to be named exactly and not as a piece of
    // a longer word.
    EXPECT_NE(g.prefs().lastError().find("\"" + c.damagedKey + "\""), std::string::npos) << g.prefs().lastError();
    ASSERT_FALSE(g.engine.log().entries().empty());
    EXPECT_NE(g.engine.log().entries().front().message.find(c.damagedKey), std::string::npos);
    ASSERT_TRUE(store->bytes) << "the sound keys are saved again";
    // For a damaged UserLevel this also shows that the level 1 seen on the grid is a fallback on
    // reading and is not saved in its place.
    EXPECT_EQ(store->bytes->find("\"" + c.damagedKey + "\""), std::string::npos) << *store->bytes;
    EXPECT_EQ(g.prefs().getInt("IsFirst", 0), 1) << "the rest of the record stays";
  }
}

TEST(LevelSelect, ALockedPressStoresNothingAndBreathes) {
  Game g;
  g.open(1);
  const std::string four = kGrid + "LevelBtn_4";
  g.tap(four);
  const double t0 = g.time();
  EXPECT_FALSE(g.prefs().hasKey("LevelCount"));
  struct Sample {
    double at;
    float scale;
  };
  // Each stage ends as the next begins: 1.05 at 0.1, 0.9 at 0.3, 1 at 0.4, 1.1 at 0.6, 1 at 0.7.
  for (const Sample& s : std::vector<Sample>{{0.1, 1.05f}, {0.3, 0.9f}, {0.4, 1.0f}, {0.6, 1.1f}, {0.7, 1.0f}}) {
    // The tiny margin puts the target just past the stage's end, so rounding in the sum cannot
    // leave it a hair short.
    g.runUntil(t0 + s.at + 1e-9);
    // The tolerance is below the smallest gap between a stage's end and the resting scale, 0.05,
    // so 1.05 cannot pass for 1.
    EXPECT_NEAR(scaleOf(g, four), s.scale, 0.02) << "at " << s.at;
  }
  g.wait(1);
  // Compared exactly: the sequence has to finish on scale one itself, not merely close to it, or
  // repeated presses could leave a button slightly off size.
  EXPECT_EQ(scaleOf(g, four), 1.0f);
  EXPECT_EQ(g.engine.sceneIndex(), 1);

  // Overlapping presses, and two buttons at once: every sequence ends at scale one.
  g.tap(four);
  // 0.15 s falls inside the second stage, which runs from 0.1 to 0.3, so the next tap lands on a
  // sequence still under way.
  g.wait(0.15);
  g.tap(four);
  g.tap(kGrid + "LevelBtn_5");
  g.wait(0.3);
  // 0.3 s after its press this button is about at the 0.9 stage end, which proves its sequence
  // runs alongside the other button's.
  EXPECT_NE(scaleOf(g, kGrid + "LevelBtn_5"), 1.0f);
  g.wait(1);
  EXPECT_EQ(scaleOf(g, four), 1.0f);
  EXPECT_EQ(scaleOf(g, kGrid + "LevelBtn_5"), 1.0f);
  EXPECT_FALSE(g.prefs().hasKey("LevelCount"));
}

// A press taps, but a locked level answers with a gentle "no" in place of the tap; the tune plays
// from the screen's start.
TEST(LevelSelect, ALockedLevelSaysNoInPlaceOfTheTap) {
  Game g;
  WavRecorder speakers;
  // The output and the button sound are set before the screen opens, because the tune starts with
  // the screen.
  g.engine.setAudioOutput(&speakers);
  g.engine.audio().setButtonSound("tap");
  g.open(1);
  using Sounds = std::vector<std::string>;
  EXPECT_EQ(g.engine.audio().playingSounds(), Sounds({"music"}));
  g.tap(kGrid + "LevelBtn_4");
  EXPECT_EQ(g.engine.audio().playingSounds(), Sounds({"music", "no"}));
  // Long enough for "no" to finish; otherwise it would still be listed beside "tap" below.
  g.wait(1);
  g.tap(kGrid + "LevelBtn_1");
  EXPECT_EQ(g.engine.audio().playingSounds(), Sounds({"music", "tap"}));
  EXPECT_TRUE(g.engine.log().entries().empty()) << "every sound was found";
}

TEST(LevelSelect, AnUnlockedPressStoresTheLevelAndStartsPlayAfterTheCover) {
  Game g;
  g.prefs().setInt("IsFirst", 1);
  g.prefs().setInt("UserLevel", 2);
  g.open(1);
  g.tap(kGrid + "LevelBtn_2");
  const double t0 = g.time();
  EXPECT_EQ(g.prefs().getInt("LevelCount", 0), 2);
  // Stops 1/120 s short of the 0.3 s cover time, so the single frame below is the one that crosses
  // it and changes the scene.
  g.runUntil(t0 + 0.3 - 1.0 / 120);
  EXPECT_EQ(g.engine.sceneIndex(), 1);
  EXPECT_NEAR(g.engine.find("Canvas/TempObj")->getComponent<Image>()->color.a, 1, 0.05) << "the cover is up";
  g.frame();
  EXPECT_EQ(g.engine.sceneIndex(), 2);
}

// The dump shows what the screen read at set-up and whether the list has been built.
TEST(LevelSelect, TheDumpShowsTheScreensRunTimeState) {
  Game g;
  g.prefs().setInt("IsFirst", 1);
  g.prefs().setInt("UserLevel", 3);
  g.open(1);
  const auto before = g.dumpedFields("SelectScene", "SelectScene");
  ASSERT_FALSE(before.is_null());
  EXPECT_EQ(before["isCreat"], false);
  EXPECT_EQ(before["TotalLevel"], 5);
  EXPECT_EQ(before["nowLevel"], 3);
  g.tap("Canvas/UIPanel/GalleryBtn");
  g.wait(0.35);
  EXPECT_EQ(g.dumpedFields("SelectScene", "SelectScene")["isCreat"], true) << "the list is built";
}

TEST(SelectPanel, ListIsBuiltOnceAndPlayOnlyStartsUnlockedLevels) {
  Game g;
  g.prefs().setInt("IsFirst", 1);
  g.prefs().setInt("UserLevel", 2);
  g.open(1);
  g.tap("Canvas/UIPanel/GalleryBtn");
  g.wait(0.35);
  // The panels are swapped by scale, 1 for shown and 0 for hidden, so the hidden ones can still be
  // found by path.
  EXPECT_EQ(scaleOf(g, "Canvas/SelectPanel"), 1);
  EXPECT_EQ(scaleOf(g, "Canvas/UIPanel"), 0);
  EXPECT_EQ(scaleOf(g, "Canvas/ScrollRectPanel"), 0);
  GameObject* list = g.engine.find("Canvas/SelectPanel/ScrollRectPanel/GridLayoutPanel");
  ASSERT_EQ(list->transform().childCount(), 5);
  EXPECT_EQ(textureOf(g, kList + "LevelBtn_2"), "UiButton/smallLevelBtn_2");
  EXPECT_EQ(textureOf(g, kList + "LevelBtn_3"), "UiButton/smallLevelBtn_3_mask");
  EXPECT_EQ(textureOf(g, "Canvas/SelectPanel/BigPicture"), "<none>") << "no level chosen yet: bigLevelBtn_0";
  g.wait(0.3);
  // 0.65 s after the tap the cover has moved on to its place at x = -2680, clear of the panel it
  // covered.
  EXPECT_EQ(g.engine.find("Canvas/TempObj")->transform().localPosition(), glm::vec3(-2680, 0, 0));

  g.tap(kList + "LevelBtn_4");  // locked: chosen, shown locked, not playable
  EXPECT_EQ(g.prefs().getInt("LevelCount", 0), 4);
  EXPECT_EQ(textureOf(g, "Canvas/SelectPanel/BigPicture"), "UiButton/bigLevelBtn_4_mask");
  g.tap("Canvas/SelectPanel/PlayBtn");
  // An unlocked level starts within 0.35 s further down, so a full second without a scene change
  // shows that the press was refused.
  g.wait(1);
  EXPECT_EQ(g.engine.sceneIndex(), 1);

  g.tap("Canvas/SelectPanel/BackBtn");
  g.wait(0.7);
  EXPECT_EQ(scaleOf(g, "Canvas/SelectPanel"), 0);
  // substr drops the trailing slash of kGrid to get the path of the grid object.
  EXPECT_EQ(g.engine.find(kGrid.substr(0, kGrid.size() - 1))->transform().localPosition(), glm::vec3(0, -418, 0));
  g.tap("Canvas/UIPanel/GalleryBtn");
  g.wait(0.7);
  EXPECT_EQ(list->transform().childCount(), 5) << "the list is built once";
  // The choice outlives going back: LevelCount still holds 4, so the reopened panel shows level
  // 4's locked picture at once.
  EXPECT_EQ(textureOf(g, "Canvas/SelectPanel/BigPicture"), "UiButton/bigLevelBtn_4_mask");

  g.tap(kList + "LevelBtn_2");
  EXPECT_EQ(textureOf(g, "Canvas/SelectPanel/BigPicture"), "UiButton/bigLevelBtn_2");
  g.tap("Canvas/SelectPanel/PlayBtn");
  g.wait(0.35);
  EXPECT_EQ(g.engine.sceneIndex(), 2);
  EXPECT_EQ(g.prefs().getInt("LevelCount", 0), 2);
}

TEST(SelectPanel, BackToSelectPutsTheGridHome) {
  Game g;
  g.open(1);
  GameObject* grid = g.engine.find("Canvas/ScrollRectPanel/GridLayoutPanel");
  grid->transform().setLocalPosition({0, 250, 0});  // scrolled away
  // Calls the method directly rather than through BackBtn, so the grid's return is tested without
  // opening the list first.
  g.engine.find("SelectScene")->getComponent<SelectScene>()->BackToSelect();
  g.wait(0.35);
  EXPECT_EQ(grid->transform().localPosition(), glm::vec3(0, -418, 0));
}

TEST(LevelSelect, ClearAllEmptiesTheStoreWhileTheScreenKeepsItsUnlockedLevel) {
  Game g;
  g.prefs().setInt("IsFirst", 1);
  g.prefs().setInt("UserLevel", 3);
  g.prefs().setInt("LevelCount", 2);
  g.open(1);
  g.tap("Canvas/UIPanel/ResetBtn");
  EXPECT_TRUE(g.prefs().keys().empty());
  for (const char* key : {"TotalLevel", "IsFirst", "UserLevel", "LevelCount", "FinishAllLevel", "shunxu"})
    EXPECT_FALSE(g.prefs().hasKey(key)) << key;
  // With the store empty the accessors fall back on their defaults, 5 levels and a shunxu of 1.
  EXPECT_EQ(record::totalLevel(g.prefs()), 5);
  EXPECT_EQ(record::shunxu(g.prefs()), 1);
  g.tap(kGrid + "LevelBtn_3");  // still unlocked on this screen
  EXPECT_EQ(g.prefs().getInt("LevelCount", 0), 3);
  g.wait(0.35);
  EXPECT_EQ(g.engine.sceneIndex(), 2);
  g.engine.loadScene(1);  // the next start of the screen runs the first-run step again
  g.frame();
  g.frame();
  EXPECT_EQ(g.prefs().getInt("IsFirst", 0), 1);
  EXPECT_EQ(g.prefs().getInt("UserLevel", 0), 1);
}

TEST(Progress, UnlockAndAdvanceRules) {
  struct Unlock {
    int user, finished, expect;
  };
  // The result is the larger of the stored level and finished + 1, held at 5. Replaying an old
  // level therefore loses nothing, {4, 2} staying at 4, and {5, 5} does not run past the last
  // level.
  for (const Unlock& c : std::vector<Unlock>{{4, 2, 4}, {4, 4, 5}, {5, 5, 5}, {0, 1, 2}, {3, 3, 4}}) {
    Prefs p;
    // A user of 0 stands for no key at all, so {0, 1, 2} covers unlocking on an empty store.
    if (c.user) p.setInt("UserLevel", c.user);
    EXPECT_EQ(record::unlockAfter(p, c.finished), c.expect) << c.user << " " << c.finished;
    EXPECT_EQ(p.getInt("UserLevel", 0), c.expect);
  }
  Prefs p;
  p.setInt("LevelCount", 4);
  // Moving on from level 4 stores 5 and returns 2. At 5 there is no next level: the call returns
  // 1, leaves LevelCount alone and sets FinishAllLevel.
  EXPECT_EQ(record::advance(p), 2);
  EXPECT_EQ(p.getInt("LevelCount", 0), 5);
  EXPECT_EQ(record::advance(p), 1);
  EXPECT_EQ(p.getInt("LevelCount", 0), 5);
  EXPECT_EQ(p.getInt("FinishAllLevel", 0), 1);
}

}  // namespace
}  // namespace tinto
