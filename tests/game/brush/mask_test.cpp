/*
 * Drives the reveal mask and the brush relay on a small canvas built in code, with a fake driver
 * that records the calls it gets. Touches go either straight into the mask's pointer methods,
 * which needs no frame, or through the engine's pointer queue, which needs a frame before the
 * result shows. A touch clears or paints pixels of the mask's working picture, the changed pixels
 * add up in colorA, and reaching the rate, a percentage of the layer, completes the step and
 * starts the timed calls to the driver.
 */
#include <gtest/gtest.h>

#include "engine/anim/particles.h"
#include "engine/core/texture.h"
#include "engine/io/prefs.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/brush/mask_driver.h"
#include "game/brush/test_mask.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

// Stands in for the play-scene driver and notes every call with its time.
struct FakeDriver : Script, MaskDriver {
  TINTO_COMPONENT(FakeDriver)
 public:
  // Tests compare this with the stored step number "shunxu": with 2 steps, step 1 has a successor
  // and step 2 is the last one.
  int steps = 2;
  // Chooses what follows the last step: 0 leads to ShowFinish, 1 to ShowNewFinishTex.
  int showBrush = 0;
  std::vector<std::pair<std::string, double>> calls;
  int driverStepCount() const override { return steps; }
  int driverIsShowBrush() const override { return showBrush; }
  // Stores the engine's time beside the text, so a test can check both the order of the calls and
  // when they came.
  void note(const std::string& what) { calls.emplace_back(what, engine().time()); }
  // A missing object is noted as "-" instead of being dereferenced; a normal entry reads "throb
  // Bottom01 1".
  void throbtWEEN1(GameObject* temp, int n) override { note("throb " + (temp ? temp->name() : "-") + " " + std::to_string(n)); }
  void ShowPaper(int n) override { note("paper " + std::to_string(n)); }
  void NextCut(int n) override { note("cut " + std::to_string(n)); }
  void ShowFinish() override { note("finish"); }
  void ShowNewFinishTex() override { note("finale"); }
};

// A 400 x 200 layer at the centre of a 1920 x 1080 screen: local (x, y) is screen (960 + x, 540 + y).
struct Stage {
  Harness h;
  // Bound through h, so h has to stay declared above it: members are initialised in the order of
  // their declaration.
  World& w = h.engine.world();
  GameObject* canvas;
  GameObject* layer;
  GameObject* brush;
  FakeDriver* driver;
  BrushClick* relay;

  // Builds the objects but no mask, so a test can still change the picture, the driver or the
  // stored step before it calls mask(). The share is the opaque part of the layer, counted from
  // its left edge.
  explicit Stage(float opaqueShare = 1) {
    canvas = w.createObject("Canvas");
    canvas->addComponent<Canvas>();
    h.frame();  // fit the canvas
    layer = rect("Top01", canvas, {400, 200});
    auto* image = layer->addComponent<RawImage>();
    image->texture = std::make_shared<Texture>(400, 200);
    auto& px = image->texture->pixels();
    // Pixels lie row by row, so i % 400 is the column. With a share of 0.3 columns 0 to 119 stay
    // opaque, which is local x below -80.
    for (std::size_t i = 0; i < px.size(); ++i)
      if (static_cast<float>(i % 400) >= 400 * opaqueShare) px[i].a = 0;  // the right part is see-through
    image->texture->apply();
    // The lower layers have the same size and place as Top01, so they must not take the touches
    // meant for it.
    for (const char* name : {"Bottom01", "Bottom02"})
      rect(name, canvas, {400, 200})->addComponent<RawImage>()->raycastTarget = false;
    brush = w.createObject("Testburin", canvas);
    GameObject* pic = rect("Image", w.createObject("RawImage", brush), {60, 60});
    // The brush picture sits 300 right of and above the brush's own origin, clear of the layer, so
    // a press on it reaches the relay and not the layer.
    pic->transform().setLocalPosition({300, 300, 0});
    pic->addComponent<RawImage>();
    relay = pic->addComponent<BrushClick>();
    GameObject* lizi = w.createObject("Lizi", brush);
    w.createObject("EraseLizi", lizi)->addComponent<ParticleSystem>();
    w.createObject("FinishLizi", lizi)->addComponent<ParticleSystem>();
    GameObject* d = w.createObject("Driver");
    // The play scene's real driver is found by this same tag.
    d->setTag("Pbase");
    driver = d->addComponent<FakeDriver>();
  }
  GameObject* rect(const std::string& name, GameObject* parent, glm::vec2 size) {
    GameObject* o = w.createObject(name, parent);
    o->transform().setHasRect(true);
    o->transform().setSize(size);
    return o;
  }
  // Adds the mask and connects the relay to it. The rate is written after SetTex so that it
  // replaces the set-up value. At the default of 100 a few stamps cannot complete the step: one
  // stamp of 79 pixels is about 0.1 % of the layer's 80000.
  TestMask* mask(float rate = 100) {
    auto* m = layer->addComponent<TestMask>();
    m->SetTex("Top01");
    m->rate = rate;
    relay->SetBrushMask(layer);
    return m;
  }
  // Takes layer coordinates and gives the screen position, so at(-150, 0) is (810, 540).
  static PointerEvent at(float x, float y) {
    PointerEvent e;
    e.position = {960 + x, 540 + y};
    return e;
  }
  bool erasing() const { return brush->findChild("Lizi/EraseLizi")->getComponent<ParticleSystem>()->isPlaying(); }
};

