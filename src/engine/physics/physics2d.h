// 2D physics: bodies and colliders on the scene's objects, simulated by Box2D in the frame's
// physics phase (after each fixed step's fixed updates), on the desktop and in the web page alike.
// The scene's transforms and the bodies are kept in step every fixed step; trigger contacts that
// begin or end reach the components of both objects (onTriggerEnter2D / onTriggerExit2D) after the
// step.
//
// The rules:
// - One body per object: an object with a Rigidbody2D gets a body of its type, an object with
//   colliders and no (enabled) Rigidbody2D a static one. Its enabled colliders are the body's
//   fixtures, placed and sized in the object's plane times its world scale; a trigger is a sensor.
//   A collider on a child belongs to the child's own body.
// - Bodies are made, rebuilt and destroyed only between steps, at the start of a fixed step: the
//   components say when they are enabled, and the step looks at what each object has then (an
//   inactive or destroyed object loses its body; changed colliders or scale rebuild the fixtures).
// - Before a step, an object the scene moved since the last step (a script, a drag) moves its body
//   there: a kinematic body travels there during the step, pushing what is in the way; any other
//   body is put there at once. After the step, the dynamic and kinematic bodies the simulation
//   moved write their world x, y (z is kept) and z rotation to the scene, and their velocity.
// - `simulated` off disables the body: it neither moves nor touches anything until it is back on.
// - Trigger contacts are counted per pair of objects (several fixtures touching count once) and
//   delivered after the step through handles, so callbacks may destroy, deactivate or move
//   anything; what they change reaches the simulation at the next step. A contact that ends
//   because an object was destroyed is not delivered (there is no object to name).
// - Same input, same result: a fixed time step, fixed iteration counts, bodies in creation order,
//   no sleeping.
// - Box2D computes in float and stops the process on values it cannot work with, so it is only
//   handed values within the ranges below (kPhysicsLimits). Scene data outside them is refused when
//   it is read; what an object's world placement makes of good fields is looked at again whenever
//   its body is built: an object it does not fit keeps no body (it stays, without physics, and the
//   log says why, once) until it fits again. A collider thinner than the least size is left out.
//   A velocity a script sets beyond the range is logged and not taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/object.h"

namespace tinto {

class ComponentRegistry;

/// What the simulation accepts, in world units (and seconds).
struct PhysicsLimits {
  float minSize = 1e-3f;        // a collider's sides and radius: thinner, it is left out
  float maxSize = 1e4f;
  float maxPlace = 1e5f;        // |x|, |y| of a body's origin and of a collider's centre from it
  float maxSpeed = 1e4f;        // |x|, |y| of a velocity
  float maxGravityScale = 1e3f;
  float maxMass = 1e6f;
  float maxGravity = 1e4f;      // |x|, |y| of the world's gravity
  // A collider of a dynamic body lies at most this many times its radius of gyration from the
  // body's origin: farther out, its own inertia is lost to rounding beside the distance's.
  float maxReach = 100;
};
inline constexpr PhysicsLimits kPhysicsLimits;

/// What keeps an object from a body: the component (nullptr for the object's own placement), the
/// field and what is wrong with its value ("[1e+30, 1] at world scale ... is outside ...").
struct BodyFault {
  const Component* component = nullptr;
  std::string field;
  std::string what;
  explicit operator bool() const { return !what.empty(); }
};
/// The fault of the body the object would get as it stands, every physics component counted,
/// enabled or not (the scene reader asks this of each object it builds).
BodyFault bodyFault(const GameObject& object);

enum class BodyType : std::uint8_t { Dynamic, Kinematic, Static };

// A body: moved by the simulation (dynamic), by the scene (kinematic), or not at all (static).
class Rigidbody2D : public Component {
  TINTO_COMPONENT(Rigidbody2D)
 public:
  BodyType bodyType = BodyType::Dynamic;
  float gravityScale = 1;
  float mass = 1;
  bool simulated = true;  // the simulation switch: off, the body neither moves nor touches
  bool freezeRotation = false;
  glm::vec2 velocity{0, 0};  // written after each step; a script that sets it sets the body's

  void describe(FieldVisitor& v) override;
  void onEnable() override;
};

// A box collider in the object's local plane: `offset` its centre, `size` its sides.
class BoxCollider2D : public Component {
  TINTO_COMPONENT(BoxCollider2D)
 public:
  glm::vec2 offset{0, 0};
  glm::vec2 size{1, 1};
  bool isTrigger = false;

  void describe(FieldVisitor& v) override;
  void onEnable() override;
};

// A circle collider in the object's local plane.
class CircleCollider2D : public Component {
  TINTO_COMPONENT(CircleCollider2D)
 public:
  glm::vec2 offset{0, 0};
  float radius = 0.5f;
  bool isTrigger = false;

  void describe(FieldVisitor& v) override;
  void onEnable() override;
};

/// The 2D simulation of one world's scene (the engine owns one and steps it in the physics phase).
class Physics2D {
 public:
  explicit Physics2D(World& world);
  ~Physics2D();
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;

  /// Gravity in world units per second squared; (0, -9.81) unless set.
  void setGravity(glm::vec2 gravity);
  glm::vec2 gravity() const;
  /// Looks at the object's body from the next step on (its physics components call this when enabled).
  void track(GameObject& object);
  /// One step of `seconds`: bodies brought in line with the scene, the simulation advanced, the
  /// moved bodies written back, then the trigger contacts that began or ended delivered.
  void step(float seconds);
  /// The bodies in the simulation (disabled ones included).
  std::size_t bodyCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Registers the 2D bodies and colliders and the 3D trigger colliders.
void registerPhysicsComponents(ComponentRegistry& registry);

}  // namespace tinto
