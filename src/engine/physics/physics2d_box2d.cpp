// The Box2D backend of Physics2D (see physics2d_backend.h).
#include "engine/physics/internal/physics2d_backend.h"

#if TINTO_BOX2D
#include <box2d/box2d.h>
#endif

#include <utility>

namespace tinto::physics2d {

#if TINTO_BOX2D
namespace {

// Fixed iteration counts: the same scene steps to the same state every time.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

b2Vec2 toB2(glm::vec2 v) { return {v.x, v.y}; }
glm::vec2 fromB2(b2Vec2 v) { return {v.x, v.y}; }

b2BodyType toB2(BodyType t) {
  switch (t) {
    case BodyType::Dynamic: return b2_dynamicBody;
    case BodyType::Kinematic: return b2_kinematicBody;
    case BodyType::Static: break;
  }
  return b2_staticBody;
}

class Box2DBackend final : public Backend, b2ContactListener {
 public:
  explicit Box2DBackend(ContactFn contacts) : contacts_(std::move(contacts)), sim_(b2Vec2(0, -9.81f)) {
    sim_.SetContactListener(this);
    sim_.SetAllowSleeping(false);  // a body at rest notices what the scene does around it
  }

  void setGravity(glm::vec2 g) override { sim_.SetGravity(toB2(g)); }
  glm::vec2 gravity() const override { return fromB2(sim_.GetGravity()); }

  void create(std::size_t slot, const BodySettings& s, const std::vector<Shape>& shapes, const Pose& at,
              glm::vec2 velocity) override {
    b2BodyDef def;
    def.type = toB2(s.type);
    def.position = toB2(at.position);
    def.angle = at.angle;
    def.gravityScale = s.gravityScale;
    def.fixedRotation = s.fixedRotation;
    def.enabled = s.simulated;
    def.linearVelocity = toB2(velocity);
    def.userData.pointer = slot + 1;
    if (bodies_.size() <= slot) bodies_.resize(slot + 1, nullptr);
    bodies_[slot] = sim_.CreateBody(&def);
    reshape(slot, shapes, s);
  }

  void destroy(std::size_t slot) override {
    sim_.DestroyBody(bodies_[slot]);  // its touching contacts end here, while the slot still names it
    bodies_[slot] = nullptr;
  }

  void configure(std::size_t slot, const BodySettings& was, const BodySettings& now) override {
    b2Body& b = *bodies_[slot];
    if (was.type != now.type) b.SetType(toB2(now.type));
    if (was.gravityScale != now.gravityScale) b.SetGravityScale(now.gravityScale);
    if (was.fixedRotation != now.fixedRotation) b.SetFixedRotation(now.fixedRotation);
    if (was.simulated != now.simulated) b.SetEnabled(now.simulated);
    if (was.type != now.type || was.mass != now.mass) applyMass(b, now);
  }

  void reshape(std::size_t slot, const std::vector<Shape>& shapes, const BodySettings& s) override {
    b2Body& body = *bodies_[slot];
    while (b2Fixture* f = body.GetFixtureList()) body.DestroyFixture(f);
    for (const Shape& shape : shapes) {
      b2PolygonShape box;
      b2CircleShape circle;
      b2FixtureDef def;
      if (shape.circle) {
        circle.m_p = toB2(shape.centre);
        circle.m_radius = shape.radius;
        def.shape = &circle;
      } else {
        box.SetAsBox(shape.halfSize.x, shape.halfSize.y, toB2(shape.centre), 0);
        def.shape = &box;
      }
      def.isSensor = shape.sensor;
      def.density = shape.sensor ? 0.0f : 1.0f;  // a trigger adds no weight
      body.CreateFixture(&def);
    }
    applyMass(body, s);
  }

  Pose pose(std::size_t slot) const override {
    const b2Body& b = *bodies_[slot];
    return {fromB2(b.GetPosition()), b.GetAngle()};
  }
  void place(std::size_t slot, const Pose& at) override { bodies_[slot]->SetTransform(toB2(at.position), at.angle); }
  glm::vec2 velocity(std::size_t slot) const override { return fromB2(bodies_[slot]->GetLinearVelocity()); }
  void setVelocity(std::size_t slot, glm::vec2 linear) override { bodies_[slot]->SetLinearVelocity(toB2(linear)); }
  void setSpin(std::size_t slot, float angular) override { bodies_[slot]->SetAngularVelocity(angular); }
  void step(float seconds) override { sim_.Step(seconds, kVelocityIterations, kPositionIterations); }
  std::size_t bodyCount() const override { return static_cast<std::size_t>(sim_.GetBodyCount()); }

 private:
  // The body's mass is the settings', spread over its solid fixtures as their areas say (a body of
  // triggers alone has no area: it gets the mass, and no turning inertia).
  static void applyMass(b2Body& b, const BodySettings& s) {
    b.ResetMassData();
    if (s.type != BodyType::Dynamic) return;
    b2MassData m;
    b.GetMassData(&m);
    m.I = m.mass > 0 ? m.I * s.mass / m.mass : 0;
    m.mass = s.mass;  // none or less is taken as 1
    b.SetMassData(&m);
  }

  void BeginContact(b2Contact* c) override { changed(c, +1); }
  void EndContact(b2Contact* c) override { changed(c, -1); }
  void changed(b2Contact* c, int by) {
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    if (!fa->IsSensor() && !fb->IsSensor()) return;
    contacts_(fa->GetBody()->GetUserData().pointer - 1, fb->GetBody()->GetUserData().pointer - 1, by);
  }

  ContactFn contacts_;
  b2World sim_;
  std::vector<b2Body*> bodies_;  // by slot; owned by `sim_`
};

}  // namespace

std::unique_ptr<Backend> makeBox2DBackend(ContactFn contacts) { return std::make_unique<Box2DBackend>(std::move(contacts)); }

#else

std::unique_ptr<Backend> makeBox2DBackend(ContactFn) { return nullptr; }

#endif  // TINTO_BOX2D

}  // namespace tinto::physics2d