TEST(RevealMask, OnlyTouchesInsideTheAcceptedAreaStamp) {
  struct Case {
    float x, y;
    bool stamps;
  };
  // W = 400, H = 200: x > -200, x + 95 < 200, y > -100, y + 85 < 100.
  const std::vector<Case> cases = {{0, 0, true},       {104.5f, 0, true},  {105, 0, false}, {-200, 0, false},
                                   {-199.5f, 0, true}, {0, 14.5f, true},   {0, 15, false},  {0, -100, false},
                                   {0, -99.5f, true},  {300, 300, false}};
  // A fresh stage for each case keeps colorA at 0 before the touch, so the count belongs to that
  // touch alone.
  for (const Case& c : cases) {
    Stage s;
    TestMask* m = s.mask();
    m->onPointerDown(Stage::at(c.x, c.y));
    EXPECT_EQ(m->colorA, c.stamps ? 79 : 0) << c.x << ", " << c.y;  // a 10 x 8 footprint less its faint corner
    EXPECT_EQ(s.brush->transform().localPosition(), glm::vec3(c.x, c.y, 0)) << "the brush follows every touch";
  }
}

TEST(RevealMask, StampsCountOnlyPixelsTheyChange) {
  Stage s(0.3f);  // 30 % of the layer is opaque
  TestMask* m = s.mask(40);
  EXPECT_EQ(m->maxColorA, 400.f * 200);
  EXPECT_EQ(m->rate, 40) << "the driver's rate replaces the set-up value of 10";
  // Local -150 is column 50, inside the opaque 120 columns; the later touch at 50 is column 250,
  // which is clear already.
  m->onPointerDown(Stage::at(-150, 0));  // in the opaque part
  EXPECT_EQ(m->colorA, 79);
  m->onPointerDown(Stage::at(-150, 0));  // the same place again changes nothing
  EXPECT_EQ(m->colorA, 79);
  m->onPointerDown(Stage::at(50, 0));  // the see-through part has nothing to clear
  EXPECT_EQ(m->colorA, 79);
  // Rub the whole opaque part: 30 % can never reach 40 %.
  for (float y = -99; y < 15; y += 6)
    for (float x = -199; x < 105; x += 8) m->onPointerDown(Stage::at(x, y));
  EXPECT_TRUE(m->isStartEraser);
  // The opaque part is 120 of 400 columns, so at most 24000 of 80000 pixels can change. The small
  // margin above 30 allows for float rounding.
  EXPECT_LT(m->fate, 30.01f);
  // The picture shown is the working copy, and cleared pixels keep their colour with alpha 0.
  auto* image = s.layer->getComponent<RawImage>();
  EXPECT_EQ(image->texture, m->MyTex);
  EXPECT_NE(m->MyTex, m->tex);
  // A stamp reaches right and up from its touch point. The touch at (-150, 0) is pixel (50, 100),
  // and 3 more each way lies well inside the 10 x 8 footprint.
  EXPECT_EQ(m->MyTex->getPixel(-150 + 200 + 3, 100 + 3), (Color32{255, 255, 255, 0}));
  EXPECT_EQ(m->tex->getPixel(-150 + 200 + 3, 100 + 3).a, 255) << "the original picture is untouched";
}

