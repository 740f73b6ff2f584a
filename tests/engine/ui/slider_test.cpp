// The slider, built from scene data and played through the engine's pointer input: dragging the
// handle sweeps the value from min to max (clamped beyond, the handle and fill following), a press
// on the track jumps there, a slider that is not interactable ignores the pointer, and
// onValueChanged is raised exactly once per change, by the pointer or by code.
#include <gtest/gtest.h>

#include <vector>

#include "engine/runtime/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

// A 200x100 screen with a canvas of the same size; the slider's track runs from screen x 50 to
// 150 (y 40 to 60), values 10 to 20; its handle is 10 pixels wide.
struct Stage {
  Harness h;
  Slider* slider = nullptr;
  GameObject* handle = nullptr;
  Image* fill = nullptr;
  std::vector<float> changes;

  explicit Stage(float value = 10) {
    h.engine.setScreenSize({200, 100});
    auto nodes = nlohmann::json::parse(R"([{"name": "Canvas", "components": [{"type": "Canvas",
        "referenceResolution": [200, 100]}], "children": [
      {"name": "Slider", "rect": {"size": [100, 20]}, "components": [{"type": "Image"}, {"type": "Slider",
          "minValue": 10, "maxValue": 20, "handleRect": "Canvas/Slider/Handle", "fillImage": "Canvas/Slider/Fill"}],
       "children": [
         {"name": "Fill", "rect": {"size": [100, 20]}, "components": [{"type": "Image", "imageType": 1, "raycastTarget": false}]},
         {"name": "Handle", "position": [0, 3, 0], "rect": {"size": [10, 20]}, "components": [{"type": "Image"}]}]}]}])");
    nodes[0]["children"][0]["components"][1]["value"] = value;
    auto built = buildObjects(h.engine, nodes, "slider stage");
    EXPECT_TRUE(built) << built.error();
    h.engine.world().enterScene((*built)[0]);
    slider = h.engine.find("Canvas/Slider")->getComponent<Slider>();
    handle = h.engine.find("Canvas/Slider/Handle");
    fill = h.engine.find("Canvas/Slider/Fill")->getComponent<Image>();
    slider->onValueChanged.add(this, [this](float v) { changes.push_back(v); });
    h.frame();
  }
  void down(float x) {
    h.engine.pointerDown({x, 50});
    h.frame();
  }
  void move(float x) {
    h.engine.pointerMove({x, 50});
    h.frame();
  }
  void up(float x) {
    h.engine.pointerUp({x, 50});
    h.frame();
  }
  // Where the handle's centre is on the screen.
  float handleX() const {
    const auto c = screenCornersOf(*handle);
    return (c[0].x + c[3].x) / 2;
  }
};

TEST(Slider, DraggingTheHandleSweepsFromMinToMaxClampedBeyond) {
  Stage s;
  EXPECT_FLOAT_EQ(s.handleX(), 50) << "the handle starts at the value's place";
  s.down(53);  // on the handle, 3 pixels right of its centre: the handle keeps that offset
  EXPECT_TRUE(s.changes.empty()) << "a press on the handle does not move the value";
  struct Step {
    float x, value, handle;
  };
  const Step steps[] = {{78, 12.5f, 75}, {103, 15, 100}, {128, 17.5f, 125}, {153, 20, 150},
                        {190, 20, 150},  {20, 10, 50},   {103, 15, 100}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.x);
    s.move(st.x);
    EXPECT_FLOAT_EQ(s.slider->value(), st.value);
    EXPECT_FLOAT_EQ(s.handleX(), st.handle);
    EXPECT_FLOAT_EQ(s.fill->fillAmount, (st.value - 10) / 10);
  }
  EXPECT_FLOAT_EQ(s.handle->transform().localPosition().y, 3) << "the handle moves along the width only";
  s.up(103);
  EXPECT_EQ(s.changes, (std::vector<float>{12.5f, 15, 17.5f, 20, 10, 15})) << "once per change, none at 190";
}

TEST(Slider, APressOnTheTrackJumpsThereAndADragGoesOnFromIt) {
  Stage s;
  s.down(125);
  EXPECT_FLOAT_EQ(s.slider->value(), 17.5f);
  EXPECT_FLOAT_EQ(s.handleX(), 125);
  s.move(75);
  EXPECT_FLOAT_EQ(s.slider->value(), 12.5f);
  s.up(75);
  EXPECT_EQ(s.changes, (std::vector<float>{17.5f, 12.5f}));
  EXPECT_EQ(s.h.engine.eventSystem().currentSelected(), &s.slider->gameObject()) << "a slider is a selectable";
}

TEST(Slider, ANonInteractableSliderIgnoresThePointerButNotCode) {
  Stage s;
  s.slider->interactable = false;
  s.down(125);
  s.move(140);
  s.up(140);
  s.down(50);
  s.move(150);
  s.up(150);
  EXPECT_FLOAT_EQ(s.slider->value(), 10);
  EXPECT_TRUE(s.changes.empty());
  s.slider->setValue(12);
  EXPECT_FLOAT_EQ(s.handleX(), 70);
  EXPECT_EQ(s.changes, (std::vector<float>{12}));
}

TEST(Slider, CodeSetsTheValueClampedAndRaisesOnlyOnAChange) {
  struct Case {
    float set, value;
    bool raised;
  };
  const Case cases[] = {{15, 15, true}, {15, 15, false}, {99, 20, true}, {25, 20, false}, {-3, 10, true}};
  Stage s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const std::size_t before = s.changes.size();
    s.slider->setValue(c.set);
    EXPECT_FLOAT_EQ(s.slider->value(), c.value);
    ASSERT_EQ(s.changes.size(), before + (c.raised ? 1 : 0));
    if (c.raised) {
      EXPECT_FLOAT_EQ(s.changes.back(), c.value);
    }
  }
  Stage loaded(50);
  EXPECT_FLOAT_EQ(loaded.slider->value(), 20) << "a value from data is clamped too";
  EXPECT_FLOAT_EQ(loaded.handleX(), 150);
}

}  // namespace
}  // namespace tinto
