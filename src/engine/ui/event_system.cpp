/*
 * Routes one pointer's press, moves and release to handlers on UI objects. A ray-cast gathers the
 * graphics under the point in drawing order and reads them backwards, so the front one comes
 * first. pointerDown picks the down, click and drag targets from that hit and keeps them as
 * handles; pointerMove and pointerUp then work with those targets rather than picking new ones.
 * All three share press_, whose position is also the base for the next delta, and run inside a
 * World::CallbackScope while handlers are called.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/graphics/camera.h"
#include "engine/ui/ui.h"

namespace tinto {

Camera* PointerEvent::camera() const { return dynamic_cast<Camera*>(pressCamera.get()); }

namespace {

struct Hit {
  int order;
  std::size_t sequence;
  Graphic* graphic;
};

// The walk starts at the object itself, so a mask also limits its own graphic. A disabled mask, or
// one without a Graphic beside it, limits nothing.
bool insideMasks(const GameObject& o, glm::vec2 p) {
  for (const GameObject* a = &o; a; a = a->transform().parent()) {
    auto* mask = a->getComponent<Mask>();
    if (!mask || !mask->isActiveAndEnabled()) continue;
    auto* g = a->getComponent<Graphic>();
    if (g && !g->containsScreenPoint(p)) return false;
  }
  return true;
}

// Visits parents before children and children in sibling order, which is drawing order. The
// outermost active canvas gives its sortingOrder to the whole tree below; a nested canvas does not
// replace it.
void collect(GameObject& o, const Canvas* canvas, glm::vec2 p, std::vector<Hit>& hits) {
  if (!o.activeInHierarchy()) return;
  if (auto* c = o.getComponent<Canvas>(); c && c->isActiveAndEnabled() && !canvas) canvas = c;
  if (canvas)
    for (auto& comp : o.components()) {
      auto* g = dynamic_cast<Graphic*>(comp.get());
      if (g && g->isActiveAndEnabled() && g->raycastTarget && g->containsScreenPoint(p) && insideMasks(o, p))
        hits.push_back({canvas->sortingOrder, hits.size(), g});
    }
  for (GameObject* child : o.transform().children()) collect(*child, canvas, p, hits);
}

template <class H>
GameObject* handlerObject(GameObject* from) {
  for (GameObject* o = from; o; o = o->transform().parent())
    for (auto& c : o->components())
      if (c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return o;
  return nullptr;
}

template <class H>
H* handlerOn(GameObject* o) {
  if (!o) return nullptr;
  for (auto& c : o->components())
    if (auto* h = dynamic_cast<H*>(c.get()); h && c->isActiveAndEnabled()) return h;
  return nullptr;
}

}  // namespace

std::vector<Graphic*> EventSystem::raycastAll(glm::vec2 screen) const {
  std::vector<Hit> hits;
  for (GameObject* root : world_->roots()) collect(*root, nullptr, screen, hits);
  // Equal orders must keep their traversal order, because the reversed copy below relies on it: A
  // and B at order 0 and C at order 1 come out as C, B, A.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.order < b.order; });
  std::vector<Graphic*> out;
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) out.push_back(it->graphic);
  return out;
}

Graphic* EventSystem::raycast(glm::vec2 screen) const {
  auto all = raycastAll(screen);
  return all.empty() ? nullptr : all.front();
}

void EventSystem::pointerDown(glm::vec2 screen) {
  const World::CallbackScope busy(*world_);
  if (held_) pointerUp(press_.position);  // a lost release: finish the old press first
  held_ = true;
  Graphic* hit = raycast(screen);
  GameObject* hitObject = hit ? &hit->gameObject() : nullptr;
  press_ = PointerEvent{};
  press_.position = press_.pressPosition = screen;
  press_.hitObject = hitObject;
  if (hit)
    if (Canvas* canvas = rootCanvasOf(*hitObject)) press_.pressCamera = canvas->eventCamera();
  // Deselect before the handlers run, since the down handler of a Selectable selects it again.
  if (handlerObject<Selectable>(hitObject) != currentSelected()) setSelected(nullptr);
  GameObject* down = handlerObject<PointerDownHandler>(hitObject);
  GameObject* click = handlerObject<PointerClickHandler>(hitObject);
  // An object with only a click handler still counts as the one that took the press, which the
  // click test in pointerUp needs.
  downTarget_ = down ? down : click;
  clickTarget_ = click;
  dragTarget_ = handlerObject<DragHandler>(hitObject);
  press_.pointerPress = downTarget_;
  if (auto* h = handlerOn<PointerDownHandler>(down)) h->onPointerDown(press_);
}

void EventSystem::pointerMove(glm::vec2 screen) {
  const World::CallbackScope busy(*world_);
  const glm::vec2 delta = screen - press_.position;
  if (!held_) {
    press_.position = screen;
    return;
  }
  press_.delta = delta;
  press_.position = screen;
  press_.hitObject = nullptr;
  if (Graphic* g = raycast(screen)) press_.hitObject = &g->gameObject();
  if (delta == glm::vec2(0) || !dragTarget_) return;
  if (!press_.dragging) {
    // Measured from the press point, not the last move: with a threshold of 10, moves to 6 and
    // then 12 pixels away start the drag on the second, whose delta is only 6.
    if (glm::distance(screen, press_.pressPosition) < dragThreshold) return;
    press_.dragging = true;
    if (auto* h = handlerOn<BeginDragHandler>(dragTarget_.get())) h->onBeginDrag(press_);
  }
  if (auto* h = handlerOn<DragHandler>(dragTarget_.get())) h->onDrag(press_);
}

void EventSystem::pointerUp(glm::vec2 screen) {
  if (!held_) return;
  const World::CallbackScope busy(*world_);
  held_ = false;
  press_.delta = screen - press_.position;
  press_.position = screen;
  Graphic* hit = raycast(screen);
  press_.hitObject = hit ? &hit->gameObject() : nullptr;
  // Handlers get a copy, so the event stays the same for all of them. The order is up, click, end
  // of drag.
  PointerEvent e = press_;
  if (auto* h = handlerOn<PointerUpHandler>(downTarget_.get())) h->onPointerUp(e);
  GameObject* clickNow = handlerObject<PointerClickHandler>(e.hitObject.get());
  // A drag does not cancel the click; only the targets have to match.
  if (clickNow && downTarget_.get() == clickNow && clickTarget_.get() == clickNow)
    if (auto* h = handlerOn<PointerClickHandler>(clickNow)) h->onPointerClick(e);
  if (e.dragging)
    if (auto* h = handlerOn<EndDragHandler>(dragTarget_.get())) h->onEndDrag(e);
  downTarget_ = dragTarget_ = clickTarget_ = ObjectRef();
  press_.dragging = false;
}

}  // namespace tinto