TEST(RevealMask, DragsFollowTheCurveAndSmallMovesOnlyMoveTheStroke) {
  Stage s;
  TestMask* m = s.mask();
  m->onPointerDown(Stage::at(-100, -50));
  const float afterPress = m->colorA;
  m->onDrag(Stage::at(-100, -50));  // the first drag of a stroke only records its point
  EXPECT_TRUE(m->twoPoints);
  m->onDrag(Stage::at(-99.5f, -50));  // half a pixel: no stamp, the stroke point follows
  EXPECT_EQ(m->colorA, afterPress);
  // The stroke point is kept in screen coordinates: 960 - 99.5 across and 540 - 50 = 490 up.
  EXPECT_EQ(m->lastPos, glm::vec2(960 - 99.5f, 490));
  m->onDrag(Stage::at(-20, -50));
  EXPECT_GT(m->colorA, afterPress);
  EXPECT_EQ(m->lastPos, glm::vec2(940, 490));
  m->onPointerUp(Stage::at(-20, -50));
  // Lifting the pointer ends the stroke, so the next drag has to record a first point again.
  EXPECT_FALSE(m->twoPoints);
  EXPECT_FALSE(s.erasing());
}

TEST(RevealMask, CurvePoints) {
  struct Case {
    int segments;
    std::size_t points;
  };
  for (const Case& c : std::vector<Case>{{1, 2}, {2, 3}, {10, 11}}) {
    auto p = TestMask::Beizier({0, 0}, {10, 0}, {30, 0}, c.segments);
    ASSERT_EQ(p.size(), c.points);
    EXPECT_EQ(p.front(), glm::vec2(10, 0)) << "the curve starts at the middle point";
    EXPECT_EQ(p.back(), glm::vec2(30, 0));
  }
  // On one line in the order start, mid, end every point lies on the line between start and end.
  for (const glm::vec2& q : TestMask::Beizier({0, 0}, {10, 10}, {30, 30}, 7)) {
    EXPECT_NEAR(q.x, q.y, 1e-4);
    // The lower bound is the start's 0 and not the middle's 10, because the start pulls the curve
    // and a point may fall short of the middle.
    EXPECT_GE(q.x, 0);
    EXPECT_LE(q.x, 30);
  }
  // The expected value is that of a quadratic curve from mid to end with the start as its control
  // point. Halfway, a quarter of (0, 0), half of (0, 100) and a quarter of (100, 0) add up to (25,
  // 50).
  auto mid = TestMask::Beizier({0, 100}, {0, 0}, {100, 0}, 2)[1];  // pulled toward the start point
  EXPECT_EQ(mid, glm::vec2(25, 50));
}

TEST(RevealMask, CompletesOnceAndThenIgnoresStrokes) {
  Stage s;
  TestMask* zero = s.mask(0);
  zero->onPointerDown(Stage::at(150, 0));  // outside the accepted area: no stamp, no completion
  EXPECT_TRUE(zero->isStartEraser);
  zero->onPointerDown(Stage::at(0, 0));
  EXPECT_FALSE(zero->isStartEraser) << "rate 0 completes at the first accepted stamp";

  Stage t;
  // 0.2 % of 80000 is 160. Two stamps clear 158 pixels and fall just short, and the third brings
  // the count to 237. The touches are 20 apart, so the 10 wide footprints do not overlap and each
  // one counts in full.
  TestMask* m = t.mask(0.2f);  // 160 pixels: the third stamp
  m->onPointerDown(Stage::at(-150, 0));
  m->onPointerDown(Stage::at(-130, 0));
  EXPECT_TRUE(m->isStartEraser);
  m->onPointerDown(Stage::at(-110, 0));
  EXPECT_FALSE(m->isStartEraser);
  EXPECT_FALSE(t.erasing());
  const float done = m->colorA;
  m->onPointerDown(Stage::at(0, 0));
  m->onDrag(Stage::at(20, 0));
  m->onDrag(Stage::at(60, 0));
  EXPECT_EQ(m->colorA, done);
  EXPECT_FALSE(t.erasing()) << "no particles after completion";
}

