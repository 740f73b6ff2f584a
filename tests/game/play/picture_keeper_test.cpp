// The camera button of the finish panel: it comes with the menu button, and each press keeps the
// finished page, stacked from the level's layers at their own size, as a new PNG in the album.
#include "game/play/picture_keeper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/io/album.h"
#include "engine/io/image_io.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/ui/ui.h"
#include "game/play/spine_tes.h"
#include "support/game.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCamera = "Canvas/FinishPanel/CameraBtn";
constexpr const char* kNote = "Canvas/FinishPanel/CameraBtn/Saved";

// The play scene of `level` at its finish, keeping pictures in `pictures` at a fixed moment.
struct AtTheFinish : testing::Game {
  AtTheFinish(int level, const fs::path& pictures) {
    prefs().setInt("IsFirst", 1);
    prefs().setInt("UserLevel", level);
    prefs().setInt("LevelCount", level);
    engine.useAlbum(std::make_unique<FolderAlbum>(pictures, [] { return "2027-01-01-153012"; }));
    open(2);
    driver = engine.world().findWithTag("Pbase")->getComponent<spineTes>();
    driver->ShowFinish();
    start = time();
  }
  float scale(const char* path) { return engine.find(path)->transform().localScale().x; }
  float alpha(const std::string& path) { return engine.find(path)->getComponent<Graphic>()->color.a; }
  spineTes* driver = nullptr;
  double start = 0;
};

// The error entries of the log, whole.
std::vector<std::string> errorsOf(const Log& log) {
  std::vector<std::string> out;
  for (const Log::Entry& e : log.entries())
    if (e.level == Log::Level::Error) out.push_back(e.message);
  return out;
}

std::shared_ptr<Texture> decoded(const fs::path& file) {
  auto t = loadPicture(file);
  EXPECT_TRUE(t) << t.error();
  return t ? *t : nullptr;
}

using CameraButton = testing::TempFolderTest;

TEST_F(CameraButton, ComesWithTheMenuButtonAndLeavesTheFinishAsItWas) {
  AtTheFinish f(3, dir);
  f.runUntil(f.start + 3.5 - 1.0 / 120);
  EXPECT_EQ(f.scale(kCamera), 0) << "hidden until the menu button comes";
  EXPECT_EQ(f.scale("Canvas/FinishPanel/BtnObj/MenuBtn"), 0);
  f.runUntil(f.start + 4 + 1e-9);
  EXPECT_EQ(f.scale(kCamera), 1);
  EXPECT_EQ(f.scale("Canvas/FinishPanel/BtnObj/MenuBtn"), 1);
  EXPECT_EQ(f.scale(kNote), 0) << "the note waits for a press";
  // The panel's other objects keep their order; the button is the panel's last child.
  GameObject* panel = f.engine.find("Canvas/FinishPanel");
  EXPECT_EQ(panel->transform().child(panel->transform().childCount() - 1)->name(), "CameraBtn");
  EXPECT_EQ(panel->transform().child(panel->transform().childCount() - 2)->name(), "BtnObj");
  EXPECT_TRUE(fs::is_empty(dir)) << "nothing is kept without a press";
}

