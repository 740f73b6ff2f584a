#include "game/shadow/drag_trun_circle.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/graphics/camera.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"

namespace tinto {

namespace {

// The dial tells the hub only when someone listens.
template <class... Args>
void raiseHeard(Event<Args...>& event, std::type_identity_t<Args>... args) {
  if (!event.empty()) event.raise(args...);
}

// Play is open unless a controller says stop. Without a controller (the dial on its own, as in a
// test scene or before the mode's controller is made) nothing holds play shut.
bool playStopped(Engine& engine) {
  const GameControll* c = GameControll::Instance(engine).get();
  return c && c->stop;
}

}  // namespace

void DragTrunCircle::describe(FieldVisitor& v) {
  v.field("lightPoint", lightPoint);
  v.field("dragPoint", dragPoint);
  v.field("show", show);
  v.field("turnPoint", turnPoint);
  v.field("text", text);
  v.field("maxSpeed", maxSpeed);
  v.field("offset", offset);
  v.field("startV", startV);
  v.field("startVe", startVe);
  v.field("ev", ev);
  v.field("lastvect", lastvect);
  v.field("speedLast", speedLast);
}

void DragTrunCircle::onStart() {
  GlobalEvent::of(engine()).onReset.add<&DragTrunCircle::OnReset>(this);
  rectT = dragPoint;
  if (GameObject* light = lightPoint.get()) {
    startV = light->transform().position();
    startR = light->transform().rotation();
  }
  OnReset(0);
}

void DragTrunCircle::onDestroy() { GlobalEvent::of(engine()).onReset.remove<&DragTrunCircle::OnReset>(this); }

std::optional<glm::vec3> DragTrunCircle::pointerWorld(const PointerEvent& e) const {
  const GameObject* rect = rectT.get();
  if (!rect) return std::nullopt;
  // Overlay canvases live in screen pixels: the pointer is the line through (x, y) along +z.
  const Camera* cam = e.camera();
  const Ray ray = cam ? cam->screenPointToRay(e.position) : Ray{{e.position, 0}, {0, 0, 1}};
  const glm::vec3 normal = rect->transform().forward();
  const float facing = glm::dot(ray.direction, normal);
  if (std::abs(facing) < 1e-6f) return std::nullopt;
  const float t = glm::dot(rect->transform().position() - ray.origin, normal) / facing;
  if (cam && t < 0) return std::nullopt;
  return ray.at(t);
}

void DragTrunCircle::faceHandle() {
  GameObject* turn = turnPoint.get();
  const GameObject* handle = dragPoint.get();
  if (turn && handle) turn->transform().lookAt(handle->transform().position(), handle->transform().forward());
}

void DragTrunCircle::onBeginDrag(const PointerEvent& e) {
  const GameObject* handle = dragPoint.get();
  if (const auto p = pointerWorld(e); p && handle) offset = handle->transform().position() - *p;
  if (GameObject* light = lightPoint.get()) raiseHeard(GlobalEvent::of(engine()).onDragDown, *light);
}

void DragTrunCircle::onDrag(const PointerEvent& e) {
  if (Text* label = text.get()) label->text = "enter";
  if (playStopped(engine())) return;
  // A pointer off the rect's plane leaves the handle where it is; the step still runs (no turn).
  if (GameObject* rect = rectT.get())
    if (const auto p = pointerWorld(e)) rect->transform().setPosition(*p + offset);
  faceHandle();
  if (const GameObject* turn = turnPoint.get()) turnStep(turn->transform().localEulerAngles());
}

void DragTrunCircle::onEndDrag(const PointerEvent&) {
  Reset();
  if (GameObject* light = lightPoint.get()) raiseHeard(GlobalEvent::of(engine()).onDragUp, *light);
}

void DragTrunCircle::turnStep(glm::vec3 cur) {
  glm::vec3 d = ev - cur;
  if (d.x <= -250 || d.x >= 250 || d.y == -180 || d.y == 180) d = lastvect;
  const float s = std::clamp(std::abs(d.x), 0.0f, maxSpeed);
  const bool allLow = ev.y <= 95 && ev.z <= 95 && cur.y <= 95 && cur.z <= 95;
  const bool allHigh = ev.y >= 265 && ev.z >= 265 && cur.y >= 265 && cur.z >= 265;
  if ((d.x > 0 && allLow) || (d.x < 0 && allHigh)) {
    speedLast = -s;
    startVe -= s;
  } else if (d.x != 0) {
    speedLast = s;
    startVe += s;
  }  // no movement: the last step that moved is raised again
  GameObject* light = lightPoint.get();
  if (light) light->transform().setLocalEulerAngles({startVe, 90, -270});
  lastvect = d;
  ev = cur;
  raiseHeard(GlobalEvent::of(engine()).onDragValue, speedLast);
  if (light) raiseHeard(GlobalEvent::of(engine()).onDrag, *light);
}

void DragTrunCircle::Reset() {
  GameObject* handle = dragPoint.get();
  const GameObject* rest = show.get();
  if (!handle || !rest) return;
  const glm::vec3 p = rest->transform().position();
  handle->transform().setPosition({p.x, p.y, 0});
}

void DragTrunCircle::OnReset(int) {
  GameObject* light = lightPoint.get();
  if (light) {
    light->transform().setPosition(startV);
    light->transform().setRotation(startR);
  }
  faceHandle();
  if (light) startVe = light->transform().localEulerAngles().x;
  // The step reads local angles; the two agree when no parent of the turn point is turned.
  if (const GameObject* turn = turnPoint.get()) ev = turn->transform().eulerAngles();
  Reset();  // the turn point keeps facing where the handle was
}

}  // namespace tinto
