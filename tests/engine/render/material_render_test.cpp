// Material colour on screen: a sprite's, a mesh's and a skeleton's "_Color" multiplies what each
// draws (its alpha fades it away), a change redraws by the changes to the pixels of a whole frame,
// and the colour loads from data and travels with a copy.
#include <gtest/gtest.h>

#include <functional>

#include "engine/anim/skeleton.h"
#include "engine/core/fields.h"
#include "engine/core/texture.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/sprite.h"
#include "engine/render/render.h"
#include "engine/runtime/scene.h"
#include "support/harness.h"
#include "support/pixels.h"

namespace tinto {

namespace {

using testing::expectedOver;
using testing::Harness;
using testing::px;

// The same colour as the camera background set in Stage, there as fractions of 255. The two must
// change together, or every check of an uncovered pixel fails.
const Color32 kBg = px(40, 80, 120);

// A 64x48 screen seeing one world unit per pixel, with an 8x8 white thing at its middle (32, 24).
struct Stage {
  Harness h;
  // Bound to the harness's world, so it has to be declared after h, which is constructed first.
  World& w = h.engine.world();
  GameObject* object = nullptr;

  Stage() {
    h.engine.setScreenSize({64, 48});
    auto* c = testing::addMainCamera(w, {0, 0, -10});
    c->orthographic = true;
    // Half the height of the view: 2 * 24 units over 48 pixels makes one unit one pixel.
    c->orthographicSize = 24;
    c->backgroundColor = {40 / 255.0f, 80 / 255.0f, 120 / 255.0f, 1};
    object = w.createObject("Thing");
  }
};

// Like the two helpers after it, returns the base that holds the material, so one loop can drive
// all three kinds of renderer. Each draws 8x8 units around the object, pixels 28..35 across and
// 20..27 down.
WithMaterial* addSprite(GameObject& o) {
  auto* s = o.addComponent<SpriteRenderer>();
  s->size = {8, 8};
  return s;
}

WithMaterial* addMesh(GameObject& o) {
  auto* m = o.addComponent<MeshRenderer>();
  m->setGrid({-4, -4}, {4, 4}, 1, 1);
  return m;
}

WithMaterial* addSkeleton(GameObject& o) {
  auto* s = o.addComponent<SkeletonAnimation>();
  s->skeleton = nlohmann::json::parse(R"({"bones": [{"name": "root"}],
      "slots": [{"name": "body", "bone": "root", "width": 8, "height": 8}]})");
  // Loads the description set just above; the slot "body" has to exist before a texture can be
  // given to it.
  s->load();
  auto white = std::make_shared<Texture>(2, 2);
  white->fill(px(255, 255, 255));
  white->apply();
  EXPECT_TRUE(s->setSlotTexture("body", white));
  return s;
}

TEST(MaterialRender, TheMaterialColourTintsAndFadesEachRendererAndRedrawsAsAWholeFrame) {
  struct Kind {
    const char* name;
    std::function<WithMaterial*(GameObject&)> add;
  };
  const Kind kinds[] = {{"sprite", addSprite}, {"mesh", addMesh}, {"skeleton", addSkeleton}};
  // 0.5 of 255 rounds to 128, 0.25 to 64.
  struct Step {
    float alpha;
    Color32 inside;
  };
  // Fades out and comes back, so the redraw by changes must both uncover the background and draw
  // the thing again over it. Each step differs from the one before, so each has something to
  // redraw.
  const Step steps[] = {{1, px(255, 128, 64)},
                        {0.5f, expectedOver(kBg, px(255, 128, 64, 128))},
                        {0, kBg},
                        {1, px(255, 128, 64)}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Stage s;
    WithMaterial* thing = k.add(*s.object);
    // One renderer keeps drawing into the same framebuffer and repaints only what changed; the
    // other paints everything and serves as the reference.
    Renderer changes, whole;
    whole.setRedrawChangesOnly(false);
    Framebuffer a, b;
    // This first picture is the starting point for the changes, and shows the plain white that the
    // tints multiply.
    s.h.frame();
    changes.renderScreen(s.h.engine.world(), a);
    EXPECT_EQ(a.at(32, 24), px(255, 255, 255)) << "an untouched material is opaque white";
    for (const Step& step : steps) {
      thing->material.SetColor(Material::kColor, {1, 0.5f, 0.25f, step.alpha});
      s.h.frame();
      changes.renderScreen(s.h.engine.world(), a);
      whole.renderScreen(s.h.engine.world(), b);
      EXPECT_EQ(a.at(32, 24), step.inside) << "alpha " << step.alpha;
      EXPECT_EQ(a.at(29, 21), step.inside) << "alpha " << step.alpha << ", near a corner";
      EXPECT_EQ(a.at(20, 24), kBg) << "outside";
      EXPECT_TRUE(a.pixels == b.pixels) << "alpha " << step.alpha << ": redrawn by changes, unlike a whole frame";
      EXPECT_GT(changes.lastStats().redrawnPixels, 0u) << "alpha " << step.alpha << ": the change was not redrawn";
    }
  }
}

TEST(MaterialRender, TheMaterialColourLoadsFromDataAndTravelsWithACopy) {
  Harness h;
  h.engine.registry().add<SpriteRenderer>();
  h.engine.registry().add<MeshRenderer>();
  // Covers both ways to write a colour: an array of fractions and a hex string with alpha last,
  // where 80 is 128 of 255. The two components get different colours, so a mix-up between them
  // would show.
  const auto nodes = nlohmann::json::parse(R"([{"name": "Card", "components": [
      {"type": "SpriteRenderer", "materialColor": [1, 0.5, 0, 0.25]},
      {"type": "MeshRenderer", "materialColor": "#00ff0080"}]}])");
  auto built = buildObjects(h.engine, nodes, "test nodes");
  ASSERT_TRUE(built) << built.error();
  GameObject* card = (*built)[0];
  h.engine.world().enterScene(card);
  // Read by property name here and through the color field below; both must give the loaded value.
  EXPECT_EQ(card->getComponent<SpriteRenderer>()->material.GetColor("_Color"), (Color{1, 0.5f, 0, 0.25f}));
  EXPECT_EQ(card->getComponent<MeshRenderer>()->material.color, (Color{0, 1, 0, 128 / 255.0f}));
  // The copy is checked against the same literals as the original, for both components.
  GameObject* copy = h.engine.world().instantiate(*card);
  EXPECT_EQ(copy->getComponent<SpriteRenderer>()->material.color, (Color{1, 0.5f, 0, 0.25f}));
  EXPECT_EQ(copy->getComponent<MeshRenderer>()->material.color, (Color{0, 1, 0, 128 / 255.0f}));
}

}  // namespace
}  // namespace tinto
