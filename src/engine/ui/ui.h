// The UI toolkit: canvases scaled to the screen, graphics drawn over their rects (raw image, image
// with fill amount, text), the drop-shadow effect, masks, a layout grid, and the controls (a
// selectable, a button with press listeners and a slider). A graphic's rect is its object's rect transform;
// later siblings are drawn over earlier ones, and the event system hits them front to back.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/graphics/camera.h"
#include "engine/ui/event_system.h"

namespace tinto {

/// The root of a UI tree. Overlay canvases live in screen pixels; camera canvases sit in front of
/// their camera so that world and UI share one space. Either way the reference resolution is fitted
/// into the screen with the aspect kept (the border stays empty). With `keepVisible` set, only that
/// centred part of the reference must stay on screen: the canvas grows until it fills the screen or
/// that part meets the screen's edges, whichever comes first (`keepVisiblePortrait` takes its place
/// on a screen taller than wide, when set). ScreenLayout (screen_layout.h) fits pieces to the border.
class Canvas : public Component {
  TINTO_COMPONENT(Canvas)
 public:
  enum class Mode { Overlay = 0, Camera = 1 };
  Mode renderMode = Mode::Overlay;
  glm::vec2 referenceResolution{1920, 1080};
  glm::vec2 keepVisible{0};          // {0,0}: the whole reference
  glm::vec2 keepVisiblePortrait{0};  // {0,0}: keepVisible on every screen
  Ref<tinto::Camera> worldCamera;  // camera mode: the camera the canvas faces
  float planeDistance = 100;
  std::int32_t sortingOrder = 0;

  void describe(FieldVisitor& v) override;
  /// Places and scales the canvas for a screen of `screen` pixels.
  void fitTo(glm::vec2 screen);
  /// Screen pixels per canvas unit.
  float scaleFactor() const { return scale_; }
  /// The whole screen in canvas units, centred on the canvas (the reference until first fitted).
  glm::vec2 visibleSize() const { return visible_; }
  /// A world point to screen pixels.
  glm::vec2 worldToScreen(const glm::vec3& world) const;
  /// The camera for pointer events on this canvas (nullptr for overlay canvases).
  tinto::Camera* eventCamera() const;

 private:
  float scale_ = 1;
  glm::vec2 visible_{1920, 1080};
};

/// A canvas's position and size adapt to the screen; a nested canvas only sorts its subtree.
Canvas* rootCanvasOf(const GameObject& object);
/// An object's rect in screen pixels: lower-left, upper-left, upper-right, lower-right corners.
std::array<glm::vec2, 4> screenCornersOf(const GameObject& object);

class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

  void describe(FieldVisitor& v) override;
  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }
  /// The picture the graphic shows, if any.
  virtual TexturePtr mainTexture() const { return nullptr; }
  /// The rect's corners in screen pixels: lower-left, upper-left, upper-right, lower-right.
  std::array<glm::vec2, 4> screenCorners() const;
  /// The screen bounding box [x0, y0, x1, y1].
  std::array<float, 4> screenRect() const;
  /// True when the screen point lies inside the (possibly rotated) rect.
  bool containsScreenPoint(glm::vec2 p) const;
};

class RawImage : public Graphic {
  TINTO_COMPONENT(RawImage)
 public:
  TexturePtr texture;
  glm::vec4 uvRect{0, 0, 1, 1};  // x, y, width, height in texture units

  void describe(FieldVisitor& v) override;
  TexturePtr mainTexture() const override { return texture; }
  /// Sizes the rect to the texture's pixel size (nothing without a texture).
  void setNativeSize();
};

class Image : public Graphic {
  TINTO_COMPONENT(Image)
 public:
  enum class Type { Simple = 0, Filled = 1 };
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 4 };
  TexturePtr sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  std::int32_t fillOrigin = 0;  // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: 0 bottom, 1 right, 2 top, 3 left
  float fillAmount = 1;
  bool fillClockwise = true;

  void describe(FieldVisitor& v) override;
  TexturePtr mainTexture() const override { return sprite; }
  void setNativeSize();
};

class Text : public Graphic {
  TINTO_COMPONENT(Text)
 public:
  enum class Align { Left = 0, Center = 1, Right = 2 };
  std::string text;
  float fontSize = 48;
  Align alignment = Align::Center;

