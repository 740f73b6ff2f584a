#include "platform/physics2d.h"

#if TINTO_BOX2D
#include <box2d/box2d.h>
#endif

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/world.h"

namespace tinto {

void Rigidbody2D::describe(FieldVisitor& v) {
  v.field("bodyType", bodyType);
  v.field("gravityScale", gravityScale);
  v.field("mass", mass);
  v.field("simulated", simulated);
  v.field("freezeRotation", freezeRotation);
  v.field("velocity", velocity);
}

void BoxCollider2D::describe(FieldVisitor& v) {
  v.field("offset", offset);
  v.field("size", size);
  v.field("isTrigger", isTrigger);
}

void CircleCollider2D::describe(FieldVisitor& v) {
  v.field("offset", offset);
  v.field("radius", radius);
  v.field("isTrigger", isTrigger);
}

namespace {

void trackBody(Component& c) {
  if (c.world().hasEngine()) c.engine().physics2d().track(c.gameObject());
}

#if TINTO_BOX2D

// Fixed iteration counts: the same scene steps to the same state every time.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// A collider thinner than this has no area for the simulation to work with: it is left out.
constexpr float kThinnest = 1e-4f;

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

// An angle in radians wrapped into [-pi, pi].
float wrapRadians(float a) {
  constexpr float kTurn = 2 * b2_pi;
  a = std::fmod(a, kTurn);
  if (a > b2_pi) a -= kTurn;
  if (a < -b2_pi) a += kTurn;
  return a;
}

// Where a body is, or where the scene has its object: world x, y and the z rotation in radians.
struct Pose {
  glm::vec2 position{0};
  float angle = 0;
  friend bool operator==(const Pose&, const Pose&) = default;
};

Pose scenePose(const GameObject& o) {
  const glm::vec3 p = o.transform().position();
  return {{p.x, p.y}, glm::radians(o.transform().eulerAngles().z)};
}

Pose bodyPose(const b2Body& b) { return {fromB2(b.GetPosition()), b.GetAngle()}; }

// One fixture as built: what the colliders and the object's scale asked for.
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
  float mass = 1;
  bool fixedRotation = false;
  bool simulated = true;
};

// What an object asks of the simulation now: its first enabled body and its enabled colliders.
struct Wanted {
  Rigidbody2D* body = nullptr;
  BodySettings settings;
  std::vector<Shape> shapes;
  bool any = false;
};

Wanted wantedOf(const GameObject& o) {
  Wanted w;
  const glm::vec3 scale3 = o.transform().lossyScale();
  const glm::vec2 scale{scale3.x, scale3.y};
  const float radiusScale = std::max(std::abs(scale.x), std::abs(scale.y));
  for (const auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get()); rb && !w.body) {
      w.body = rb;
      w.settings = {rb->bodyType, rb->gravityScale, rb->mass, rb->freezeRotation, rb->simulated};
      w.any = true;
    } else if (auto* box = dynamic_cast<BoxCollider2D*>(c.get())) {
      w.any = true;
      const glm::vec2 half = glm::abs(box->size * scale) * 0.5f;
      if (half.x >= kThinnest && half.y >= kThinnest)
        w.shapes.push_back({false, box->offset * scale, half, 0, box->isTrigger});
    } else if (auto* circle = dynamic_cast<CircleCollider2D*>(c.get())) {
      w.any = true;
      const float r = std::abs(circle->radius) * radiusScale;
      if (r >= kThinnest) w.shapes.push_back({true, circle->offset * scale, {0, 0}, r, circle->isTrigger});
    }
  }
  return w;
}

#endif  // TINTO_BOX2D
}  // namespace

void Rigidbody2D::onEnable() { trackBody(*this); }
void BoxCollider2D::onEnable() { trackBody(*this); }
void CircleCollider2D::onEnable() { trackBody(*this); }

#if TINTO_BOX2D

