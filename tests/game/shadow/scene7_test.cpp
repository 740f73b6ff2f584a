// Scene 7, the trigger relay, played from its file through the game's engine with the committed
// input script: the bird dragged into its house and out again shows each contact as it happens
// (the label says home or out, the lamp lights while it is inside), the third visit wins, and the
// fox walks over happily.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/ui/ui.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/scripted_input.h"
#include "game/shadow/switch_off_on.h"

namespace tinto {
namespace {

TEST(Scene7, TheBirdsVisitsShowAsTheyHappenAndTheThirdWins) {
  testing::Game g;
  g.open(7);
  ASSERT_EQ(g.engine.sceneName(), "BirdHome");
  ASSERT_TRUE(GameControll::Instance(g.engine) && !GameControll::Instance(g.engine)->stop);
  auto* level = g.engine.find("Level")->getComponent<LevelControl>();
  auto* label = g.engine.find("Canvas/State")->getComponent<Text>();
  GameObject& lamp = *g.engine.find("Level")->findChild("House/Lamp");
  EXPECT_EQ(label->text, "The bird is out.");
  EXPECT_FALSE(lamp.activeSelf());

  std::vector<std::string> shown{label->text};
  int lampMismatches = 0;
  int visitsAtWin = -1;
  testing::playScript(g, "scene7-visits.txt", 8.5, [&] {
    if (label->text != shown.back()) shown.push_back(label->text);
    if (lamp.activeSelf() != (label->text != "The bird is out.")) ++lampMismatches;
    if (visitsAtWin < 0 && level->over) visitsAtWin = g.engine.find("Level")->getComponent<ContactShow>()->entries;
  });
  const std::string out = "The bird is out.", home = "The bird is home! Visits: ";
  EXPECT_EQ(shown, (std::vector<std::string>{out, home + "1", out, home + "2", out, home + "3", out}));
  EXPECT_EQ(lampMismatches, 0) << "the lamp is lit exactly while the bird is home";
  EXPECT_EQ(visitsAtWin, 3) << "won on the third visit";
  EXPECT_TRUE(level->won);
  ASSERT_NE(g.engine.find("Canvas/WellDone"), nullptr);
  GameObject& fox = *g.engine.find("Level/FoxPath/Fox");
  EXPECT_FLOAT_EQ(fox.transform().localPosition().x, 11) << "the fox walked over";
  EXPECT_EQ(fox.getComponent<SkeletonAnimation>()->AnimationState().current(0)->animation, "happy_fan");
}

}  // namespace
}  // namespace tinto