TEST(RevealMask, CompletionHandsOverToTheNextStepOnTime) {
  Stage s;
  s.h.engine.prefs().setInt("shunxu", 1);
  // 0.05 % is 40 pixels, so the first stamp of 79 completes the step.
  TestMask* m = s.mask(0.05f);
  s.h.frame();
  s.h.engine.pointerDown({960, 540});  // through the event system, on the layer
  s.h.frame();
  // Read after the frame that handled the press, so the later times count from the completion
  // itself.
  const double T = s.h.time();
  ASSERT_FALSE(m->isStartEraser);
  ASSERT_EQ(s.driver->calls.size(), 1u);
  EXPECT_EQ(s.driver->calls[0].first, "throb Bottom01 1");
  s.h.engine.pointerUp({960, 540});
  s.h.runUntil(T + 0.5 + 1e-9);
  EXPECT_EQ(s.layer->getComponent<RawImage>()->color.a, 0) << "the finished layer fades out";
  EXPECT_EQ(s.brush->transform().localPosition(), glm::vec3(688, 0, 0)) << "the brush is parked";
  // Stops half a frame short of 1.5 s, which shows that the stored step is still the old one; the
  // single frame after it crosses the mark.
  s.h.runUntil(T + 1.5 - 1.0 / 120);
  EXPECT_EQ(s.h.engine.prefs().getInt("shunxu", 0), 1);
  s.h.frame();
  EXPECT_EQ(s.h.engine.prefs().getInt("shunxu", 0), 2);
  ASSERT_EQ(s.driver->calls.size(), 2u);
  EXPECT_EQ(s.driver->calls[1].first, "paper 2");
  EXPECT_NEAR(s.driver->calls[1].second, T + 1.5, 1e-9);
  s.h.runUntil(T + 2.5 + 1e-9);
  ASSERT_EQ(s.driver->calls.size(), 3u);
  EXPECT_EQ(s.driver->calls[2].first, "cut 2");
  EXPECT_NEAR(s.driver->calls[2].second, T + 2.5, 1e-9);
  EXPECT_EQ(s.layer->transform().localScale(), glm::vec3(0));
}

// With "shunxu" equal to the step count there is no next step. The finish comes 1.5 s after
// completion, while the finale comes at once, so its time is checked against T itself.
TEST(RevealMask, TheLastStepEndsInTheFinishOrTheFinale) {
  for (int showBrush : {0, 1}) {
    Stage s;
    s.driver->steps = 2;
    s.driver->showBrush = showBrush;
    s.h.engine.prefs().setInt("shunxu", 2);
    TestMask* m = s.mask(0.05f);
    m->onPointerDown(Stage::at(0, 0));
    const double T = s.h.time();
    s.h.runUntil(T + 3);
    ASSERT_EQ(s.driver->calls.size(), 2u) << showBrush;
    EXPECT_EQ(s.driver->calls[0].first, "throb Bottom02 2");
    EXPECT_EQ(s.driver->calls[1].first, showBrush ? "finale" : "finish");
    // The press is a direct call outside a frame, so the driver's call may land up to one frame
    // from the ideal time.
    EXPECT_NEAR(s.driver->calls[1].second, showBrush ? T : T + 1.5, 1.0 / 60 + 1e-9);
    EXPECT_EQ(s.h.engine.prefs().getInt("shunxu", 0), 2) << "the last step stores nothing";
  }
}