struct Physics2D::Impl : b2ContactListener {
  // A tracked object and its body. Slots are reused once free; user data on a body is its slot + 1.
  struct Entry {
    ObjectRef object;
    b2Body* body = nullptr;  // owned by `sim`
    BodySettings settings;
    std::vector<Shape> shapes;
    Pose scene;              // the scene's placement as last seen or written
    Pose before;             // the body's placement going into the step
    glm::vec2 velocity{0};   // the body velocity last written to its Rigidbody2D
    bool driven = false;     // a kinematic body travelling to `scene` during this step
  };
  // Trigger contacts between two objects: how many fixture pairs touch, and what was delivered.
  struct Pair {
    ObjectRef a, b;
    int touching = 0;
    bool delivered = false;  // an enter was delivered and its exit not yet
    bool queued = false;     // in `changed`
  };
  using PairKey = std::pair<std::uint64_t, std::uint64_t>;

  explicit Impl(World& w) : world(w), sim(b2Vec2(0, -9.81f)) {
    sim.SetContactListener(this);
    sim.SetAllowSleeping(false);  // a body at rest notices what the scene does around it
  }

  World& world;
  b2World sim;
  std::vector<Entry> entries;
  std::vector<std::size_t> freeEntries;
  std::unordered_map<std::uint64_t, std::size_t> entryOf;  // by the object's owner key
  std::map<PairKey, Pair> pairs;
  std::vector<PairKey> changed;  // pairs whose touching changed since the last delivery, in order

  void BeginContact(b2Contact* c) override { contactChanged(c, +1); }
  void EndContact(b2Contact* c) override { contactChanged(c, -1); }

  const ObjectRef& ownerOf(b2Fixture* f) { return entries[f->GetBody()->GetUserData().pointer - 1].object; }

  void contactChanged(b2Contact* c, int by) {
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    if (!fa->IsSensor() && !fb->IsSensor()) return;
    ObjectRef a = ownerOf(fa), b = ownerOf(fb);
    std::uint64_t ka = objectOwnerKey(a.id()), kb = objectOwnerKey(b.id());
    if (kb < ka) {
      std::swap(a, b);
      std::swap(ka, kb);
    }
    Pair& pair = pairs[{ka, kb}];
    pair.a = a;
    pair.b = b;
    pair.touching += by;
    if (!pair.queued) {
      pair.queued = true;
      changed.push_back({ka, kb});
    }
  }

  void track(GameObject& o) {
    const std::uint64_t key = o.ownerKey();
    if (entryOf.contains(key)) return;
    std::size_t slot = entries.size();
    if (!freeEntries.empty()) {
      slot = freeEntries.back();
      freeEntries.pop_back();
    } else {
      entries.emplace_back();
    }
    entries[slot] = Entry{};
    entries[slot].object = ObjectRef(&o);
    entryOf[key] = slot;
  }

  void untrack(std::size_t slot) {
    Entry& e = entries[slot];
    if (e.body) sim.DestroyBody(e.body);  // its touching contacts end here, while the slot still names it
    entryOf.erase(objectOwnerKey(e.object.id()));
    entries[slot] = Entry{};
    freeEntries.push_back(slot);
  }

  void buildFixtures(Entry& e) {
    while (b2Fixture* f = e.body->GetFixtureList()) e.body->DestroyFixture(f);
    for (const Shape& s : e.shapes) {
      b2PolygonShape box;
      b2CircleShape circle;
      b2FixtureDef def;
      if (s.circle) {
        circle.m_p = toB2(s.centre);
        circle.m_radius = s.radius;
        def.shape = &circle;
      } else {
        box.SetAsBox(s.halfSize.x, s.halfSize.y, toB2(s.centre), 0);
        def.shape = &box;
      }
      def.isSensor = s.sensor;
      def.density = s.sensor ? 0.0f : 1.0f;  // a trigger adds no weight
      e.body->CreateFixture(&def);
    }
  }