  void describe(FieldVisitor& v) override;
};

/// Clips the graphics below it to its own graphic's shape; the mask's own graphic may be hidden.
class Mask : public Component {
  TINTO_COMPONENT(Mask)
 public:
  bool showMaskGraphic = true;
  void describe(FieldVisitor& v) override;
};

/// Draws a copy of the object's graphic behind it, offset and tinted.
class Shadow : public Component {
  TINTO_COMPONENT(Shadow)
 public:
  Color effectColor{0, 0, 0, 0.5f};
  glm::vec2 effectDistance{1, -1};
  bool useGraphicAlpha = true;
  void describe(FieldVisitor& v) override;
};

/// Places the active children in a grid of cells, row by row from the top-left, centred in its rect.
class GridLayout : public Component {
  TINTO_COMPONENT(GridLayout)
 public:
  glm::vec2 cellSize{100, 100};
  glm::vec2 spacing{0, 0};
  std::int32_t columns = 0;  // 0: as many as fit the rect's width
  void describe(FieldVisitor& v) override;
  /// Sets the children's local x and y (z and scale are kept).
  void layout();
};

/// A control that can be the event system's current selected object; pressing it selects it.
class Selectable : public Component, public PointerDownHandler, public PointerUpHandler {
  TINTO_COMPONENT(Selectable)
 public:
  bool interactable = true;
  void describe(FieldVisitor& v) override;
  void onPointerDown(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e) override;
  bool pressed() const { return pressed_; }

 private:
  bool pressed_ = false;
};

/// A selectable that fires its press listeners when pressed and released over it; the click makes
/// the audio service's button sound first (audio.h), which a listener may replace.
class Button : public Selectable, public PointerClickHandler {
  TINTO_COMPONENT(Button)
 public:
  /// Listeners added by code.
  Event<> onClick;
  /// Calls bound in scene data, run after the listeners added by code.
  std::vector<BoundCall> onClickCalls;

  void describe(FieldVisitor& v) override;
  void onPointerClick(const PointerEvent& e) override;
  /// Fires the press listeners as a click would.
  void press();
};

/// A value from minValue to maxValue, set by code or by the pointer along the slider's rect, left
/// (min) to right (max): a press on the track jumps the value to that point, a drag moves it (a
/// drag that began on the handle keeps the handle where the pointer took it). The handle (a rect
/// under the slider, so that presses on it reach the slider) is moved along the rect's width to
/// show the value; a fill image, if any, fills by the value's share. The value is always clamped;
/// onValueChanged is raised with the new value whenever it changes, by the pointer or by code.
class Slider : public Selectable, public BeginDragHandler, public DragHandler, public EndDragHandler {
  TINTO_COMPONENT(Slider)
 public:
  float minValue = 0;
  float maxValue = 1;
  ObjectRef handleRect;
  Ref<Image> fillImage;  // optional
  Event<float> onValueChanged;

  void describe(FieldVisitor& v) override;
  float value() const { return value_; }
  /// Clamps, shows and, when it changed, raises onValueChanged.
  void setValue(float v);
  /// The value's share of the range, 0 at minValue, 1 at maxValue.
  float normalizedValue() const;

  void onCreate() override;
  void onPointerDown(const PointerEvent& e) override;
  void onBeginDrag(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onEndDrag(const PointerEvent& e) override;

 private:
  float clamped(float v) const;
  /// Where a screen point falls along the rect's width (0 at its left edge, 1 at its right).
  float shareAt(glm::vec2 screen) const;
  void show();
  float value_ = 0;
  float grab_ = 0;  // the handle's share minus the pointer's, from the press
};

/// A control action that loads a scene by build index (bind a button to its LoadScene).
class SceneSwitch : public Component {
  TINTO_COMPONENT(SceneSwitch)
 public:
  void LoadScene(int buildIndex);
};

/// Runs bound calls through the world's component registry; a missing target is skipped.
void runBoundCalls(const std::vector<BoundCall>& calls, World& world);

/// Registers the canvas, the graphics, the controls and the layout grid.
void registerUiComponents(ComponentRegistry& registry);

}  // namespace tinto