TEST(RevealMask, FinishModePaintsTheLayerInAndFinishesAtOnce) {
  Stage s;
  auto* m = s.layer->addComponent<TestMask>();
  // Starts the layer at scale zero so that the check below proves SetNewTex brings it back to one.
  s.layer->transform().setLocalScale({0, 0, 0});
  m->SetNewTex("Top01");
  m->rate = 0.05f;
  m->isFinishTex = true;
  EXPECT_EQ(s.layer->transform().localScale(), glm::vec3(1));
  EXPECT_EQ(m->MyTex->getPixel(5, 5).a, 0) << "the layer starts see-through";
  m->onPointerDown(Stage::at(0, 0));
  // Here a stamp raises alpha to 255 where the erasing mode lowers it to 0; the pixel is again 3
  // in from the touch point at (200, 100).
  EXPECT_EQ(m->MyTex->getPixel(200 + 3, 100 + 3).a, 255);
  ASSERT_EQ(s.driver->calls.size(), 1u);
  // No time passes between the press and this check, unlike the 1.5 s wait of an ordinary last
  // step.
  EXPECT_EQ(s.driver->calls[0].first, "finish");
  EXPECT_EQ(s.brush->transform().localScale(), glm::vec3(0)) << "the brush is hidden at once";
}

TEST(BrushRelay, PassesInputToTheMaskAndShrinksTheBrushWhilePressed) {
  Stage s;
  const glm::vec2 onBrush(960 + 300, 540 + 300);
  s.h.engine.pointerDown(onBrush);  // no mask yet: nothing relays, nothing shrinks
  s.h.frame();
  s.h.runUntil(s.h.time() + 0.2);
  EXPECT_EQ(s.brush->transform().localScale(), glm::vec3(1));
  s.h.engine.pointerUp(onBrush);
  s.h.frame();

  TestMask* m = s.mask(100);
  // Puts the brush at the layer's centre, so its picture's centre is at screen (1260, 840), where
  // the press lands.
  s.brush->transform().setLocalPosition({0, 0, 0});
  const glm::vec2 brushAt(960 + 300, 540 + 300);  // the brush picture sits up-right of the touch point
  s.h.engine.pointerDown(brushAt);
  s.h.frame();
  s.h.runUntil(s.h.time() + 0.15);
  EXPECT_NEAR(s.brush->transform().localScale().x, 0.9f, 1e-4);
  // The particles play although nothing is stamped: they follow the press, not the accepted area.
  EXPECT_TRUE(s.erasing());
  s.h.engine.pointerUp(brushAt);
  s.h.frame();
  s.h.runUntil(s.h.time() + 0.15);
  EXPECT_NEAR(s.brush->transform().localScale().x, 1.0f, 1e-4);
  EXPECT_FALSE(s.erasing());
  EXPECT_EQ(m->colorA, 0) << "that press was outside the accepted area";
}

}  // namespace
}  // namespace tinto

namespace tinto {
namespace {

// The pairs fit one segment per 12 pixels, at least 1 and at most 10. So 23 gives 1 segment, 2
// curve points and 3 stamps; 24 gives 2 segments and 4 stamps; 150 would give 12 segments but is
// held at 10, hence 12 stamps.
TEST(RevealMask, ADragEventStampsItsPointThenTheCurveAtMostTwelveTimes) {
  struct Case {
    float distance;
    int stamps;  // the point, then the curve's segments + 1 points
  };
  for (const Case& c : std::vector<Case>{{23, 3}, {24, 4}, {150, 12}, {400, 12}}) {
    Stage s;
    s.layer->getComponent<RawImage>()->texture = std::make_shared<Texture>(1200, 200);
    // The 400 wide layer accepts touches over only 305 units, too few for the 400 pixel drag.
    // Picture and size are changed before mask() sets the component up.
    s.layer->transform().setSize({1200, 200});
    TestMask* m = s.mask();
    m->onPointerDown(Stage::at(-590, 0));
    // Without this drag the next one would only record its point and make no curve.
    m->onDrag(Stage::at(-590, 0));  // records the stroke's first point
    const int before = m->stampsMade();
    m->onDrag(Stage::at(-590 + c.distance, 0));
    EXPECT_EQ(m->stampsMade() - before, c.stamps) << c.distance;
  }
}

}  // namespace
}  // namespace tinto
