// Pointer routing for the UI. Each pointer event ray-casts the UI graphics front to back (canvases
// by sorting order, then later siblings first); a press goes to the pointer-down handler on the hit
// object or its nearest ancestor that has one; drags and the release go to the object that took
// the press; a click fires when the press and the release land on the same click handler; a
// selectable becomes the current selected object when pressed.
// Handlers are callbacks (see world.h): an object a handler destroys, even "at once", stays until
// the end of the frame, and whatever the routing keeps across a handler (the hit object, the press,
// drag and click targets) it holds by handle and looks up again when the handler returns.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "engine/core/handle.h"

namespace tinto {

class Camera;
class Graphic;
class World;

struct PointerEvent {
  glm::vec2 position{0};
  glm::vec2 delta{0};
  glm::vec2 pressPosition{0};
  ObjectRef hitObject;       // what the ray-cast hit for this event
  ObjectRef pointerPress;    // the object that took the press
  ComponentHandle pressCamera;  // the event camera of the pressed graphic's canvas (empty: overlay)
  bool dragging = false;
  /// The camera of the press, or nullptr for overlay canvases.
  Camera* camera() const;
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void onPointerDown(const PointerEvent& e) = 0;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void onPointerUp(const PointerEvent& e) = 0;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void onPointerClick(const PointerEvent& e) = 0;
};
class BeginDragHandler {
 public:
  virtual ~BeginDragHandler() = default;
  virtual void onBeginDrag(const PointerEvent& e) = 0;
};
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void onDrag(const PointerEvent& e) = 0;
};
class EndDragHandler {
 public:
  virtual ~EndDragHandler() = default;
  virtual void onEndDrag(const PointerEvent& e) = 0;
};

class EventSystem {
 public:
  explicit EventSystem(World& world) : world_(&world) {}

  /// The current selected object, or nullptr.
  GameObject* currentSelected() const { return selected_.get(); }
  void setSelected(GameObject* object) { selected_ = object; }
  /// UI graphics under a screen point, front first.
  std::vector<Graphic*> raycastAll(glm::vec2 screen) const;
  /// The front graphic under a screen point, or nullptr.
  Graphic* raycast(glm::vec2 screen) const;

  /// Pointer input in screen pixels (the primary pointer only).
  void pointerDown(glm::vec2 screen);
  void pointerMove(glm::vec2 screen);
  void pointerUp(glm::vec2 screen);
  bool pointerHeld() const { return held_; }
  /// Movement in pixels before a press becomes a drag (0: every move is a drag).
  float dragThreshold = 0;

 private:
  World* world_;
  ObjectRef selected_;
  bool held_ = false;
  PointerEvent press_;
  ObjectRef downTarget_, dragTarget_, clickTarget_;
};

}  // namespace tinto
