/*
 * Plays the levels in the test harness and checks the play scene from its set-up to the last step
 * of a level. Play writes the progress keys, opens scene 2 and holds on to the driver; the tests
 * then move virtual time on and read layers, masks, preferences and the log. rubStep stands in for
 * the child's finger, since a step ends only once enough of its mask has been rubbed. The timing
 * tests count from the frame that ran the set-up. The last two tests cover levels that cannot be
 * played, which must lead back to scene 1.
 */
#include <gtest/gtest.h>
#include <fstream>

#include "engine/io/image_io.h"

#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/io/prefs.h"
#include "game/brush/test_mask.h"
#include "game/play/spine_tes.h"
#include "support/game.h"
#include "support/patched_assets.h"

namespace tinto {
namespace {

using testing::Game;
using testing::PatchedAssets;

// The play scene of a level, with its set-up done (the first frame ran).
struct Play : Game {
  // The keys go in before the scene opens, because the set-up picks its level from LevelCount. A
  // shunxu other than 1 stands for a step left over from earlier play.
  explicit Play(int level, int shunxu = 1) {
    prefs().setInt("IsFirst", 1);
    prefs().setInt("UserLevel", 5);
    prefs().setInt("LevelCount", level);
    prefs().setInt("shunxu", shunxu);
    open(2);
    driver = engine.world().findWithTag("Pbase")->getComponent<spineTes>();
  }
  GameObject* top() { return engine.find("Canvas/UIPanel/Top"); }
  // Null once the layer is destroyed, which the step test relies on for Line01.
  GameObject* layer(const std::string& name) { return top()->findChild(name); }
  // Names in sibling order, so a comparison checks the order of the layers as well as their
  // presence.
  std::vector<std::string> layerNames() {
    std::vector<std::string> out;
    for (GameObject* c : top()->transform().children()) out.push_back(c->name());
    return out;
  }
  spineTes* driver = nullptr;
};

TEST(PlaySetUp, BuildsFourLayersPerStepInOrderFromTheLevelRecord) {
  struct Case {
    int level, steps;
    std::vector<int> rates;
  };
  // Each row gives a level, its step count and the rate that ends each step. Rates need not rise
  // from step to step: level 4 goes from 62 down to 39.
  for (const Case& c : std::vector<Case>{{1, 5, {15, 23, 34, 46, 55}},
                                         {2, 5, {9, 21, 33, 45, 62}},
                                         {3, 4, {15, 23, 28, 39}},
                                         {4, 5, {8, 19, 31, 62, 39}},
                                         {5, 5, {14, 25, 34, 63, 34}}}) {
    // Starts with step 4 stored, so reading 1 back proves that the set-up overwrote it.
    Play p(c.level, 4);
    EXPECT_EQ(p.prefs().getInt("shunxu", 0), 1) << "every start writes step 1";
    EXPECT_EQ(p.driver->Level, c.level);
    EXPECT_EQ(p.driver->stepCount, c.steps);
    EXPECT_EQ(p.driver->IsShowBrush, 0);
    std::vector<std::string> expect;
    for (int n = 1; n <= c.steps; ++n)
      for (const char* prefix : {"shaow0", "Top0", "Bottom0", "Line0"}) expect.push_back(prefix + std::to_string(n));
    EXPECT_EQ(p.layerNames(), expect);
    for (int n = 1; n <= c.steps; ++n) {
      // per holds text and has one entry ahead of the rates, so step n is at per[n] but at rates[n
      // - 1]: for level 2, per[1] is "9" and rates[0] is 9.
      EXPECT_EQ(std::stoi(p.driver->per[static_cast<std::size_t>(n)]), c.rates[static_cast<std::size_t>(n - 1)]);
      for (const char* prefix : {"shaow0", "Top0", "Bottom0", "Line0"}) {
        GameObject* l = p.layer(prefix + std::to_string(n));
        // Compares two booleans, so it fails both when a Top0 layer lacks its Shadow and when
        // another layer has one.
        EXPECT_EQ(l->getComponent<Shadow>() != nullptr, std::string(prefix) == "Top0") << l->name();
        EXPECT_EQ(l->transform().localScale(), glm::vec3(0)) << "hidden until its step";
        auto* image = l->getComponent<RawImage>();
        ASSERT_NE(image->texture, nullptr) << "level " << c.level << " " << l->name();
        EXPECT_EQ(image->texture->resourcePath(), "Ui/Level_" + std::to_string(c.level) + "/" + l->name());
        EXPECT_EQ(l->transform().size(), glm::vec2(1024, 768)) << "native size";
      }
    }
    GameObject* shadow = p.engine.find("Canvas/UIPanel/Bottom/Bottom00/shaow00");
    ASSERT_NE(shadow, nullptr) << "the background's shadow is a child of the background";
    EXPECT_EQ(shadow->transform().localScale(), glm::vec3(1));
  }
}

TEST(PlaySteps, StepOneFliesInBlinksAndPlacesItsMask) {
  Play p(2);
  const double t0 = p.time();  // the set-up ran in this frame
  // Stops 1/120 s short of the second, so that the single frame() below is the one in which
  // StartGame acts.
  p.runUntil(t0 + 1 - 1.0 / 120);
  EXPECT_EQ(p.layer("Top01")->transform().localScale(), glm::vec3(0)) << "StartGame waits one second";
  p.frame();
  // The start pose of the flight: the top layer 700 to the left, the bottom one enlarged to 1.3.
  // Half a second later both are at rest.
  EXPECT_EQ(p.layer("Top01")->transform().localPosition(), glm::vec3(-700, 0, 0));
  EXPECT_NEAR(p.layer("Bottom01")->transform().localScale().x, 1.3f, 1e-4);
  // The extra 1e-9 keeps rounding in the summed frame times from leaving out the frame that falls
  // on the mark.
  p.runUntil(t0 + 1.5 + 1e-9);
  EXPECT_EQ(p.layer("Top01")->transform().localPosition(), glm::vec3(0));
  EXPECT_EQ(p.layer("Bottom01")->transform().localScale(), glm::vec3(1));
  p.runUntil(t0 + 2 + 1e-9);  // ShowCut
  EXPECT_EQ(p.layer("shaow01")->transform().localScale(), glm::vec3(1));
  EXPECT_EQ(p.layer("Line01")->transform().localScale(), glm::vec3(1));
  p.runUntil(t0 + 2.5 + 1e-9);
  EXPECT_EQ(p.engine.find("Canvas/UIPanel/Testburin")->transform().localPosition(), glm::vec3(0)) << "brush home";
  EXPECT_EQ(p.layer("Top01")->getComponent<TestMask>(), nullptr);
  p.runUntil(t0 + 3 + 1e-9);
  auto* mask = p.layer("Top01")->getComponent<TestMask>();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->rate, 9) << "level 2's first step ends at 9, not at the mask's own 10";
  EXPECT_TRUE(mask->isStartEraser);
  auto* relay = p.engine.find("Canvas/UIPanel/Testburin/RawImage/Image")->getComponent<BrushClick>();
  // The brush passes its input on through this relay, so it has to point at the mask of the
  // current step.
  EXPECT_EQ(relay->ScriptMask.get(), mask);
  p.runUntil(t0 + 4 + 1e-9);
  EXPECT_EQ(p.layer("Line01"), nullptr) << "the outline is destroyed 2 s after it was shown";
}

// Rubs the whole top layer of the current step until its mask completes, through pointer input.
void rubStep(Play& p, const std::string& topName) {
  // The mask must already be placed. A failed ASSERT here leaves only this helper, and the calling
  // test runs on.
  GameObject* top = p.layer(topName);
  auto* mask = top->getComponent<TestMask>();
  ASSERT_NE(mask, nullptr) << topName;
  const auto r = top->getComponent<RawImage>()->screenRect();
  // Sweeps left to right in rows 40 apart. Both loops watch isStartEraser, which turns false when
  // the mask completes, so the rubbing stops there.
  for (float y = r[1] + 4; y < r[3] - 90 && mask->isStartEraser; y += 40) {
    // Each pointer event gets a frame of its own, so the mask can work on it before the flag is
    // read again.
    p.engine.pointerDown({r[0] + 4, y});
    p.frame();
    for (float x = r[0] + 4; x < r[2] - 100 && mask->isStartEraser; x += 30) {
      p.engine.pointerMove({x, y});
      p.frame();
    }
    p.engine.pointerUp({r[2] - 100, y});
    p.frame();
  }
  ASSERT_FALSE(mask->isStartEraser) << topName << " did not complete: " << mask->fate << "% of " << mask->rate;
}

// The dump shows the driver's level, thresholds and timer, and the mask's progress through a step.
TEST(PlaySteps, TheDumpShowsTheDriverAndMaskRunTimeState) {
  Play p(2);
  // Just past the 3 s at which the first mask is placed.
  p.wait(3.1);
  auto* mask = p.layer("Top01")->getComponent<TestMask>();
  ASSERT_NE(mask, nullptr);
  const auto r = p.layer("Top01")->getComponent<RawImage>()->screenRect();
  // One press and release in the middle: enough to move colorA and fate off zero, yet the step
  // stays open, as isStartEraser below shows.
  p.engine.pointerDown({(r[0] + r[2]) / 2, (r[1] + r[3]) / 2});
  p.frame();
  p.engine.pointerUp({(r[0] + r[2]) / 2, (r[1] + r[3]) / 2});
  p.frame();
  ASSERT_GT(mask->colorA, 0) << "the press rubbed some grey away";
  const auto driver = p.dumpedFields("Pbase", "spineTes");
  EXPECT_EQ(driver["Level"], 2);
  EXPECT_EQ(driver["per"], (std::vector<std::string>{"5", "9", "21", "33", "45", "62", "0"}));
  EXPECT_EQ(driver["timeCount"], p.driver->timeCount);
  const auto m = p.dumpedFields("Canvas/UIPanel/Top/Top01", "TestMask");
  EXPECT_EQ(m["isStartEraser"], true);
  EXPECT_EQ(m["colorA"], mask->colorA);
  EXPECT_EQ(m["fate"], mask->fate);
  EXPECT_GT(m["fate"].get<float>(), 0);
  EXPECT_EQ(m["shunxuNum"], 1);
}

TEST(PlaySteps, AFourStepLevelPlacesExactlyFourMasks) {
  Play p(3);
  p.wait(3.1);
  for (int n = 1; n <= 4; ++n) {
    rubStep(p, "Top0" + std::to_string(n));
    if (n < 4) {
      // The two waits add up to 3.6 s, just past the next mask's arrival, which rubStep needs on
      // its next turn.
      p.wait(1.5);
      EXPECT_EQ(p.prefs().getInt("shunxu", 0), n + 1);
      p.wait(2.1);  // NextCut at +2.5, the next mask at +3.5
      EXPECT_EQ(p.layer("Top0" + std::to_string(n))->transform().localScale(), glm::vec3(0));
    }
  }
  // Finished layers keep their masks, so the count at the end is one for each step played.
  int masks = 0;
  for (GameObject* c : p.top()->transform().children()) masks += c->getComponent<TestMask>() ? 1 : 0;
  EXPECT_EQ(masks, 4);
  EXPECT_EQ(p.prefs().getInt("shunxu", 0), 4);
}

TEST(PlaySetUp, ALevelWithoutARecordGoesBackToTheLevelSelect) {
  // 0 and 6 lie just outside the recorded levels 1 to 5.
  for (int level : {0, 6, -1}) {
    Game g;
    g.prefs().setInt("LevelCount", level);
    g.open(2);
    g.frame();
    EXPECT_EQ(g.engine.sceneIndex(), 1) << level;
    EXPECT_TRUE(g.engine.log().contains("there is no level " + std::to_string(level) + " to play; back to the level select"));
  }
}

TEST(PlaySetUp, ALevelWhoseLayersBreakTheLevelCheckIsRefusedAndStaysPlayable) {
  struct Case {
    std::string what;
    std::string expect;
    long reports;  // errors naming the picture's resource path: one if it cannot be read
  };
  const std::string file = "Ui/Level_1/Top01.mask.webp";
  // The 10x10 picture reads well and fails only on its size, hence no read error; the other two
  // cannot be read and give one each.
  for (const Case& c : std::vector<Case>{
           {"missing", "Ui/Level_1/Top01.webp is missing or cannot be read", 1},
           {"10x10", file + " is 10x10, the level's pictures are ", 0},
           {"truncated", file + " is missing or cannot be read", 1},
       }) {
    PatchedAssets assets("Ui/Level_1/Top01");
    if (c.what == "10x10") {
      ASSERT_TRUE(savePng(assets.picture(), Texture(10, 10)));
    }
    // The length is given because the text holds zero bytes, which would otherwise end it early.
    // The 16 bytes are the 8-byte PNG signature, a 4-byte chunk length and the name IHDR, so the
    // file breaks off before any header data.
    if (c.what == "truncated") std::ofstream(assets.picture(), std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    Game g(1.0 / 60.0, {}, assets.root());
    g.prefs().setInt("IsFirst", 1);
    g.prefs().setInt("UserLevel", 1);
    g.prefs().setInt("LevelCount", 1);
    g.open(2);
    g.frame();
    EXPECT_EQ(g.engine.sceneIndex(), 1) << c.what << ": back on the level select";
    EXPECT_TRUE(g.engine.dataErrors().empty()) << c.what << ": the run goes on";
    std::vector<std::string> errors;
    for (const auto& e : g.engine.log().entries())
      if (e.level == Log::Level::Error) errors.push_back(e.message);
    ASSERT_FALSE(errors.empty()) << c.what;
    // rfind from position 0 matches only at the start of the message. The refusal is searched for
    // because a read error may stand in the log too.
    const auto refusal = std::find_if(errors.begin(), errors.end(), [](const std::string& m) {
      return m.rfind("level 1 cannot be played: ", 0) == 0;
    });
    ASSERT_NE(refusal, errors.end()) << c.what;
    EXPECT_NE(refusal->find((assets.root() / "textures").string() + "/" + c.expect), std::string::npos) << *refusal;
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& m) { return m.find("\"Ui/Level_1/Top01\"") != std::string::npos; }),
              c.reports)
        << c.what << ": a picture that cannot be read is reported once, by its resource path";
    EXPECT_EQ(g.prefs().getInt("UserLevel", 0), 1);
    EXPECT_EQ(g.prefs().getInt("LevelCount", 0), 1) << "nothing of the record changes";
  }
}

}  // namespace
}  // namespace tinto
