// A screenshot of the real level-select screen (the game's assets, a fresh store): each level
// button shows its own picture, so the colour at its centre is that picture's, drawn pixel for
// pixel over the background picture at 1920x1080. Level 1 is the current one and the others are
// locked, so the first centre differs from the other four.
#include <gtest/gtest.h>

#include "engine/core/texture.h"
#include "engine/io/image_io.h"
#include "engine/render/internal/render_pixels.h"
#include "engine/render/render.h"
#include "support/game.h"

namespace tinto {
namespace {

std::shared_ptr<Texture> picture(const std::string& resource) {
  auto png = loadPicture(testing::sourceDir() / "assets" / "textures" / (resource + ".webp"));
  EXPECT_TRUE(png) << png.error();
  return png ? *png : nullptr;
}

TEST(SelectScreenshot, EachLevelButtonShowsItsPictureAndTheCurrentOneDiffers) {
  testing::Game game;
  game.open(1);
  game.frame();
  Framebuffer fb;
  game.engine.renderer().renderScreen(game.engine.world(), fb);
  ASSERT_EQ(fb.width, 1920);
  ASSERT_EQ(fb.height, 1080);
  auto background = picture("UiButton/WelcomeUI/Background");
  ASSERT_TRUE(background);

  std::vector<Color32> centres;
  for (int level = 1; level <= 5; ++level) {
    const std::string path = "Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_" + std::to_string(level);
    GameObject* button = game.engine.find(path);
    ASSERT_NE(button, nullptr) << path;
    auto* image = button->getComponent<RawImage>();
    ASSERT_TRUE(image && image->texture) << path;
    const std::string expectedPicture =
        "UiButton/WelcomeUI/SelectLevel_" + std::to_string(level) + (level == 1 ? "_mask" : "_graymask");
    EXPECT_EQ(image->texture->resourcePath(), expectedPicture);
    auto pic = picture(expectedPicture);
    ASSERT_TRUE(pic);

    const auto r = image->screenRect();
    const int x = static_cast<int>((r[0] + r[2]) * 0.5f), y = static_cast<int>((r[1] + r[3]) * 0.5f);
    const int left = static_cast<int>(std::lround(r[0])), bottom = static_cast<int>(std::lround(r[1]));
    const Color32 want = render::blendPixel(background->getPixel(x, y), pic->getPixel(x - left, y - bottom));
    const Color32 got = fb.at(x, y);
    EXPECT_EQ(got, want) << path << " at " << x << "," << y << ": got " << int(got.r) << "," << int(got.g) << ","
                         << int(got.b) << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b);
    centres.push_back(got);
  }
  for (std::size_t i = 1; i < centres.size(); ++i) EXPECT_FALSE(centres[i] == centres[0]) << "level " << i + 1;
}

}  // namespace
}  // namespace tinto
