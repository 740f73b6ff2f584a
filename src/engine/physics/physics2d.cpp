#include "engine/physics/physics2d.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include <box2d/box2d.h>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics3d.h"

namespace tinto {

namespace {

constexpr PhysicsLimits kLimits = kPhysicsLimits;
constexpr FieldRange kSizes{kLimits.minSize, kLimits.maxSize};
constexpr FieldRange kPlaces{-kLimits.maxPlace, kLimits.maxPlace};
constexpr FieldRange kSpeeds{-kLimits.maxSpeed, kLimits.maxSpeed};
constexpr FieldRange kGravityScales{-kLimits.maxGravityScale, kLimits.maxGravityScale};
constexpr FieldRange kMasses{0, kLimits.maxMass};
constexpr FieldRange kGravities{-kLimits.maxGravity, kLimits.maxGravity};

}  // namespace

void Rigidbody2D::describe(FieldVisitor& v) {
  v.field("bodyType", bodyType);
  v.bounded("gravityScale", gravityScale, kGravityScales);
  v.bounded("mass", mass, kMasses);
  v.field("simulated", simulated);
  v.field("freezeRotation", freezeRotation);
  v.bounded("velocity", velocity, kSpeeds);
}

void BoxCollider2D::describe(FieldVisitor& v) {
  v.bounded("offset", offset, kPlaces);
  v.bounded("size", size, kSizes);
  v.field("isTrigger", isTrigger);
}

void CircleCollider2D::describe(FieldVisitor& v) {
  v.bounded("offset", offset, kPlaces);
  v.bounded("radius", radius, kSizes);
  v.field("isTrigger", isTrigger);
}

namespace {

// Poses are a body's origin in world x, y and its angle in radians; velocities are those of the
// centre of mass.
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

Pose poseOf(const b2Body& b) { return {fromB2(b.GetPosition()), b.GetAngle()}; }
void place(b2Body& b, const Pose& at) { b.SetTransform(toB2(at.position), at.angle); }

// The body's mass is the settings', spread over its solid fixtures as their areas say (a body of
// triggers alone has no area: it gets the mass, and no turning inertia).
void applyMass(b2Body& b, const BodySettings& s) {
  b.ResetMassData();
  if (s.type != BodyType::Dynamic) return;
  b2MassData m;
  b.GetMassData(&m);
  m.I = m.mass > 0 ? m.I * s.mass / m.mass : 0;
  m.mass = s.mass;  // none or less is taken as 1
  b.SetMassData(&m);
}

// New fixtures for the body; the mass is spread over them again.
void reshape(b2Body& body, const std::vector<Shape>& shapes, const BodySettings& s) {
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

// The settings changed from `was` to `now` (the shapes did not).
void configure(b2Body& b, const BodySettings& was, const BodySettings& now) {
  if (was.type != now.type) b.SetType(toB2(now.type));
  if (was.gravityScale != now.gravityScale) b.SetGravityScale(now.gravityScale);
  if (was.fixedRotation != now.fixedRotation) b.SetFixedRotation(now.fixedRotation);
  if (was.simulated != now.simulated) b.SetEnabled(now.simulated);
  if (was.type != now.type || was.mass != now.mass) applyMass(b, now);
}

void trackBody(Component& c) {
  if (Physics2D* physics = c.service<Physics2D>()) physics->track(c.gameObject());
}

constexpr float kPi = 3.14159265358979f;

// An angle in radians wrapped into [-pi, pi].
float wrapRadians(float a) {
  constexpr float kTurn = 2 * kPi;
  a = std::fmod(a, kTurn);
  if (a > kPi) a -= kTurn;
  if (a < -kPi) a += kTurn;
  return a;
}

// Where the scene has an object: world x, y and the z rotation in radians.
Pose scenePose(const GameObject& o) {
  const glm::vec3 p = o.transform().position();
  return {{p.x, p.y}, glm::radians(o.transform().eulerAngles().z)};
}

// What an object asks of the simulation now: its first body and its colliders (the enabled ones,
// or with `all` every one), or what keeps it from a body.
struct Wanted {
  Rigidbody2D* body = nullptr;
  BodySettings settings;
  std::vector<Shape> shapes;
  std::vector<const Component*> sources;  // the collider of each shape
  bool any = false;
  BodyFault fault;
};

// "[1, 1] at world scale [1e+30, 1e+30]; in the world [1e+30, 1e+30] is outside 0.001 .. 10000".
template <class T>
std::string inTheWorld(T given, glm::vec2 scale, T world, FieldRange range) {
  return numberText(given) + " at world scale " + numberText(scale) + "; in the world " + outsideText(world, range);
}

// A collider's world size: a side or radius beyond the largest is a fault, below the least the
// collider is left out (false).
template <class T>
bool sized(Wanted& w, const Component& c, const char* field, T given, glm::vec2 scale, T world) {
  const glm::vec2 size(world);
  if (!(size.x <= kLimits.maxSize && size.y <= kLimits.maxSize)) {  // NaN too
    w.fault = {&c, field, inTheWorld(given, scale, world, kSizes)};
    return false;
  }
  return size.x >= kLimits.minSize && size.y >= kLimits.minSize;
}

bool placed(Wanted& w, const Component& c, glm::vec2 offset, glm::vec2 scale, glm::vec2 centre) {
  if (kPlaces.holds(centre)) return true;
  w.fault = {&c, "offset", inTheWorld(offset, scale, centre, kPlaces)};
  return false;
}

// A dynamic body's shapes must each lie near enough its origin for their own inertia to survive
// Box2D's float sums (it stops the process when the body's comes out as none).
void checkReach(Wanted& w) {
  if (w.fault || w.settings.type != BodyType::Dynamic) return;
  for (std::size_t i = 0; i < w.shapes.size(); ++i) {
    const Shape& s = w.shapes[i];
    if (s.sensor) continue;
    const float gyration = s.circle ? s.radius * std::sqrt(0.5f) : std::sqrt(glm::dot(s.halfSize, s.halfSize) / 3);
    const float distance = glm::length(s.centre);
    if (distance <= kLimits.maxReach * gyration) continue;
    w.fault = {w.sources[i], "offset",
               "the collider's centre " + numberText(s.centre) + " lies " + numberText(distance) +
                   " from its dynamic body's origin, more than " + numberText(kLimits.maxReach) +
                   " times its radius of gyration (" + numberText(gyration) + ")"};
    return;
  }
}

Wanted wantedOf(const GameObject& o, bool all) {
  Wanted w;
  const glm::vec3 scale3 = o.transform().lossyScale();
  const glm::vec2 scale{scale3.x, scale3.y};
  const float radiusScale = std::max(std::abs(scale.x), std::abs(scale.y));
  for (const auto& c : o.components()) {
    if (!all && !c->enabled()) continue;
    if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get()); rb && !w.body) {
      w.body = rb;
      w.settings = {rb->bodyType, rb->gravityScale, rb->mass, rb->freezeRotation, rb->simulated};
      w.any = true;
    } else if (auto* box = dynamic_cast<BoxCollider2D*>(c.get())) {
      w.any = true;
      const glm::vec2 size = glm::abs(box->size * scale);
      const glm::vec2 centre = box->offset * scale;
      if (sized(w, *box, "size", box->size, scale, size) && placed(w, *box, box->offset, scale, centre)) {
        w.shapes.push_back({false, centre, size * 0.5f, 0, box->isTrigger});
        w.sources.push_back(box);
      }
    } else if (auto* circle = dynamic_cast<CircleCollider2D*>(c.get())) {
      w.any = true;
      const float r = std::abs(circle->radius) * radiusScale;
      const glm::vec2 centre = circle->offset * scale;
      if (sized(w, *circle, "radius", circle->radius, scale, r) &&
          placed(w, *circle, circle->offset, scale, centre)) {
        w.shapes.push_back({true, centre, {0, 0}, r, circle->isTrigger});
        w.sources.push_back(circle);
      }
    }
    if (w.fault) return w;
  }
  // The values a script may have set since the scene was read, and where the object is.
  if (w.body) {
    const Rigidbody2D& rb = *w.body;
    if (!kGravityScales.holds(rb.gravityScale))
      w.fault = {&rb, "gravityScale", outsideText(rb.gravityScale, kGravityScales)};
    else if (!kMasses.holds(rb.mass))
      w.fault = {&rb, "mass", outsideText(rb.mass, kMasses)};
  }
  const Pose at = scenePose(o);
  if (!w.fault && w.any && !kPlaces.holds(at.position))
    w.fault = {nullptr, "position", "in the world " + outsideText(at.position, kPlaces)};
  if (!w.fault && w.any && !std::isfinite(at.angle))
    w.fault = {nullptr, "euler", "in the world the turn is not a number"};
  checkReach(w);
  return w;
}

}  // namespace

