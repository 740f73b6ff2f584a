// The reveal mask: it turns a picture layer into something the child rubs. Set-up swaps the
// layer's picture for a private working copy; every press and drag on the layer, or on the brush
// that relays to it, stamps the brush footprint into that copy along a curve through the stroke's
// points. In erase mode the stamps clear pixels (the colour beneath shows through); in finish mode
// they paint the layer in. The mask counts the pixels its stamps change and, when their share of
// the layer reaches `rate` percent, stops taking strokes and hands the colouring back to the
// driver through its completion routine.
//
// It sounds like a crayon: a soft rubbing loop runs from the press to the release, as loud as the
// finger is quick (silent while it rests), and a chime rings when the layer is done.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/routine.h"
#include "engine/core/texture.h"
#include "engine/runtime/script.h"
#include "engine/ui/event_system.h"
#include "game/brush/stamp.h"

namespace tinto {

class MaskDriver;
class RawImage;

class TestMask : public Script, public PointerDownHandler, public DragHandler, public PointerUpHandler {
  TINTO_COMPONENT(TestMask)
 public:
  TexturePtr brush;
  Ref<RawImage> uiTex;
  TexturePtr tex;
  TexturePtr MyTex;
  bool isStartEraser = false;
  ObjectRef Temp;
  std::int32_t mWidth = 0, mHeight = 0;
  float colorA = 0;
  float maxColorA = 0;
  float rate = 0;
  float fate = 0;
  std::int32_t shunxuNum = 0;
  std::int32_t stepCount = 0;
  ComponentHandle spriteScript;
  ObjectRef Lizi;
  ObjectRef Pbase;
  bool isFinishTex = false;
  glm::vec2 lastPos{0};
  glm::vec2 penultPos{0};
  float radius = 12;
  float distance = 1;
  bool twoPoints = false;
  float timeCount = 0;

  void describe(FieldVisitor& v) override;
  void describeState(FieldVisitor& v) override;
  void onStart() override;
  void onUpdate() override;
  void onDestroy() override;

  /// Erase-mode set-up on the raw image of the object named `uiTexName`.
  void SetTex(const std::string& uiTexName);
  /// Finish-mode set-up on the object named `uiTexName`.
  void SetNewTex(const std::string& uiTexName);
  void onPointerDown(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e) override;
  /// One erase-mode stamp at a screen position.
  void CheckPoint(glm::vec3 pScreenPos);
  /// One finish-mode stamp at a screen position.
  void CheckPoint1(glm::vec3 pScreenPos);
  /// The points of a stroke's curve: it runs from `mid` to `end`, pulled toward `start`.
  static std::vector<glm::vec2> Beizier(glm::vec2 start, glm::vec2 mid, glm::vec2 end, int segments);
  /// Plays or stops the brush's particles.
  void SetLizi(bool isPlay);
  /// Stamps made inside the accepted area since set-up.
  int stampsMade() const { return stamps_; }

 private:
  bool setUp(const std::string& uiTexName, const char* brushPath, int lizi);
  // The end of both set-ups: the layer shows the working copy and the mask takes strokes.
  void open();
  void showLayer(const std::string& uiTexName);
  void lookUpBrush(int lizi);
  void stampAt(glm::vec2 screen) { isFinishTex ? CheckPoint1({screen, 0}) : CheckPoint({screen, 0}); }
  void stamp(glm::vec3 screen, bool erase);
  MaskDriver* driver() const;
  Routine BrushOK();
  void ErasureDone();
  Routine Countdown();
  void CoroutineCallBack();
  Routine FinishTex();

  void stopRubbing();

  Footprint footprint_;
  int stamps_ = 0;
  Voice rubbing_;         // the rubbing loop while a stroke lasts
  glm::vec2 strokeAt_{0};  // where the stroke's finger was last
  float stroked_ = 0;      // how far it moved since the last frame, in screen pixels
};

/// The pointer relay on the brush picture: input that lands on the brush goes to the current mask,
/// and the brush shrinks a little while it is pressed.
class BrushClick : public Script, public PointerDownHandler, public DragHandler, public PointerUpHandler {
  TINTO_COMPONENT(BrushClick)
 public:
  Ref<TestMask> ScriptMask;
  bool isScaleHandle = true;

  void describe(FieldVisitor& v) override;
  /// Points the relay at the mask on `brushObj` (none if it has none).
  void SetBrushMask(GameObject* brushObj);
  void onPointerDown(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e) override;

 private:
  void pressEffect(float scale);
};

/// Registers the brush code's component kinds.
void registerBrushComponents(ComponentRegistry& registry);

}  // namespace tinto
