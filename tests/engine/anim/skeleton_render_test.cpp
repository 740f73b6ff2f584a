// Skeletons on screen: slot pictures drawn as textured quads where the bones put them, under a
// canvas in hierarchy order and in the world sorted with sprites; and the play scene's paper
// character, checked against the real assets.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/anim/skeleton.h"
#include "engine/core/texture.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/sprite.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "support/harness.h"
#include "support/pixels.h"

namespace tinto {

namespace {

using testing::Harness;
using testing::expectedOver;
using testing::px;

std::shared_ptr<Texture> solid(int w, int h, Color32 c) {
  auto t = std::make_shared<Texture>(w, h);
  t->fill(c);
  t->apply();
  return t;
}

const Color32 kBg = px(40, 80, 120), kRed = px(255, 0, 0), kBlue = px(0, 0, 255), kGreen = px(0, 255, 0);

// Two bones: "arm" sits 10 units right of the root, turned a quarter left. "base" hangs an 8x8
// red square left of the root, "veil" a half-clear white square over its right half, and "tip" a
// 12x4 picture (blue left half, green right half) 6 units along the arm.
constexpr const char* kSkeleton = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "rotation": 90}],
  "slots": [{"name": "base", "bone": "root", "x": -16, "width": 8, "height": 8},
            {"name": "veil", "bone": "root", "x": -12, "width": 8, "height": 8, "color": "#ffffff80"},
            {"name": "tip", "bone": "arm", "x": 6, "width": 12, "height": 4}],
  "animations": {"turn": {"duration": 1, "bones": {"arm": {"rotate": [[0, 0], [1, -90]]}}}}})";

// A 64x48 screen with a canvas of the same size (one unit per pixel) or a camera seeing one world
// unit per pixel, and a skeleton at the middle of the screen (32, 24).
struct Stage {
  Harness h;
  World& w = h.engine.world();
  GameObject* parent = nullptr;
  GameObject* object = nullptr;
  SkeletonAnimation* skeleton = nullptr;
  Framebuffer fb;

  explicit Stage(bool underCanvas = true) {
    h.engine.setScreenSize({64, 48});
    if (underCanvas) {
      GameObject* canvas = w.createObject("Canvas");
      canvas->addComponent<Canvas>()->referenceResolution = {64, 48};
      GameObject* bg = w.createObject("Background", canvas);
      bg->transform().setHasRect(true);
      bg->transform().setSize({64, 48});
      bg->addComponent<Image>()->color = {40 / 255.0f, 80 / 255.0f, 120 / 255.0f, 1};
      parent = w.createObject("paper", canvas);
    } else {
      auto* c = testing::addMainCamera(w, {0, 0, -10});
      c->orthographic = true;
      c->orthographicSize = 24;
      c->backgroundColor = {40 / 255.0f, 80 / 255.0f, 120 / 255.0f, 1};
    }
    object = w.createObject("Doodle", parent);
    skeleton = object->addComponent<SkeletonAnimation>();
    skeleton->skeleton = nlohmann::json::parse(kSkeleton);
    skeleton->load();
    auto tip = std::make_shared<Texture>(2, 1);
    tip->setPixel(0, 0, kBlue);
    tip->setPixel(1, 0, kGreen);
    tip->apply();
    EXPECT_TRUE(skeleton->setSlotTexture("base", solid(4, 4, kRed)));
    EXPECT_TRUE(skeleton->setSlotTexture("veil", solid(4, 4, px(255, 255, 255))));
    EXPECT_TRUE(skeleton->setSlotTexture("tip", tip));
    h.frame();
  }
  // Draws the frame as it stands, without running one (which would move the animation on).
  Framebuffer& render() {
    h.engine.renderer().renderScreen(h.engine.world(), fb);
    return fb;
  }
  bool blank() const {
    for (const Color32& c : fb.pixels)
      if (!(c == kBg)) return false;
    return true;
  }
};

