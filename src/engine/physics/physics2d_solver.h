// A small 2D rigid-body solver of our own: circles and boxes on dynamic, kinematic and static
// bodies, no scene knowledge. Physics2D (physics2d.h) drives it where Box2D is missing (the web
// page) or where it is asked for (TINTO_PHYSICS2D=own on the desktop).
//
// The rules:
// - A body has an origin and an angle; its shapes are placed in the body's frame. A dynamic body
//   turns about its centre of mass (its solid shapes' centroid) unless its rotation is fixed; its
//   mass is the one it is given, spread over its solid shapes by area (sensors weigh nothing).
// - A step of `dt`: contacts are found at the positions the step starts from (solid ones and
//   sensor overlaps, only where at least one of the two bodies is dynamic and both are enabled),
//   then gravity, a fixed number of velocity iterations (friction and non-penetration impulses,
//   warm-started from the last step's contact by contact), the move, and a fixed number of
//   position iterations that push out what still overlaps.
// - Sensors report overlaps shape pair by shape pair: a begin when a pair starts to overlap, an end
//   when it stops or either body is disabled (both seen at the next step), and at once when either
//   body loses its shapes or is removed. A sensor holds nothing up.
// - Same input, same result: bodies and shapes are visited in index order, with fixed iteration
//   counts and no sleeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include <glm/glm.hpp>

namespace tinto::solver2d {

enum class Kind : std::uint8_t { Dynamic, Kinematic, Static };

/// A shape in its body's frame: a circle of `radius` or a box of `halfSize`, centred at `centre`.
struct Shape {
  bool circle = false;
  glm::vec2 centre{0};
  glm::vec2 halfSize{0};
  float radius = 0;
  bool sensor = false;
};

struct BodyDef {
  Kind kind = Kind::Static;
  glm::vec2 position{0};  // the origin
  float angle = 0;        // radians
  glm::vec2 velocity{0};
  float gravityScale = 1;
  float mass = 1;  // dynamic bodies; none or less is taken as 1
  bool fixedRotation = false;
  bool enabled = true;
};

/// Tuning; the defaults are the game's.
struct Tuning {
  int velocityIterations = 8;
  int positionIterations = 3;
  float friction = 0.2f;
  float linearSlop = 0.002f;     // overlap left alone, so resting contacts stay put
  float baumgarte = 0.2f;        // share of the overlap pushed out per position iteration
  float maxCorrection = 0.2f;    // the most one position iteration pushes
  float speculative = 0.1f;      // solid shapes closer than this already hold each other off
  float maxTranslation = 2;      // the most a body travels in one step
};

class Solver {
 public:
  using Id = std::uint32_t;
  /// An overlap of a shape of body `a` with one of body `b`, one of them a sensor, began or ended
  /// (a < b; once per pair of shapes).
  using SensorFn = std::function<void(Id a, Id b, bool began)>;

  explicit Solver(Tuning tuning = {}) : tuning_(tuning) {}

  void setGravity(glm::vec2 g) { gravity_ = g; }
  glm::vec2 gravity() const { return gravity_; }
  /// Called during step() and the calls that end overlaps (removeBody, setShapes, ...).
  void onSensor(SensorFn fn) { sensor_ = std::move(fn); }

  /// A new body (the lowest free id); it has no shapes until setShapes.
  Id addBody(const BodyDef& def);
  /// Removes the body; its sensor overlaps end first.
  void removeBody(Id id);
  bool exists(Id id) const { return id < bodies_.size() && bodies_[id].live; }
  std::size_t bodyCount() const { return count_; }

  /// Replaces the body's shapes (its sensor overlaps end; new ones begin at the next step).
  void setShapes(Id id, std::vector<Shape> shapes);
  void setKind(Id id, Kind kind);
  void setMass(Id id, float mass);
  void setGravityScale(Id id, float scale) { bodies_[id].gravityScale = scale; }
  void setFixedRotation(Id id, bool fixed);
  void setEnabled(Id id, bool enabled) { bodies_[id].enabled = enabled; }
  bool enabled(Id id) const { return bodies_[id].enabled; }
  /// Puts the body's origin at `position`, turned by `angle`, at once.
  void setPose(Id id, glm::vec2 position, float angle);
  glm::vec2 position(Id id) const;
  float angle(Id id) const { return bodies_[id].angle; }
  void setVelocity(Id id, glm::vec2 velocity, float angular);
  /// The velocity of the body's centre of mass.
  glm::vec2 velocity(Id id) const { return bodies_[id].velocity; }
  float angularVelocity(Id id) const { return bodies_[id].angular; }

  /// Advances the simulation by `dt` seconds.
  void step(float dt);

 private:
  struct Body {
    bool live = false;
    Kind kind = Kind::Static;
    bool enabled = true;
    bool fixedRotation = false;
    float gravityScale = 1;
    float mass = 1;
    float invMass = 0;
    float invInertia = 0;
    glm::vec2 localCentre{0};  // centre of mass in the body's frame
    glm::vec2 centre{0};       // centre of mass in the world
    float angle = 0;
    glm::vec2 velocity{0};
    float angular = 0;
    std::vector<Shape> shapes;
  };
  // One touching point of a solid contact, with the impulses it carries over to the next step.
  struct Point {
    glm::vec2 at{0};
    float separation = 0;
    std::uint32_t feature = 0;
    float normalImpulse = 0;
    float tangentImpulse = 0;
    float normalMass = 0;
    float tangentMass = 0;
  };
  struct Contact {
    Id a = 0, b = 0;
    std::uint16_t shapeA = 0, shapeB = 0;
    glm::vec2 normal{0};  // from a to b
    int count = 0;
    Point points[2];
  };
  using Key = std::tuple<Id, Id, std::uint16_t, std::uint16_t>;

  void updateMass(Body& b);
  void endOverlapsOf(Id id);  // and forgets its contacts
  void collide();
  void solveVelocities(float dt);
  void solvePositions();

  Tuning tuning_;
  glm::vec2 gravity_{0, -9.81f};
  SensorFn sensor_;
  std::vector<Body> bodies_;
  std::size_t count_ = 0;
  std::vector<Contact> contacts_;  // this step's solid contacts, in body order
  std::set<Key> overlaps_;               // shape pairs with a sensor, overlapping now
};

}  // namespace tinto::solver2d
