// The simulation behind Physics2D (engine-private): the scene glue in physics2d.cpp tracks the
// objects, decides what each body should be, syncs transforms and delivers trigger contacts; a
// backend only holds bodies and steps them. Two implement it: Box2D (physics2d_box2d.cpp, the
// desktop's default) and our own solver (physics2d_own.cpp over physics2d_solver.h).
//
// The rules:
// - Bodies are named by the glue's slot; a slot has at most one body, made by create and gone
//   after destroy.
// - The backend reports every pair of shapes, one of them a sensor, that begins or ends touching
//   (+1 / -1) by the two bodies' slots, while it steps and while a body or its shapes go (destroy,
//   reshape), so the glue can still name both.
// - Poses are the body's origin in world x, y and its angle in radians; velocities are those of
//   the centre of mass.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/physics/physics2d.h"

namespace tinto::physics2d {

struct Pose {
  glm::vec2 position{0};
  float angle = 0;
  friend bool operator==(const Pose&, const Pose&) = default;
};

// One shape as built: what the colliders and the object's scale asked for.
struct Shape {
  bool circle = false;
  glm::vec2 centre{0};
  glm::vec2 halfSize{0};  // boxes
  float radius = 0;       // circles
  bool sensor = false;
  friend bool operator==(const Shape&, const Shape&) = default;
};

// The body's own settings as built.
struct BodySettings {
  BodyType type = BodyType::Static;
  float gravityScale = 1;
  float mass = 1;  // dynamic bodies, spread over the solid shapes by area; none or less is 1
  bool fixedRotation = false;
  bool simulated = true;
};

/// A sensor contact between the bodies of two slots began (+1) or ended (-1).
using ContactFn = std::function<void(std::size_t a, std::size_t b, int by)>;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual void setGravity(glm::vec2 gravity) = 0;
  virtual glm::vec2 gravity() const = 0;
  /// A body in `slot` with these settings, shapes, pose and velocity.
  virtual void create(std::size_t slot, const BodySettings& settings, const std::vector<Shape>& shapes,
                      const Pose& at, glm::vec2 velocity) = 0;
  virtual void destroy(std::size_t slot) = 0;
  /// The settings changed from `was` to `now` (the shapes did not).
  virtual void configure(std::size_t slot, const BodySettings& was, const BodySettings& now) = 0;
  /// New shapes; the mass is spread over them again.
  virtual void reshape(std::size_t slot, const std::vector<Shape>& shapes, const BodySettings& settings) = 0;
  virtual Pose pose(std::size_t slot) const = 0;
  /// Puts the body at `at` at once.
  virtual void place(std::size_t slot, const Pose& at) = 0;
  virtual glm::vec2 velocity(std::size_t slot) const = 0;
  virtual void setVelocity(std::size_t slot, glm::vec2 linear) = 0;
  /// The turning speed in radians per second.
  virtual void setSpin(std::size_t slot, float angular) = 0;
  virtual void step(float seconds) = 0;
  /// Bodies held, disabled ones included.
  virtual std::size_t bodyCount() const = 0;
};

/// Box2D, or nullptr in a build without it.
std::unique_ptr<Backend> makeBox2DBackend(ContactFn contacts);
/// Our own solver.
std::unique_ptr<Backend> makeOwnBackend(ContactFn contacts);

}  // namespace tinto::physics2d