  // The body's mass is the Rigidbody2D's, spread over its solid fixtures as their areas say (a
  // body of triggers alone has no area: it gets the mass, and no turning inertia).
  static void applyMass(Entry& e) {
    e.body->ResetMassData();
    if (e.settings.type != BodyType::Dynamic) return;
    b2MassData m;
    e.body->GetMassData(&m);
    m.I = m.mass > 0 ? m.I * e.settings.mass / m.mass : 0;
    m.mass = e.settings.mass;  // none or less is taken as 1
    e.body->SetMassData(&m);
  }

  void create(Entry& e, std::size_t slot, const Wanted& w, const Pose& at) {
    b2BodyDef def;
    def.type = toB2(w.settings.type);
    def.position = toB2(at.position);
    def.angle = at.angle;
    def.gravityScale = w.settings.gravityScale;
    def.fixedRotation = w.settings.fixedRotation;
    def.enabled = w.settings.simulated;
    if (w.body) def.linearVelocity = toB2(w.body->velocity);
    def.userData.pointer = slot + 1;
    e.body = sim.CreateBody(&def);
    e.settings = w.settings;
    e.shapes = w.shapes;
    e.scene = at;
    e.velocity = w.body ? w.body->velocity : glm::vec2(0);
    buildFixtures(e);
    applyMass(e);
  }

  // Brings one body in line with its object before the step; false when the object needs none.
  bool sync(Entry& e, std::size_t slot, float seconds) {
    GameObject* o = e.object.get();
    if (!o || !o->activeInHierarchy()) return false;
    Wanted w = wantedOf(*o);
    if (!w.any) return false;
    const Pose now = scenePose(*o);
    if (!e.body) {
      create(e, slot, w, now);
      e.before = bodyPose(*e.body);
      return true;
    }
    b2Body& b = *e.body;
    const BodySettings was = e.settings;
    e.settings = w.settings;
    if (was.type != w.settings.type) b.SetType(toB2(w.settings.type));
    if (was.gravityScale != w.settings.gravityScale) b.SetGravityScale(w.settings.gravityScale);
    if (was.fixedRotation != w.settings.fixedRotation) b.SetFixedRotation(w.settings.fixedRotation);
    if (was.simulated != w.settings.simulated) b.SetEnabled(w.settings.simulated);
    const bool reshaped = w.shapes != e.shapes;
    if (reshaped) {
      e.shapes = std::move(w.shapes);
      buildFixtures(e);
    }
    if (reshaped || was.type != w.settings.type || was.mass != w.settings.mass) applyMass(e);
    if (now != e.scene) {  // the scene moved the object since the last step
      if (w.settings.type == BodyType::Kinematic) {
        const Pose from = bodyPose(b);
        b.SetLinearVelocity(toB2((now.position - from.position) / seconds));
        b.SetAngularVelocity(wrapRadians(now.angle - from.angle) / seconds);
        e.driven = true;
      } else {
        b.SetTransform(toB2(now.position), now.angle);
      }
      e.scene = now;
    }
    if (w.body && !e.driven && w.body->velocity != e.velocity) {  // a script set the velocity
      b.SetLinearVelocity(toB2(w.body->velocity));
      e.velocity = w.body->velocity;
    }
    e.before = bodyPose(b);
    return true;
  }