TEST_F(CameraButton, EachPressKeepsTheFinishedPictureAsANewPng) {
  AtTheFinish f(1, dir);
  f.wait(4.1);
  f.tap(kCamera);
  const fs::path first = dir / "level-1-2027-01-01-153012.png";
  ASSERT_TRUE(fs::is_regular_file(first)) << "named after the level and the moment";
  EXPECT_TRUE(f.engine.log().contains("picture kept: " + first.string()));
  const auto kept = decoded(first);
  ASSERT_NE(kept, nullptr);
  // The coloured page at the layers' own size, every pixel as the stack of its layers gives it, and
  // so (within the rounding of the tool that made it) the finished picture the panel shows.
  const auto finished = decoded(testing::sourceDir() / "assets/textures/Ui/Level_1/FinishTex.webp");
  ASSERT_NE(finished, nullptr);
  ASSERT_EQ(kept->width(), 1024);
  ASSERT_EQ(kept->height(), 768);
  std::vector<TexturePtr> layers;
  for (const std::string& name : f.driver->finishedLayers()) layers.push_back(f.engine.resources().texture(name));
  ASSERT_EQ(layers.size(), 2u + 2u * 5u);
  auto stacked = PictureKeeper::stack(layers, f.driver->finishedLayers());
  ASSERT_TRUE(stacked) << stacked.error();
  EXPECT_TRUE(kept->pixels() == (*stacked)->pixels());
  int worst = 0;
  for (std::size_t i = 0; i < kept->pixels().size(); ++i) {
    const Color32 a = kept->pixels()[i], b = finished->pixels()[i];
    for (int d : {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}) worst = std::max(worst, std::abs(d));
  }
  EXPECT_LE(worst, 1) << "the kept picture is the finished one";
  EXPECT_EQ(kept->row(384)[512], finished->row(384)[512]);

  // The note pops up at once and is gone a moment later.
  EXPECT_GT(f.scale(kNote), 0);
  EXPECT_EQ(f.alpha(kNote), 1);
  EXPECT_EQ(f.alpha(std::string(kNote) + "/Word"), 1);
  f.wait(1.0);
  f.tap(kCamera);  // a second press: a second file, never the first one replaced
  const fs::path second = dir / "level-1-2027-01-01-153012-2.png";
  ASSERT_TRUE(fs::is_regular_file(second));
  EXPECT_EQ(fs::file_size(second), fs::file_size(first));
  EXPECT_EQ(f.alpha(kNote), 1) << "the note starts afresh";
  f.wait(1.3);
  EXPECT_EQ(f.alpha(kNote), 1) << "held for a moment after the second press";
  f.wait(0.7);
  EXPECT_EQ(f.alpha(kNote), 0);
  EXPECT_EQ(f.alpha(std::string(kNote) + "/Word"), 0);
  EXPECT_EQ(f.scale(kNote), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary files left";
  EXPECT_EQ(errorsOf(f.engine.log()), std::vector<std::string>{});
}

TEST_F(CameraButton, APictureThatCannotBeWrittenIsLoggedWithItsPathAndShowsNothing) {
  std::ofstream(dir / "pictures") << "a file where the folder should be";
  AtTheFinish f(2, dir / "pictures");
  f.wait(4.1);
  f.tap(kCamera);
  const auto errors = errorsOf(f.engine.log());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("cannot keep the picture " + (dir / "pictures/level-2-2027-01-01-153012.png").string() + ": ", 0), 0u)
      << errors[0];
  EXPECT_EQ(f.scale(kNote), 0) << "nothing alarming on screen";
  EXPECT_EQ(f.engine.sceneIndex(), 2);
  EXPECT_EQ(f.scale("Canvas/FinishPanel/BtnObj/NextBtn"), 1) << "the finish goes on";
}

TEST(PictureStack, EachLayerGoesOverTheOnesBelowCorrectlyRounded) {
  struct Case {
    Color32 below, above, expect;
  };
  const Case cases[] = {
      {{10, 20, 30, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},  // opaque hides what is below
      {{10, 20, 30, 255}, {200, 100, 50, 0}, {10, 20, 30, 255}},      // clear leaves it
      {{0, 0, 0, 0}, {200, 100, 50, 7}, {200, 100, 50, 7}},            // over nothing: itself, colour kept
      {{0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},        // half red over blue
      {{0, 0, 255, 128}, {255, 0, 0, 128}, {170, 0, 85, 192}},         // both half: 1 - 1/2 * 1/2 covered
      {{255, 255, 255, 255}, {0, 0, 0, 1}, {254, 254, 254, 255}},      // the faintest shade still darkens
  };
  for (const Case& c : cases) {
    auto below = std::make_shared<Texture>(2, 1), above = std::make_shared<Texture>(2, 1);
    below->setPixel(1, 0, c.below);
    above->setPixel(1, 0, c.above);
    auto out = PictureKeeper::stack({below, above}, {"below", "above"});
    ASSERT_TRUE(out) << out.error();
    const Color32 got = (*out)->row(0)[1];
    EXPECT_EQ(got, c.expect) << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a);
  }
  auto a = std::make_shared<Texture>(4, 4), b = std::make_shared<Texture>(4, 3);
  auto wrong = PictureKeeper::stack({a, b}, {"Ui/Level_9/Bottom00", "Ui/Level_9/shaow01"});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Ui/Level_9/shaow01 is not the size of Ui/Level_9/Bottom00");
  auto missing = PictureKeeper::stack({a, nullptr}, {"Ui/Level_9/Bottom00", "Ui/Level_9/shaow00"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Ui/Level_9/shaow00 is missing or cannot be read");
}

}  // namespace
}  // namespace tinto
