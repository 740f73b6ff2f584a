/*
 * Fits canvases to the screen, maps rects to screen pixels, and runs the grid and the controls.
 * Canvas::fitTo sets the scale and the transform that the corner projection builds on; hit tests
 * and the slider's pointer maths both go through those corners, so a canvas has to be fitted
 * before they mean anything. Pointer events reach the controls from the event system: a button
 * ends in code listeners and then bound calls, while a slider turns the pointer's place into a
 * value, shows it and raises its event.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/screen_layout.h"

namespace tinto {

void Canvas::describe(FieldVisitor& v) {
  v.field("renderMode", renderMode);
  v.field("referenceResolution", referenceResolution);
  v.field("keepVisible", keepVisible);
  v.field("keepVisiblePortrait", keepVisiblePortrait);
  v.field("worldCamera", worldCamera);
  v.field("planeDistance", planeDistance);
  v.field("sortingOrder", sortingOrder);
}

// Camera mode without a camera of its own falls back to the main one. If that is null too, fitTo
// and worldToScreen treat the canvas as an overlay.
tinto::Camera* Canvas::eventCamera() const {
  if (renderMode != Mode::Camera) return nullptr;
  if (worldCamera) return worldCamera.get();
  return tinto::Camera::main(world());
}

void Canvas::fitTo(glm::vec2 screen) {
  // An empty screen or reference would divide by zero; the last fit stays in force.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return;
  scale_ = std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
  const glm::vec2 keep = screen.y > screen.x && keepVisiblePortrait.x > 0 ? keepVisiblePortrait : keepVisible;
  if (keep.x > 0 && keep.y > 0) {
    const float cover = std::max(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
    // Grows from the contained scale, but never past covering the screen. With a 1920x1080
    // reference, a 1200x900 screen and a 1600x1080 part to keep, containing gives 0.625, covering
    // 0.833 and the kept part 0.75, so the scale is 0.75 and the visible area 1600x1200.
    scale_ = std::max(scale_, std::min(cover, std::min(screen.x / keep.x, screen.y / keep.y)));
  }
  visible_ = screen / scale_;
  Transform& t = transform();
  t.setHasRect(true);
  t.setSize(referenceResolution);
  t.setPivot({0.5f, 0.5f});
  if (tinto::Camera* cam = eventCamera()) {
    const Transform& ct = cam->transform();
    t.setPosition(ct.position() + ct.forward() * planeDistance);
    t.setRotation(ct.rotation());
    // unitsPerPixel turns the pixel scale into world units at the plane's distance, so one canvas
    // unit still spans scale_ pixels on screen.
    const float s = scale_ * cam->unitsPerPixel(planeDistance);
    t.setLocalScale({s, s, s});
  } else {
    t.setPosition({screen.x * 0.5f, screen.y * 0.5f, 0});
    t.setRotation(glm::quat(1, 0, 0, 0));
    t.setLocalScale({scale_, scale_, scale_});
  }
}

glm::vec2 Canvas::worldToScreen(const glm::vec3& world) const {
  if (tinto::Camera* cam = eventCamera()) return glm::vec2(cam->worldToScreenPoint(world));
  // An overlay canvas is placed in pixels by fitTo, so world x and y already are screen
  // coordinates.
  return {world.x, world.y};
}

Canvas* rootCanvasOf(const GameObject& object) {
  Canvas* found = nullptr;
  // Keeps climbing after a match, so the outermost enabled canvas wins.
  for (const GameObject* o = &object; o; o = o->transform().parent())
    if (auto* c = o->getComponent<Canvas>(); c && c->enabled()) found = c;
  return found;
}

void Graphic::describe(FieldVisitor& v) {
  v.field("color", color);
  v.field("raycastTarget", raycastTarget);
}

std::array<glm::vec2, 4> Graphic::screenCorners() const { return screenCornersOf(gameObject()); }

std::array<glm::vec2, 4> screenCornersOf(const GameObject& object) {
  const Transform& t = object.transform();
  const glm::vec2 lo = t.rectMin(), hi = t.rectMax();
  const glm::mat4 m = t.localToWorld();
  const Canvas* canvas = rootCanvasOf(object);
  auto project = [&](float x, float y) {
    const glm::vec3 w(m * glm::vec4(x, y, 0, 1));
    return canvas ? canvas->worldToScreen(w) : glm::vec2(w);
  };
  // The order goes round the rect: containsScreenPoint walks it edge by edge, and Slider::shareAt
  // takes corners 0 and 3 as the bottom edge.
  return {project(lo.x, lo.y), project(lo.x, hi.y), project(hi.x, hi.y), project(hi.x, lo.y)};
}

std::array<float, 4> Graphic::screenRect() const {
  const auto c = screenCorners();
  std::array<float, 4> r{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const glm::vec2& p : c) {
    r[0] = std::min(r[0], p.x);
    r[1] = std::min(r[1], p.y);
    r[2] = std::max(r[2], p.x);
    r[3] = std::max(r[3], p.y);
  }
  return r;
}

// A point is inside when it lies on the same side of all four edges. Either side will do, because
// a mirrored rect reverses the winding; points on an edge count as inside.
bool Graphic::containsScreenPoint(glm::vec2 p) const {
  const auto c = screenCorners();
  auto cross = [](glm::vec2 a, glm::vec2 b, glm::vec2 q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
  const float area = cross(c[0], c[1], c[2]) + cross(c[0], c[2], c[3]);
  // With all corners on one spot every cross product is 0, and the test below would accept any
  // point.
  if (std::abs(area) < 1e-6f) return false;  // scaled to nothing
  bool allNonNeg = true, allNonPos = true;
  for (int i = 0; i < 4; ++i) {
    const float s = cross(c[static_cast<std::size_t>(i)], c[static_cast<std::size_t>((i + 1) % 4)], p);
    allNonNeg = allNonNeg && s >= 0;
    allNonPos = allNonPos && s <= 0;
  }
  return allNonNeg || allNonPos;
}

void RawImage::describe(FieldVisitor& v) {
  Graphic::describe(v);
  v.field("texture", texture);
  v.field("uvRect", uvRect);
}

void RawImage::setNativeSize() {
  if (texture) transform().setSize({static_cast<float>(texture->width()), static_cast<float>(texture->height())});
}

void Image::describe(FieldVisitor& v) {
  Graphic::describe(v);
  v.field("sprite", sprite);
  v.field("imageType", type);
  v.field("fillMethod", fillMethod);
  v.field("fillOrigin", fillOrigin);
  v.field("fillAmount", fillAmount);
  v.field("fillClockwise", fillClockwise);
}

void Image::setNativeSize() {
  if (sprite) transform().setSize({static_cast<float>(sprite->width()), static_cast<float>(sprite->height())});
}

void Text::describe(FieldVisitor& v) {
  Graphic::describe(v);
  v.field("text", text);
  v.field("fontSize", fontSize);
  v.field("alignment", alignment);
}

void Mask::describe(FieldVisitor& v) { v.field("showMaskGraphic", showMaskGraphic); }

void Shadow::describe(FieldVisitor& v) {
  v.field("effectColor", effectColor);
  v.field("effectDistance", effectDistance);
  v.field("useGraphicAlpha", useGraphicAlpha);
}

void GridLayout::describe(FieldVisitor& v) {
  v.field("cellSize", cellSize);
  v.field("spacing", spacing);
  v.field("columns", columns);
}

void GridLayout::layout() {
  std::vector<GameObject*> items;
  for (GameObject* c : transform().children())
    if (c->activeSelf()) items.push_back(c);
  if (items.empty()) return;
  const Transform& t = transform();
  const float stepX = cellSize.x + spacing.x, stepY = cellSize.y + spacing.y;
  // The last column needs no gap after it, hence the extra spacing: width 320, cells of 100 and
  // gaps of 10 give 330 / 110 = 3 columns. At least one column is used however narrow the rect.
  int cols = columns > 0 ? columns
                         : std::max(1, static_cast<int>(std::floor((t.size().x + spacing.x) / std::max(stepX, 1e-3f))));
  const int n = static_cast<int>(items.size());
  // Fewer items than columns would otherwise leave a single row off centre. A short last row still
  // starts at the left.
  cols = std::min(cols, n);
  // Rounds up: 7 items in 3 columns take 3 rows.
  const int rows = (n + cols - 1) / cols;
  const float totalW = static_cast<float>(cols) * stepX - spacing.x;
  const float totalH = static_cast<float>(rows) * stepY - spacing.y;
  const glm::vec2 centre = (t.rectMin() + t.rectMax()) * 0.5f;
  for (int i = 0; i < n; ++i) {
    Transform& ct = items[static_cast<std::size_t>(i)]->transform();
    // x and y are the cell's centre. Three columns of 100 with gaps of 10 span 320, so around a
    // centre of 0 they fall at -110, 0 and 110. Rows go downwards as i grows, so y is subtracted.
    const float x = centre.x - totalW * 0.5f + static_cast<float>(i % cols) * stepX + cellSize.x * 0.5f;
    const float y = centre.y + totalH * 0.5f - static_cast<float>(i / cols) * stepY - cellSize.y * 0.5f;
    ct.setHasRect(true);
    ct.setSize(cellSize);
    // The position set is that of the pivot, so it moves off the cell's centre: pivot (0, 1) in a
    // 100x100 cell shifts it by (-50, 50).
    const glm::vec2 off = (ct.pivot() - glm::vec2(0.5f)) * cellSize;
    ct.setLocalPosition({x + off.x, y + off.y, ct.localPosition().z});
  }
}

void Selectable::describe(FieldVisitor& v) { v.field("interactable", interactable); }

void Selectable::onPointerDown(const PointerEvent&) {
  if (!interactable) return;
  pressed_ = true;
  if (auto* events = service<EventSystem>()) events->setSelected(&gameObject());
}

// Clears the state even when interactable was turned off during the press, so the control does not
// stay pressed.
void Selectable::onPointerUp(const PointerEvent&) { pressed_ = false; }

void Button::describe(FieldVisitor& v) {
  Selectable::describe(v);
  v.field("onClick", onClickCalls);
}

void Button::onPointerClick(const PointerEvent&) {
  if (!interactable || !isActiveAndEnabled()) return;
  if (auto* audio = service<Audio>()) audio->playButtonSound();
  press();
}

// Checks neither interactable nor the active state and plays no sound; those belong to
// onPointerClick.
void Button::press() {
  const World::CallbackScope busy(world());  // a listener that destroys the button waits for the flush
  onClick.raise();
  runBoundCalls(onClickCalls, world());
}

void Slider::describe(FieldVisitor& v) {
  Selectable::describe(v);
  v.field("minValue", minValue);
  v.field("maxValue", maxValue);
  v.field("value", value_);
  v.field("handleRect", handleRect);
  v.field("fillImage", fillImage);
}

// std::clamp needs its bounds in order, and minValue may be the larger one. Such a slider runs
// backwards: from 10 to 0, the value 7.5 has the share 0.25.
float Slider::clamped(float v) const {
  return std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
}

float Slider::normalizedValue() const {
  // An empty range would divide by zero, so it shows as share 0.
  return maxValue == minValue ? 0.0f : std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setValue(float v) {
  v = clamped(v);
  // An unchanged value raises nothing, so a listener that sets the same value again does not loop.
  if (v == value_) return;
  value_ = v;
  // Shown before the event is raised, so listeners find the handle and fill already up to date.
  show();
  const World::CallbackScope busy(world());  // a listener that destroys the slider waits for the flush
  onValueChanged.raise(value_);
}

// describe hands out value_ directly, past setValue, so the range is enforced here; no event is
// raised for it.
void Slider::onCreate() {
  value_ = clamped(value_);
  show();
}

void Slider::show() {
  const float share = normalizedValue();
  const Transform& t = transform();
  if (GameObject* handle = handleRect.get()) {
    // Along the rect's width only: the handle keeps its height and depth in the slider's space.
    Transform& ht = handle->transform();
    // Goes through world space because the handle may sit under another parent than the slider
    // itself. On a rect from -200 to 200, share 0.25 puts it at x = -100.
    glm::vec3 local = t.inverseTransformPoint(ht.position());
    local.x = t.rectMin().x + share * (t.rectMax().x - t.rectMin().x);
    ht.setPosition(glm::vec3(t.localToWorld() * glm::vec4(local, 1)));
  }
  if (Image* fill = fillImage.get()) fill->fillAmount = share;
}

// Projects the point onto the bottom edge, so a rotated slider works too. With that edge from
// (100, 50) to (500, 50), the point (200, 90) gives 40000 / 160000 = 0.25. Points past the ends
// give less than 0 or more than 1; setValue clamps the result.
float Slider::shareAt(glm::vec2 screen) const {
  const auto c = screenCornersOf(gameObject());
  const glm::vec2 across = c[3] - c[0];
  const float length = glm::dot(across, across);
  return length > 0 ? glm::dot(screen - c[0], across) / length : 0.0f;
}

void Slider::onPointerDown(const PointerEvent& e) {
  if (!interactable || !isActiveAndEnabled()) return;
  Selectable::onPointerDown(e);
  const GameObject* handle = handleRect.get();
  const GameObject* hit = e.hitObject.get();
  const bool onHandle = handle && hit && (hit == handle || hit->transform().isChildOf(handle));
  // Remembers the grip so that the handle does not jump: with the handle at 0.5 and the pointer at
  // 0.52, grab_ is -0.02, and dragging to 0.72 gives 0.70. A press on the track moves the value
  // there and needs no offset.
  grab_ = onHandle ? normalizedValue() - shareAt(e.position) : 0.0f;
  if (!onHandle) setValue(minValue + shareAt(e.position) * (maxValue - minValue));
}

// Nothing to do: the press has already set grab_.
void Slider::onBeginDrag(const PointerEvent&) {}

void Slider::onDrag(const PointerEvent& e) {
  if (!interactable || !isActiveAndEnabled()) return;
  // Worked out from the pointer's position rather than summed from deltas, so dragging past an end
  // and back keeps the same grip.
  setValue(minValue + (shareAt(e.position) + grab_) * (maxValue - minValue));
}

void Slider::onEndDrag(const PointerEvent&) {}

void SceneSwitch::LoadScene(int buildIndex) {
  if (Host* host = service<Host>()) host->loadScene(buildIndex);
}

void runBoundCalls(const std::vector<BoundCall>& calls, World& world) {
  for (const BoundCall& call : calls) {
    // Looked up afresh for each call, since an earlier call may have destroyed the target.
    GameObject* target = call.target.get();
    if (!target) continue;
    Component* found = nullptr;
    for (auto& c : target->components())
      if (c->typeName() == call.component) {
        found = c.get();
        break;
      }
    // A missing component, a missing registry and a failed invoke all end in the same log line,
    // and the remaining calls still run.
    if (!found || !world.registry() || !world.registry()->invoke(*found, call.method, call.arg))
      if (Log* log = world.services().find<Log>())
        log->error("bound call " + call.component + "." + call.method + " on " + target->path() + " cannot run");
  }
}

void registerUiComponents(ComponentRegistry& registry) {
  registry.add<Canvas>();
  registry.add<ScreenLayout>();
  registry.add<RawImage>();
  registry.add<Image>();
  registry.add<Text>();
  registry.add<Mask>();
  registry.add<Shadow>();
  registry.add<GridLayout>();
  registry.add<Selectable>();
  registry.add<Button>();
  registry.add<Slider>();
  registry.add<SceneSwitch>();
  // Makes the method reachable by name, which is how runBoundCalls finds it from a button's
  // onClickCalls.
  registry.method<SceneSwitch>("LoadScene", &SceneSwitch::LoadScene);
}

}  // namespace tinto