BodyFault bodyFault(const GameObject& object) { return wantedOf(object, true).fault; }

void Rigidbody2D::onEnable() { trackBody(*this); }
void BoxCollider2D::onEnable() { trackBody(*this); }
void CircleCollider2D::onEnable() { trackBody(*this); }

// The scene glue over Box2D: it tracks the objects, brings their bodies in line with the scene
// before a step, writes back what moved, and delivers the trigger contacts Box2D reports.
struct Physics2D::Impl final : b2ContactListener {
  // A tracked object and its body. Slots are reused once free; a body's user data is its slot + 1.
  struct Entry {
    ObjectRef object;
    b2Body* body = nullptr;  // owned by `sim`
    BodySettings settings;
    std::vector<Shape> shapes;
    Pose scene;              // the scene's placement as last seen or written
    Pose before;             // the body's placement going into the step
    glm::vec2 velocity{0};   // the body velocity last written to its Rigidbody2D
    bool driven = false;     // a kinematic body travelling to `scene` during this step
    bool refused = false;    // the object's values keep it from a body (logged once)
  };
  // Trigger contacts between two objects: how many shape pairs touch, and what was delivered.
  struct Pair {
    ObjectRef a, b;
    int touching = 0;
    bool delivered = false;  // an enter was delivered and its exit not yet
    bool queued = false;     // in `changed`
  };
  using PairKey = std::pair<std::uint64_t, std::uint64_t>;

