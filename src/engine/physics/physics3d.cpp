/*
 * Tests boxes and spheres for overlap, casts rays against them and tells game objects when trigger
 * contacts begin and end. Colliders list themselves by handle when enabled and drop out when
 * disabled; live() turns that list into usable pointers. Both raycast() and step() convert each
 * collider to a world-space Shape and run the geometry helpers on it. step() also compares this
 * step's sorted contacts with the ones kept in contacts_, stores the new list, and only then runs
 * callbacks, so changes made by game code meet finished bookkeeping.
 */
#include "engine/physics/physics3d.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/fields.h"
#include "engine/core/world.h"

namespace tinto {

void Collider::describe(FieldVisitor& v) {
  v.field("center", center);
  v.field("isTrigger", isTrigger);
}

// The shared fields are visited first, then the box's own.
void BoxCollider::describe(FieldVisitor& v) {
  Collider::describe(v);
  v.field("size", size);
}

void SphereCollider::describe(FieldVisitor& v) {
  Collider::describe(v);
  v.field("radius", radius);
}

// Without a Physics3D service the collider is simply not listed, so no step or ray considers it.
void Collider::onEnable() {
  if (Physics3D* physics = service<Physics3D>()) physics->add(*this);
}

void Collider::onDisable() {
  if (Physics3D* physics = service<Physics3D>()) physics->remove(*this);
}

namespace {

// A collider where it stands: a box (unit axes and half sides) or a sphere (radius).
struct Shape {
  bool box = false;
  glm::vec3 center{0};
  glm::mat3 axes{1};  // columns: the box's unit axes in the world
  glm::vec3 half{0};
  float radius = 0;
};

// Absolute sizes and scales keep the half sides and radius non-negative on mirrored objects. A box
// side of 2 under a scale of -3 gives a half side of 2 * 3 * 0.5 = 3.
Shape shapeOf(const Collider& collider) {
  const Transform& t = collider.gameObject().transform();
  const glm::vec3 scale = glm::abs(t.lossyScale());
  Shape s;
  s.center = t.transformPoint(collider.center);
  if (const auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
    s.box = true;
    s.axes = glm::mat3_cast(t.rotation());
    s.half = glm::abs(box->size) * scale * 0.5f;
  } else if (const auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
    s.radius = std::abs(sphere->radius) * std::max({scale.x, scale.y, scale.z});
  }
  return s;
}

// Touching counts as overlapping; the slack keeps exact contacts so after a rotation's rounding.
bool within(float distance, float reach) { return distance <= reach * (1 + 1e-6f) + 1e-7f; }

// The box's half width along an axis (any length: both sides of a comparison share it).
float reachAlong(const Shape& box, const glm::vec3& axis) {
  // Sums the projections of the three half sides, which is the furthest any corner lies from the
  // centre along the axis.
  float r = 0;
  for (int i = 0; i < 3; ++i) r += box.half[i] * std::abs(glm::dot(box.axes[i], axis));
  return r;
}

// Separating axes: the six face normals and the nine cross products of edge directions.
bool boxesOverlap(const Shape& a, const Shape& b) {
  // Two boxes are apart if, on some axis, their centres are further apart than both reaches
  // together. With half sides of 1 and centres 2 apart along a shared x axis, 2 against 1 + 1
  // counts as touching.
  const glm::vec3 between = b.center - a.center;
  const auto separates = [&](const glm::vec3& axis) {
    return !within(std::abs(glm::dot(between, axis)), reachAlong(a, axis) + reachAlong(b, axis));
  };
  for (int i = 0; i < 3; ++i)
    if (separates(a.axes[i]) || separates(b.axes[i])) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const glm::vec3 axis = glm::cross(a.axes[i], b.axes[j]);
      if (glm::dot(axis, axis) > 1e-10f && separates(axis)) return false;  // parallel edges: faces did it
    }
  return true;
}

// Works per box axis, adding only what sticks out past the half side; a centre inside the box adds
// nothing and gives distance 0. For half sides of 1 and an offset of (4, 5, 0), the excess is 3
// and 4, so the distance is 5.
bool sphereBoxOverlap(const Shape& sphere, const Shape& box) {
  const glm::vec3 d = sphere.center - box.center;
  float outside = 0;  // squared distance from the sphere's centre to the box
  for (int i = 0; i < 3; ++i) {
    const float along = glm::dot(d, box.axes[i]);
    const float beyond = std::abs(along) - box.half[i];
    if (beyond > 0) outside += beyond * beyond;
  }
  return within(std::sqrt(outside), sphere.radius);
}

bool shapesOverlap(const Shape& a, const Shape& b) {
  if (a.box && b.box) return boxesOverlap(a, b);
  if (a.box) return sphereBoxOverlap(b, a);
  if (b.box) return sphereBoxOverlap(a, b);
  return within(glm::length(b.center - a.center), a.radius + b.radius);
}

struct Entry {
  float distance;
  glm::vec3 normal;
};

// Slabs in the box's frame; the entry face's normal faces the ray.
std::optional<Entry> rayBox(const Shape& box, const glm::vec3& origin, const glm::vec3& dir) {
  const glm::vec3 o = origin - box.center;
  float enter = -std::numeric_limits<float>::infinity();
  float exit = std::numeric_limits<float>::infinity();
  glm::vec3 normal{0};
  for (int i = 0; i < 3; ++i) {
    const float p = glm::dot(o, box.axes[i]);
    const float d = glm::dot(dir, box.axes[i]);
    // A ray parallel to this pair of faces cannot cross them, so it misses if it starts outside
    // them; otherwise the slab sets no limit. This also avoids dividing by almost zero.
    if (std::abs(d) < 1e-12f) {
      if (std::abs(p) > box.half[i]) return std::nullopt;
      continue;
    }
    // The ray is inside the box from the latest slab entry to the earliest slab exit. With half
    // side 1, p = -3 and d = 1, this slab gives 2 to 4 and the normal points back along the axis.
    const float t1 = (-box.half[i] - p) / d, t2 = (box.half[i] - p) / d;
    if (std::min(t1, t2) > enter) {
      enter = std::min(t1, t2);
      normal = d > 0 ? -box.axes[i] : box.axes[i];
    }
    exit = std::min(exit, std::max(t1, t2));
    if (enter > exit) return std::nullopt;
  }
  if (enter < 0) return std::nullopt;  // behind the origin, or the origin is inside
  return Entry{enter, normal};
}

// Solves t*t + 2*b*t + c = 0 for the nearer root, which needs a unit dir. An origin exactly on the
// surface (c = 0) gives distance 0.
std::optional<Entry> raySphere(const Shape& sphere, const glm::vec3& origin, const glm::vec3& dir) {
  const glm::vec3 m = origin - sphere.center;
  const float b = glm::dot(m, dir);
  const float c = glm::dot(m, m) - sphere.radius * sphere.radius;
  if (c < 0 || (c > 0 && b > 0)) return std::nullopt;  // inside, or outside and heading away
  const float disc = b * b - c;
  if (disc < 0) return std::nullopt;
  const float t = std::max(0.0f, -b - std::sqrt(disc));
  const glm::vec3 out = origin + dir * t - sphere.center;
  const float len = glm::length(out);
  // A sphere of radius 0 has no outward direction at the hit, so the normal falls back to facing
  // the ray.
  return Entry{t, len > 0 ? out / len : -dir};
}

bool onLayers(int layer, std::int32_t mask) {
  // The range check comes first because shifting a 32-bit value by 32 or more is undefined. A mask
  // of 5 selects layers 0 and 2.
  return layer >= 0 && layer < 32 && ((static_cast<std::uint32_t>(mask) >> layer) & 1u) != 0;
}

// Orders by index, then generation. The tuple holds references to the id, so it must not outlive
// it.
auto key(const SlotId& id) { return std::tie(id.index, id.generation); }

}  // namespace