TEST(SkeletonRender, SlotPicturesLandWhereTheirBonesPutThemInSlotOrder) {
  Stage s;
  const Framebuffer& fb = s.render();
  // base: x 12..20, y 20..28; veil over x 16..24 at half alpha.
  EXPECT_EQ(fb.at(12, 20), kRed);
  EXPECT_EQ(fb.at(15, 27), kRed);
  EXPECT_EQ(fb.at(11, 24), kBg);
  EXPECT_EQ(fb.at(14, 19), kBg);
  EXPECT_EQ(fb.at(14, 28), kBg);
  EXPECT_EQ(fb.at(17, 24), expectedOver(kRed, px(255, 255, 255, 128))) << "a later slot draws over an earlier one";
  EXPECT_EQ(fb.at(22, 24), expectedOver(kBg, px(255, 255, 255, 128))) << "tinted by the slot's colour";
  EXPECT_EQ(fb.at(24, 24), kBg);
  // tip: the arm turns it upright, x 40..44, y 24..36, the picture's left end at the bottom.
  EXPECT_EQ(fb.at(42, 25), kBlue);
  EXPECT_EQ(fb.at(42, 35), kGreen);
  EXPECT_EQ(fb.at(40, 30).g, fb.at(43, 30).g) << "across the arm the picture does not change";
  EXPECT_EQ(fb.at(39, 30), kBg);
  EXPECT_EQ(fb.at(44, 30), kBg);
  EXPECT_EQ(fb.at(42, 23), kBg);
  EXPECT_EQ(fb.at(42, 36), kBg);

  // The quads take the object's place in hierarchy order: a later sibling covers them.
  GameObject* cover = s.w.createObject("Cover", s.parent);
  cover->transform().setHasRect(true);
  cover->transform().setSize({64, 24});
  cover->transform().setPivot({0.5f, 0});
  cover->addComponent<Image>()->color = {0, 0, 0, 1};
  s.render();
  EXPECT_EQ(fb.at(42, 30), px(0, 0, 0));
  EXPECT_EQ(fb.at(14, 22), kRed);
}

TEST(SkeletonRender, QuadsFollowTheAnimationAfterUpdate) {
  Stage s;
  ASSERT_NE(s.skeleton->AnimationState().SetAnimation(0, "turn", false), nullptr);
  s.skeleton->update(0.5f);
  // Turned 45 degrees: the tip's middle is at (10 + 6 cos 45, 6 sin 45) = (14.2, 4.2).
  const Framebuffer& fb = s.render();
  EXPECT_NE(fb.at(46, 28), kBg);
  EXPECT_EQ(fb.at(42, 34), kBg) << "no longer upright";
  EXPECT_EQ(fb.at(52, 24), kBg) << "not yet level";
  s.skeleton->update(0.5f);
  // Level: x 42..54, y 22..26, the picture's left end towards the root.
  s.render();
  EXPECT_EQ(fb.at(43, 24), kBlue);
  EXPECT_EQ(fb.at(53, 24), kGreen);
  EXPECT_EQ(fb.at(48, 21), kBg);
  EXPECT_EQ(fb.at(55, 24), kBg);
  EXPECT_EQ(fb.at(46, 28), kBg);
  EXPECT_EQ(fb.at(14, 24), kRed) << "the root's slot stays put";
}

TEST(SkeletonRender, FlattenedOffOrClearSkeletonsDrawNothing) {
  struct Case {
    const char* what;
    bool underCanvas;
    std::function<void(Stage&)> hide;
  };
  const std::vector<Case> cases = {
      {"object at scale zero", true, [](Stage& s) { s.object->transform().setLocalScale({0, 0, 0}); }},
      {"parent at scale zero", true, [](Stage& s) { s.parent->transform().setLocalScale({0, 0, 0}); }},
      {"world object at scale zero", false, [](Stage& s) { s.object->transform().setLocalScale({0, 0, 0}); }},
      {"component off", true, [](Stage& s) { s.skeleton->setEnabled(false); }},
      {"slot pictures taken away", false,
       [](Stage& s) {
         for (const char* slot : {"base", "veil", "tip"}) s.skeleton->setSlotTexture(slot, nullptr);
       }},
  };
  for (const Case& c : cases) {
    Stage s(c.underCanvas);
    s.render();
    ASSERT_FALSE(s.blank()) << c.what << ": drawn before";
    c.hide(s);
    s.render();
    EXPECT_TRUE(s.blank()) << c.what;
  }
  Stage s;
  EXPECT_FALSE(s.skeleton->setSlotTexture("nope", nullptr));
}

TEST(SkeletonRender, InTheWorldSkeletonsSortWithSpritesAndFollowTheirObject) {
  Stage s(false);
  // Moved by (8, 4) and doubled: base now covers x 0..16, y 20..36 and veil x 8..24; the card
  // x 6..10, y 30..34, behind.
  s.object->transform().setPosition({8, 4, 0});
  s.object->transform().setLocalScale({2, 2, 1});
  GameObject* o = s.w.createObject("Card");
  o->transform().setPosition({-24, 8, 1});  // behind the skeleton
  auto* card = o->addComponent<SpriteRenderer>();
  card->size = {4, 4};
  card->color = {1, 1, 0, 1};
  const Framebuffer& fb = s.render();
  EXPECT_EQ(fb.at(1, 21), kRed);
  EXPECT_EQ(fb.at(7, 27), kRed);
  EXPECT_EQ(fb.at(7, 31), kRed) << "the nearer skeleton is on top";
  EXPECT_EQ(fb.at(17, 28), expectedOver(kBg, px(255, 255, 255, 128)));
  card->sortingOrder = 1;
  EXPECT_EQ(s.render().at(7, 31), px(255, 255, 0)) << "a higher sorting order wins";
  s.skeleton->sortingOrder = 2;
  EXPECT_EQ(s.render().at(7, 31), kRed);
}

