// Pictures decoded ahead by a worker thread, or one a frame on the game's thread with nothing kept
// for later: either way the game is the same, frame for frame, through a level and into the next.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/texture.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/runtime/dump.h"
#include "engine/ui/ui.h"
#include "game/runner/autoplay.h"
#include "support/game.h"

namespace tinto {
namespace {

using testing::Game;

// The pictures of every raw image, in hierarchy order.
std::vector<const Texture*> pictures(Engine& engine) {
  std::vector<const Texture*> out;
  engine.world().forEach([&](GameObject& o) {
    if (auto* image = o.getComponent<RawImage>(); image && image->texture) out.push_back(image->texture.get());
  });
  return out;
}

bool samePictures(Engine& a, Engine& b) {
  const auto pa = pictures(a), pb = pictures(b);
  if (pa.size() != pb.size()) return false;
  for (std::size_t i = 0; i < pa.size(); ++i)
    if (pa[i]->width() != pb[i]->width() || pa[i]->height() != pb[i]->height() ||
        std::memcmp(pa[i]->pixels().data(), pb[i]->pixels().data(), pa[i]->pixels().size() * sizeof(Color32)) != 0)
      return false;
  return true;
}

TEST(Loading, AheadOrNotTheGameIsTheSameFrameForFrame) {
  Game ahead(1.0 / 30);
  Game plain(1.0 / 30, ResourceOptions{0, 0});
  ahead.open(0);
  plain.open(0);
  AutoPlayer aheadPlayer, plainPlayer;
  int framesInLevel2 = 0;
  for (int frame = 1; framesInLevel2 < 45 && ahead.time() < 120; ++frame) {
    aheadPlayer.beforeFrame(ahead.engine);
    plainPlayer.beforeFrame(plain.engine);
    const int scene = ahead.engine.sceneIndex();
    ahead.frame();
    plain.frame();
    ASSERT_TRUE(ahead.engine.dataErrors().empty()) << ahead.engine.dataErrors().front();
    if (ahead.engine.sceneIndex() == 2 && ahead.prefs().getInt("LevelCount", 0) == 2) ++framesInLevel2;
    if (frame % 30 == 0 || scene != ahead.engine.sceneIndex() || framesInLevel2 == 1) {
      ASSERT_EQ(dumpScene(ahead.engine), dumpScene(plain.engine)) << "at " << ahead.time() << " s";
      ASSERT_TRUE(samePictures(ahead.engine, plain.engine)) << "at " << ahead.time() << " s";
    }
  }
  ASSERT_EQ(framesInLevel2, 45) << "the second level began";
  EXPECT_EQ(aheadPlayer.actions(), plainPlayer.actions());
  EXPECT_GT(ahead.engine.resources().decodeCount(), 0u);
}

}  // namespace
}  // namespace tinto
