// Camera capture through the engine's renderer, on a small world scene built in code.
#include "game/brush/creat_camera_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/render/render.h"
#include "support/harness.h"

namespace tinto {
namespace {

struct CaptureScene {
  testing::Harness h;
  World& w = h.engine.world();
  Camera* camera = nullptr;
  CreatCameraImage* capture = nullptr;

  CaptureScene() {
    GameObject* cam = w.createObject("Capture Camera");
    cam->transform().setPosition({0, 0, -10});
    camera = cam->addComponent<Camera>();
    camera->orthographicSize = 4;  // 8 units tall: one unit per pixel on an 8-pixel-high target
    camera->backgroundColor = {0, 0, 1, 1};
    // A red square of 2x2 units, one unit right of and above the camera's centre.
    GameObject* dot = w.createObject("Dot");
    dot->transform().setPosition({1, 1, 0});
    auto* r = dot->addComponent<SpriteRenderer>();
    r->size = {2, 2};
    r->color = {1, 0, 0, 1};
    capture = w.createObject("Capturer")->addComponent<CreatCameraImage>();
    h.frame();
  }
};

TEST(CameraCapture, AFractionalRectGivesATruncatedPictureOfWhatTheCameraSees) {
  CaptureScene s;
  const Sprite sprite = s.capture->CameraCapture(*s.camera, {0, 0, 16.9f, 8.4f}, "unused.png");
  ASSERT_TRUE(sprite.texture);
  EXPECT_EQ(sprite.texture->width(), 16);
  EXPECT_EQ(sprite.texture->height(), 8);
  EXPECT_EQ(sprite.rect.width, 16);
  EXPECT_EQ(sprite.rect.height, 8);
  EXPECT_EQ(sprite.pivot, glm::vec2(0, 0));
  EXPECT_EQ(sprite.texture->version(), 1u) << "applied once";
  EXPECT_TRUE(s.camera->targetTexture == nullptr) << "the target is dropped again";
  // The same picture as the renderer gives for that camera: a 16x8 target, one pixel per unit.
  Texture direct(16, 8);
  s.h.engine.renderer().renderCamera(s.h.engine.world(), *s.camera, direct);
  EXPECT_EQ(sprite.texture->pixels(), direct.pixels());
  const Color32 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  EXPECT_EQ(sprite.texture->getPixel(8, 4), red);  // the square covers x 8-9, y 4-5
  EXPECT_EQ(sprite.texture->getPixel(9, 5), red);
  EXPECT_EQ(sprite.texture->getPixel(10, 4), blue);
  EXPECT_EQ(sprite.texture->getPixel(7, 3), blue);
}

TEST(CameraCapture, TheRectPicksItsPartAndOutsideTheTargetIsTransparent) {
  CaptureScene s;
  // The target is 10x6 (the rect's size); the rect starts at (4, 2), so it reads 6x4 of the target.
  const Sprite sprite = s.capture->CameraCapture(*s.camera, {4, 2, 10, 6}, "");
  ASSERT_TRUE(sprite.texture);
  Texture direct(10, 6);
  s.h.engine.renderer().renderCamera(s.h.engine.world(), *s.camera, direct);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x + 4 < 10 && y + 2 < 6;
      const Color32 want = inside ? direct.getPixel(x + 4, y + 2) : Color32{0, 0, 0, 0};
      EXPECT_EQ(sprite.texture->getPixel(x, y), want) << x << "," << y;
    }
}

TEST(CameraCapture, AnInactiveCameraStillRendersAndStaysActive) {
  CaptureScene s;
  s.camera->gameObject().setActive(false);
  const Sprite sprite = s.capture->CameraCapture(*s.camera, {0, 0, 16, 8}, "");
  ASSERT_TRUE(sprite.texture);
  EXPECT_TRUE(s.camera->gameObject().activeSelf());
  EXPECT_TRUE(s.camera->isActiveAndEnabled());
  EXPECT_EQ(sprite.texture->getPixel(0, 0), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(sprite.texture->getPixel(8, 4), (Color32{255, 0, 0, 255}));
}

TEST(CameraCapture, AnEmptyRectGivesNoPicture) {
  CaptureScene s;
  const Sprite sprite = s.capture->CameraCapture(*s.camera, {0, 0, 0.5f, 8}, "");
  EXPECT_FALSE(sprite.texture);
  const auto& entries = s.h.engine.log().entries();
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const Log::Entry& e) { return e.message.find("empty rectangle") != std::string::npos; }));
}

}  // namespace
}  // namespace tinto