  explicit Impl(World& w) : world(w), sim(toB2(gravity)) {
    sim.SetContactListener(this);
    sim.SetAllowSleeping(false);  // a body at rest notices what the scene does around it
  }

  World& world;
  glm::vec2 gravity{0, -9.81f};
  std::vector<Entry> entries;
  std::vector<std::size_t> freeEntries;
  std::unordered_map<std::uint64_t, std::size_t> entryOf;  // by the object's owner key
  std::map<PairKey, Pair> pairs;
  std::vector<PairKey> changed;  // pairs whose touching changed since the last delivery, in order
  b2World sim;                   // last: its bodies go before the entries that name them

  // Box2D reports every pair of fixtures that begins or ends touching, while it steps and while a
  // body or its fixtures go (destroyed, disabled, reshaped), so the slots still name both objects.
  void BeginContact(b2Contact* c) override { contactChanged(c, +1); }
  void EndContact(b2Contact* c) override { contactChanged(c, -1); }

  void contactChanged(b2Contact* c, int by) {
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    if (!fa->IsSensor() && !fb->IsSensor()) return;
    ObjectRef a = entries[fa->GetBody()->GetUserData().pointer - 1].object;
    ObjectRef b = entries[fb->GetBody()->GetUserData().pointer - 1].object;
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

  void create(Entry& e, std::size_t slot, const BodySettings& s, const Pose& at) {
    b2BodyDef def;
    def.type = toB2(s.type);
    def.position = toB2(at.position);
    def.angle = at.angle;
    def.gravityScale = s.gravityScale;
    def.fixedRotation = s.fixedRotation;
    def.enabled = s.simulated;
    def.linearVelocity = toB2(e.velocity);
    def.userData.pointer = slot + 1;
    e.body = sim.CreateBody(&def);
    reshape(*e.body, e.shapes, s);
  }

  void logError(const std::string& message) const {
    if (Log* log = world.services().find<Log>()) log->error(message);
  }

  // The object keeps no body while its values are out of the simulation's ranges.
  void refuse(Entry& e, const GameObject& o, const BodyFault& fault) {
    if (e.body) sim.DestroyBody(e.body);
    e.body = nullptr;
    e.shapes.clear();
    e.driven = false;
    if (e.refused) return;
    e.refused = true;
    const std::string kind = fault.component ? std::string(fault.component->typeName()) + "." : "";
    logError(o.path() + ": " + kind + fault.field + ": " + fault.what + "; it has no 2D body");
  }

  // A velocity a script set beyond the range is not taken: the body keeps its own.
  void guardVelocity(const Entry& e, const GameObject& o, Rigidbody2D& rb) const {
    if (kSpeeds.holds(rb.velocity)) return;
    logError(o.path() + ": Rigidbody2D.velocity: " + outsideText(rb.velocity, kSpeeds) + "; kept at " +
             numberText(e.velocity));
    rb.velocity = e.velocity;
  }

  // Brings one body in line with its object before the step; false when the object needs none.
  bool sync(Entry& e, std::size_t slot, float seconds) {
    GameObject* o = e.object.get();
    if (!o || !o->activeInHierarchy()) return false;
    Wanted w = wantedOf(*o, false);
    if (!w.any) return false;
    if (w.fault) {
      refuse(e, *o, w.fault);
      return true;
    }
    e.refused = false;
    if (w.body) guardVelocity(e, *o, *w.body);
    const Pose now = scenePose(*o);
    if (!e.body) {
      e.velocity = w.body ? w.body->velocity : glm::vec2(0);
      e.settings = w.settings;
      e.shapes = std::move(w.shapes);
      create(e, slot, e.settings, now);
      e.scene = now;
      e.before = poseOf(*e.body);
      return true;
    }
    b2Body& body = *e.body;
    const BodySettings was = e.settings;
    e.settings = w.settings;
    configure(body, was, w.settings);
    if (w.shapes != e.shapes) {
      e.shapes = std::move(w.shapes);
      reshape(body, e.shapes, e.settings);
    }
    if (now != e.scene) {  // the scene moved the object since the last step
      if (w.settings.type == BodyType::Kinematic) {
        const Pose from = poseOf(body);
        body.SetLinearVelocity(toB2((now.position - from.position) / seconds));
        body.SetAngularVelocity(wrapRadians(now.angle - from.angle) / seconds);
        e.driven = true;
      } else {
        place(body, now);
      }
      e.scene = now;
    }
    if (w.body && !e.driven && w.body->velocity != e.velocity) {  // a script set the velocity
      body.SetLinearVelocity(toB2(w.body->velocity));
      e.velocity = w.body->velocity;
    }
    e.before = poseOf(body);
    return true;
  }

  // After the step: the bodies the simulation moved write their placement and velocity back.
  void writeBack(Entry& e) {
    GameObject* o = e.object.get();
    if (!o || !e.body || e.settings.type == BodyType::Static) return;
    b2Body& body = *e.body;
    if (e.driven) {  // it arrived where the scene put it; it goes on with the velocity it had
      e.driven = false;
      place(body, e.scene);
      body.SetLinearVelocity(toB2(e.velocity));
      body.SetAngularVelocity(0);
      return;
    }
    if (!e.settings.simulated) return;
    const Pose after = poseOf(body);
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
    e.velocity = fromB2(body.GetLinearVelocity());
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

void Physics2D::setGravity(glm::vec2 gravity) {
  if (!kGravities.holds(gravity)) {
    impl_->logError("2D gravity: " + outsideText(gravity, kGravities) + "; kept at " + numberText(impl_->gravity));
    return;
  }
  impl_->gravity = gravity;
  impl_->sim.SetGravity(toB2(gravity));
}
glm::vec2 Physics2D::gravity() const { return impl_->gravity; }
void Physics2D::track(GameObject& object) { impl_->track(object); }
void Physics2D::step(float seconds) { impl_->step(seconds); }
std::size_t Physics2D::bodyCount() const { return static_cast<std::size_t>(impl_->sim.GetBodyCount()); }

void registerPhysicsComponents(ComponentRegistry& registry) {
  registry.add<Rigidbody2D>();
  registry.add<BoxCollider2D>();
  registry.add<CircleCollider2D>();
  registry.add<BoxCollider>();
  registry.add<SphereCollider>();
}

}  // namespace tinto
