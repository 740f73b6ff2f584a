// The slider level's control: created from scene data on a slider's object, it keeps the slider's
// start value and a listener on it; Stop disables the slider (the pointer no longer moves it) and
// marks the level over; Reset puts the start value back and enables it again.
#include <gtest/gtest.h>

#include "engine/core/fields.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/slider_control.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

TEST(SliderControl, KeepsTheStartValueStopsTheSliderAndResetsIt) {
  Harness h;
  registerShadowComponents(h.engine.registry());
  h.engine.setScreenSize({200, 100});
  auto built = buildObjects(h.engine, nlohmann::json::parse(R"([{"name": "Canvas", "components": [{"type": "Canvas",
      "referenceResolution": [200, 100]}], "children": [{"name": "Slider", "rect": {"size": [100, 20]},
      "components": [{"type": "Image"}, {"type": "Slider", "value": 0.25}, {"type": "SliderControl"}]}]}])"),
                            "slider level");
  ASSERT_TRUE(built) << built.error();
  h.engine.world().enterScene((*built)[0]);
  h.frame();
  GameObject* object = h.engine.find("Canvas/Slider");
  auto* slider = object->getComponent<Slider>();
  auto* control = object->getComponent<SliderControl>();
  ASSERT_TRUE(slider && control);
  EXPECT_EQ(control->slider.get(), slider);
  EXPECT_FLOAT_EQ(control->startValue, 0.25f);
  EXPECT_EQ(slider->onValueChanged.count(), 1u);

  h.engine.pointerDown({125, 50});  // three quarters along the track
  h.frame();
  h.engine.pointerUp({125, 50});
  h.frame();
  EXPECT_FLOAT_EQ(slider->value(), 0.75f) << "the listener leaves the value alone";

  control->Stop(0, true);
  EXPECT_TRUE(control->over);
  EXPECT_FALSE(slider->enabled());
  h.engine.pointerDown({60, 50});
  h.frame();
  h.engine.pointerUp({60, 50});
  h.frame();
  EXPECT_FLOAT_EQ(slider->value(), 0.75f) << "a stopped slider ignores the pointer";

  control->Reset(0);
  EXPECT_FALSE(control->over);
  EXPECT_TRUE(slider->enabled());
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);

  h.engine.world().destroy(control);
  h.frame();
  EXPECT_TRUE(slider->onValueChanged.empty()) << "the listener goes with the control";
}

}  // namespace
}  // namespace tinto
