// Our own solver (physics2d_solver.h) as a backend of Physics2D (see physics2d_backend.h).
#include <utility>

#include "engine/physics/internal/physics2d_backend.h"
#include "engine/physics/physics2d_solver.h"

namespace tinto::physics2d {
namespace {

solver2d::Kind kindOf(BodyType t) {
  switch (t) {
    case BodyType::Dynamic: return solver2d::Kind::Dynamic;
    case BodyType::Kinematic: return solver2d::Kind::Kinematic;
    case BodyType::Static: break;
  }
  return solver2d::Kind::Static;
}

// The order of the shapes is kept, because the solver tells a body's contacts and overlaps apart
// by shape index.
std::vector<solver2d::Shape> shapesOf(const std::vector<Shape>& shapes) {
  std::vector<solver2d::Shape> out;
  out.reserve(shapes.size());
  for (const Shape& s : shapes) out.push_back({s.circle, s.centre, s.halfSize, s.radius, s.sensor});
  return out;
}

// Callers speak in slots, the solver in ids of its own, and the two tables at the bottom translate
// each way. A slot must have been created, and not yet destroyed, before any other call uses it.
class OwnBackend final : public Backend {
 public:
  explicit OwnBackend(ContactFn contacts) {
    // The callback holds `this`, so the backend must stay at one address for as long as the solver
    // may report.
    sim_.onSensor([this, contacts = std::move(contacts)](solver2d::Solver::Id a, solver2d::Solver::Id b, bool began) {
      // Reports come per pair of shapes: a body with two shapes inside one trigger gives +1 twice,
      // and later -1 twice.
      contacts(slotOf_[a], slotOf_[b], began ? +1 : -1);
    });
  }

  void setGravity(glm::vec2 g) override { sim_.setGravity(g); }
  glm::vec2 gravity() const override { return sim_.gravity(); }

  void create(std::size_t slot, const BodySettings& s, const std::vector<Shape>& shapes, const Pose& at,
              glm::vec2 velocity) override {
    solver2d::BodyDef def;
    def.kind = kindOf(s.type);
    def.position = at.position;
    def.angle = at.angle;
    def.velocity = velocity;
    def.gravityScale = s.gravityScale;
    def.mass = s.mass;
    def.fixedRotation = s.fixedRotation;
    def.enabled = s.simulated;
    const solver2d::Solver::Id id = sim_.addBody(def);
    if (idOf_.size() <= slot) idOf_.resize(slot + 1, 0);
    // The solver hands out its lowest free id, so ids and slots drift apart: fill slots 0 to 2,
    // destroy slot 0, create slot 3, and slot 3 gets id 0.
    if (slotOf_.size() <= id) slotOf_.resize(id + 1, 0);
    idOf_[slot] = id;
    slotOf_[id] = slot;
    // Setting the shapes also works out inertia and centre of mass, which the body lacked until
    // now; its origin stays at `at.position`.
    sim_.setShapes(id, shapesOf(shapes));
  }

  // Removal reports -1 for each overlap still open, and that needs `slotOf_` intact. The old
  // entries stay until a later create overwrites them.
  void destroy(std::size_t slot) override { sim_.removeBody(idOf_[slot]); }

  void configure(std::size_t slot, const BodySettings& was, const BodySettings& now) override {
    const solver2d::Solver::Id id = idOf_[slot];
    if (was.type != now.type) sim_.setKind(id, kindOf(now.type));
    if (was.gravityScale != now.gravityScale) sim_.setGravityScale(id, now.gravityScale);
    if (was.fixedRotation != now.fixedRotation) sim_.setFixedRotation(id, now.fixedRotation);
    if (was.simulated != now.simulated) sim_.setEnabled(id, now.simulated);
    if (was.mass != now.mass) sim_.setMass(id, now.mass);
  }

  // The settings go unused since the solver remembers the mass. Open overlaps end here with -1;
  // those that still hold begin again at the next step.
  void reshape(std::size_t slot, const std::vector<Shape>& shapes, const BodySettings&) override {
    sim_.setShapes(idOf_[slot], shapesOf(shapes));
  }

  Pose pose(std::size_t slot) const override {
    const solver2d::Solver::Id id = idOf_[slot];
    return {sim_.position(id), sim_.angle(id)};
  }
  void place(std::size_t slot, const Pose& at) override { sim_.setPose(idOf_[slot], at.position, at.angle); }
  glm::vec2 velocity(std::size_t slot) const override { return sim_.velocity(idOf_[slot]); }
  void setVelocity(std::size_t slot, glm::vec2 linear) override {
    const solver2d::Solver::Id id = idOf_[slot];
    // The solver sets both velocities at once, so the spin is read back to survive.
    sim_.setVelocity(id, linear, sim_.angularVelocity(id));
  }
  void setSpin(std::size_t slot, float angular) override {
    const solver2d::Solver::Id id = idOf_[slot];
    sim_.setVelocity(id, sim_.velocity(id), angular);
  }
  void step(float seconds) override { sim_.step(seconds); }
  std::size_t bodyCount() const override { return sim_.bodyCount(); }

 private:
  solver2d::Solver sim_;
  std::vector<solver2d::Solver::Id> idOf_;  // by slot
  std::vector<std::size_t> slotOf_;         // by the solver's id
};

}  // namespace

std::unique_ptr<Backend> makeOwnBackend(ContactFn contacts) { return std::make_unique<OwnBackend>(std::move(contacts)); }

}  // namespace tinto::physics2d