bool collidersOverlap(const Collider& a, const Collider& b) { return shapesOverlap(shapeOf(a), shapeOf(b)); }

void Physics3D::add(Collider& collider) {
  const ComponentHandle h(&collider);
  // A second listing would pair the collider with others twice and duplicate its contacts.
  if (std::find(colliders_.begin(), colliders_.end(), h) == colliders_.end()) colliders_.push_back(h);
}

void Physics3D::remove(Collider& collider) { std::erase(colliders_, ComponentHandle(&collider)); }

// The static_cast holds because add() is what fills the list, and it takes a Collider.
std::vector<Collider*> Physics3D::live() const {
  std::vector<Collider*> out;
  for (const ComponentHandle& h : colliders_)
    if (auto* c = static_cast<Collider*>(h.get()); c && c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

std::optional<RaycastHit> Physics3D::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                             std::int32_t layerMask, TriggerHits triggers) const {
  const float length = glm::length(direction);
  // Written as a negation so that a NaN length is refused too.
  if (!(length > 0)) return std::nullopt;
  const glm::vec3 dir = direction / length;
  std::optional<RaycastHit> best;
  for (Collider* c : live()) {
    if (!onLayers(c->gameObject().layer(), layerMask)) continue;
    if (c->isTrigger && triggers == TriggerHits::Ignore) continue;
    const Shape s = shapeOf(*c);
    const auto entry = s.box ? rayBox(s, origin, dir) : raySphere(s, origin, dir);
    // A hit at exactly maxDistance counts. On equal distances the collider enabled first stays the
    // best.
    if (!entry || entry->distance > maxDistance || (best && entry->distance >= best->distance)) continue;
    best = RaycastHit{origin + dir * entry->distance, entry->normal, entry->distance, c, &c->gameObject()};
  }
  return best;
}

void Physics3D::step() {
  std::erase_if(colliders_, [](const ComponentHandle& h) { return !h; });
  const std::vector<Collider*> all = live();
  std::vector<Shape> shapes;
  shapes.reserve(all.size());
  // shapes[i] belongs to all[i]; computing them once spares the pair loop below from repeating it.
  for (Collider* c : all) shapes.push_back(shapeOf(*c));

  std::vector<Contact> now;
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      Collider* a = all[i];
      Collider* b = all[j];
      if (&a->gameObject() == &b->gameObject() || !(a->isTrigger || b->isTrigger)) continue;
      if (!shapesOverlap(shapes[i], shapes[j])) continue;
      // One fixed order within the pair lets the same contact compare equal in the next step,
      // whatever order the colliders were enabled in.
      if (key(b->id()) < key(a->id())) std::swap(a, b);
      now.push_back({a, b, &a->gameObject(), &b->gameObject()});
    }
  const auto before = [](const Contact& x, const Contact& y) {
    return std::tuple_cat(key(x.a.id()), key(x.b.id())) < std::tuple_cat(key(y.a.id()), key(y.b.id()));
  };
  std::sort(now.begin(), now.end(), before);
  std::vector<Contact> ended, begun;
  // set_difference needs both lists sorted by the same ordering; contacts_ qualifies because it is
  // the previous step's sorted list.
  std::set_difference(contacts_.begin(), contacts_.end(), now.begin(), now.end(), std::back_inserter(ended), before);
  std::set_difference(now.begin(), now.end(), contacts_.begin(), contacts_.end(), std::back_inserter(begun), before);
  contacts_ = std::move(now);

  // Game code from here on: everything is looked up again through its handle at each call.
  const World::CallbackScope busy(world_);
  const auto tell = [](const ObjectRef& self, const ObjectRef& other, bool enter) {
    GameObject* o = self.get();
    if (!o) return;
    std::vector<ComponentHandle> parts;  // a callback may add components
    for (const auto& c : o->components()) parts.emplace_back(c.get());
    for (const ComponentHandle& h : parts) {
      Component* c = h.get();
      GameObject* them = other.get();
      if (!c || !them) continue;
      if (enter) c->onTriggerEnter(*them);
      else c->onTriggerExit(*them);
    }
  };
  for (const auto* list : {&ended, &begun})
    for (const Contact& contact : *list) {
      // An earlier callback in this same loop may have destroyed an object, so this is tested per
      // contact, just before telling.
      if (!contact.objectA || !contact.objectB) continue;  // one is destroyed: nobody is told
      tell(contact.objectA, contact.objectB, list == &begun);
      tell(contact.objectB, contact.objectA, list == &begun);
    }
}

}  // namespace tinto