  // After the step: the bodies the simulation moved write their placement and velocity back.
  void writeBack(Entry& e) {
    GameObject* o = e.object.get();
    if (!o || !e.body || e.settings.type == BodyType::Static) return;
    b2Body& b = *e.body;
    if (e.driven) {  // it arrived where the scene put it; it goes on with the velocity it had
      e.driven = false;
      b.SetTransform(toB2(e.scene.position), e.scene.angle);
      b.SetLinearVelocity(toB2(e.velocity));
      b.SetAngularVelocity(0);
      return;
    }
    if (!b.IsEnabled()) return;
    const Pose after = bodyPose(b);
    if (after != e.before) {
      Transform& t = o->transform();
      glm::vec3 p = t.position();
      p.x = after.position.x;
      p.y = after.position.y;
      t.setPosition(p);
      if (after.angle != e.before.angle) {
        glm::vec3 angles = t.eulerAngles();
        angles.z = glm::degrees(after.angle);
        t.setEulerAngles(angles);
      }
      e.scene = scenePose(*o);  // as the scene holds it, so that the next step sees no move
    }
    e.velocity = fromB2(b.GetLinearVelocity());
    for (const auto& c : o->components())
      if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get()); rb && rb->enabled()) {
        rb->velocity = e.velocity;
        break;
      }
  }

  static void deliver(const ObjectRef& self, const ObjectRef& other, bool enter) {
    GameObject* s = self.get();
    if (!s || !other || !s->activeInHierarchy()) return;
    std::vector<ComponentHandle> handles;
    for (const auto& c : s->components()) handles.emplace_back(c.get());
    for (const ComponentHandle& h : handles) {
      Component* c = h.get();
      GameObject* o = other.get();
      if (!c || !o) continue;
      if (enter) c->onTriggerEnter2D(*o);
      else c->onTriggerExit2D(*o);
    }
  }

  // The pairs whose touching changed during the step: an enter or exit for each that changed
  // sides since the last delivery (a contact that ended and began again in one step changed nothing).
  void deliverTriggers() {
    struct Contact {
      ObjectRef a, b;
      bool enter;
    };
    std::vector<Contact> contacts;
    for (const PairKey& key : changed) {
      auto it = pairs.find(key);
      Pair& pair = it->second;
      pair.queued = false;
      const bool touching = pair.touching > 0;
      if (touching != pair.delivered) {
        pair.delivered = touching;
        contacts.push_back({pair.a, pair.b, touching});
      }
      if (!touching) pairs.erase(it);
    }
    changed.clear();
    const World::CallbackScope busy(world);
    for (const Contact& c : contacts) {
      deliver(c.a, c.b, c.enter);
      deliver(c.b, c.a, c.enter);
    }
  }

  void step(float seconds) {
    for (std::size_t slot = 0; slot < entries.size(); ++slot)
      if (entries[slot].object.id() && !sync(entries[slot], slot, seconds)) untrack(slot);
    sim.Step(seconds, kVelocityIterations, kPositionIterations);
    for (Entry& e : entries) writeBack(e);
    deliverTriggers();
  }
};

Physics2D::Physics2D(World& world) : impl_(std::make_unique<Impl>(world)) {}
Physics2D::~Physics2D() = default;

void Physics2D::setGravity(glm::vec2 gravity) { impl_->sim.SetGravity(toB2(gravity)); }
glm::vec2 Physics2D::gravity() const { return fromB2(impl_->sim.GetGravity()); }
void Physics2D::track(GameObject& object) { impl_->track(object); }
void Physics2D::step(float seconds) { impl_->step(seconds); }
std::size_t Physics2D::bodyCount() const { return static_cast<std::size_t>(impl_->sim.GetBodyCount()); }

#else

// A build without Box2D (the web page) keeps the components, so that every scene loads, but
// simulates nothing: no body moves and no trigger contact begins. The levels built on 2D bodies
// load and show, and cannot be won there.
struct Physics2D::Impl {
  glm::vec2 gravity{0, -9.81f};
};

Physics2D::Physics2D(World&) : impl_(std::make_unique<Impl>()) {}
Physics2D::~Physics2D() = default;

void Physics2D::setGravity(glm::vec2 gravity) { impl_->gravity = gravity; }
glm::vec2 Physics2D::gravity() const { return impl_->gravity; }
void Physics2D::track(GameObject&) {}
void Physics2D::step(float) {}
std::size_t Physics2D::bodyCount() const { return 0; }

#endif  // TINTO_BOX2D

}  // namespace tinto
