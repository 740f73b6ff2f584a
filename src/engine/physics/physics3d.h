// 3D colliders, trigger contacts and the ray cast. There are no bodies and no dynamics in 3D: the
// scene moves the objects, and this module only tells who touches whom and what a ray meets.
//
// A collider is a box or a sphere in its object's local space under the world transform: a box
// turns with the object's rotation and stretches with its scale; a sphere's radius grows with the
// largest absolute scale. It sits on its object's layer (0..31), which ray masks select.
//
// Trigger contacts, found once per fixed step in the physics phase (after the fixed updates):
// - A contact is a pair of active, enabled colliders on different objects that overlap (touching
//   counts) where at least one is a trigger. No body is needed, and every layer meets every other.
// - A contact that begins calls onTriggerEnter(other) on every component of both objects; one that
//   ends calls onTriggerExit(other). Ends go out before begins, each list in the order of the two
//   colliders' slot ids, so the same play gives the same calls.
// - A collider that is disabled, whose object is deactivated or moves away, or that is destroyed
//   while its object lives, ends its contacts at the next step: exit reaches both objects, so
//   entries minus exits counts what is inside. When either object is destroyed the contact ends
//   with no call at all (there is no object left to name). Re-enabled while still overlapping, a
//   collider begins a new contact.
// - Contacts are held by handles. Callbacks may destroy objects, add or switch colliders: what
//   they change is seen at the next step.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/object.h"
#include "engine/graphics/camera.h"

namespace tinto {

class World;

// What boxes and spheres share: a centre in local space and the trigger switch.
class Collider : public Component {
 public:
  glm::vec3 center{0, 0, 0};
  bool isTrigger = false;

  void describe(FieldVisitor& v) override;
  void onEnable() override;
  void onDisable() override;
};

class BoxCollider final : public Collider {
  TINTO_COMPONENT(BoxCollider)
 public:
  glm::vec3 size{1, 1, 1};

  void describe(FieldVisitor& v) override;
};

class SphereCollider final : public Collider {
  TINTO_COMPONENT(SphereCollider)
 public:
  float radius = 0.5f;

  void describe(FieldVisitor& v) override;
};

/// True when the two colliders overlap or touch where they stand now (their switches aside).
bool collidersOverlap(const Collider& a, const Collider& b);

struct RaycastHit {
  glm::vec3 point{0};
  glm::vec3 normal{0};  // the surface's outward normal at the point
  float distance = 0;   // from the ray's origin, in world units
  Ref<Collider> collider;
  ObjectRef object;     // the collider's object (its transform is the hit transform)
};

/// Whether a ray cast meets trigger colliders. It does by default: the light aims at triggers.
enum class TriggerHits : std::uint8_t { Hit, Ignore };

class Physics3D {
 public:
  static constexpr std::int32_t kAllLayers = -1;
  static constexpr float kNoLimit = std::numeric_limits<float>::infinity();

  explicit Physics3D(World& world) : world_(world) {}

  /// One fixed step's trigger contacts: finds them, then calls the ends and begins.
  void step();
  /// The nearest active, enabled collider on a layer of `layerMask` (bit n: layer n) that the ray
  /// meets within `maxDistance`. The direction need not be unit length; a zero one meets nothing.
  /// A shape that holds the origin is not met (the ray leaves it, it does not enter it).
  std::optional<RaycastHit> raycast(const glm::vec3& origin, const glm::vec3& direction,
                                    float maxDistance = kNoLimit, std::int32_t layerMask = kAllLayers,
                                    TriggerHits triggers = TriggerHits::Hit) const;
  std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = kNoLimit,
                                    std::int32_t layerMask = kAllLayers,
                                    TriggerHits triggers = TriggerHits::Hit) const {
    return raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers);
  }
  /// The contacts that stood at the end of the last step.
  std::size_t contactCount() const { return contacts_.size(); }

 private:
  friend class Collider;
  struct Contact {
    ComponentHandle a, b;  // a's slot id before b's
    ObjectRef objectA, objectB;
  };
  void add(Collider& collider);
  void remove(Collider& collider);
  /// The colliders that take part now, in the order they were enabled.
  std::vector<Collider*> live() const;

  World& world_;
  std::vector<ComponentHandle> colliders_;  // enabled ones, by handle
  std::vector<Contact> contacts_;           // sorted by (a, b)
};

}  // namespace tinto