// The paper character of the play scene, read from the real scene file and pictures.
TEST(SkeletonRender, ThePlaySceneDoodleIsWholeAndStaysOnThePapersMargin) {
  std::ifstream file(testing::sourceDir() / "assets" / "scenes" / "2-Play.json");
  ASSERT_TRUE(file) << "no play scene";
  const nlohmann::json scene = nlohmann::json::parse(file);
  auto child = [](const nlohmann::json& list, const std::string& name) -> const nlohmann::json* {
    for (const auto& o : list)
      if (o.value("name", "") == name) return &o;
    return nullptr;
  };
  const nlohmann::json* canvas = child(scene["objects"], "Canvas");
  ASSERT_NE(canvas, nullptr);
  const nlohmann::json* paper = child((*canvas)["children"], "paper");
  ASSERT_NE(paper, nullptr);
  ASSERT_EQ((*paper)["components"][0].value("type", ""), "RawImage") << "the paper itself still shows";
  ASSERT_TRUE(paper->contains("children"));
  const nlohmann::json* doodle = child(paper->at("children"), "Doodle");
  ASSERT_NE(doodle, nullptr);
  const nlohmann::json* data = nullptr;
  for (const auto& c : (*doodle)["components"])
    if (c.value("type", "") == "SkeletonAnimation") data = &c;
  ASSERT_NE(data, nullptr);

  Harness h(testing::sourceDir() / "assets");
  GameObject* o = h.engine.world().createObject("Doodle");
  auto* sk = o->addComponent<SkeletonAnimation>();
  sk->skeleton = (*data)["skeleton"];
  sk->load();
  EXPECT_GE(sk->bones().size(), 3u);
  EXPECT_LE(sk->bones().size(), 5u);
  for (const auto& slot : sk->slots()) EXPECT_NE(slot.texture, nullptr) << "slot " << slot.name << " has no picture";
  const std::string idle = data->value("initialAnimation", "");
  ASSERT_TRUE(sk->hasAnimation(idle)) << idle;
  EXPECT_TRUE(data->value("loop", false));
  EXPECT_GE(sk->durationOf(idle), 1.5f);
  EXPECT_LE(sk->durationOf(idle), 2.0f);
  ASSERT_NE(sk->AnimationState().SetAnimation(0, idle, true), nullptr);

  // Over a whole loop, in the paper's units: clear of the 1024x768 picture in the middle, inside
  // the screen, about 160-200 tall, and the pose at the loop's end is the pose at its start.
  const auto pos = doodle->value("position", std::vector<float>{0, 0, 0});
  const auto scale = doodle->value("scale", std::vector<float>{1, 1, 1});
  glm::vec2 lo(1e9f), hi(-1e9f);
  std::vector<TexturedQuad> first, last;
  sk->update(0);
  for (int step = 0; step <= 40; ++step) {
    std::vector<TexturedQuad> quads;
    sk->appendQuads(quads);
    (step == 0 ? first : last) = quads;
    for (const auto& q : quads)
      for (const glm::vec2& c : q.corners) {
        const glm::vec2 p = glm::vec2(pos[0], pos[1]) + c * glm::vec2(scale[0], scale[1]);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
    sk->update(sk->durationOf(idle) / 40);
  }
  EXPECT_TRUE(lo.x >= 512 || hi.y <= -384) << "over the picture: " << lo.x << "," << hi.y;
  EXPECT_GT(hi.x, 550 - 60) << "at the paper's right side";
  EXPECT_LT(lo.y, -420 + 60) << "at the paper's bottom";
  EXPECT_LE(hi.x, 960);
  EXPECT_GE(lo.y, -540);
  EXPECT_GE(hi.y - lo.y, 150);
  EXPECT_LE(hi.y - lo.y, 220);
  ASSERT_EQ(first.size(), last.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(glm::distance(first[i].corners[k], last[i].corners[k]), 0, 0.5) << i;
}

}  // namespace
}  // namespace tinto
