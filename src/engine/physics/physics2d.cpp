#include "engine/physics/physics2d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/world.h"
#include "engine/physics/internal/physics2d_backend.h"
#include "engine/physics/physics3d.h"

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

using physics2d::BodySettings;
using physics2d::Pose;
using physics2d::Shape;

void trackBody(Component& c) {
  if (Physics2D* physics = c.service<Physics2D>()) physics->track(c.gameObject());
}

// A collider thinner than this has no area for the simulation to work with: it is left out.
constexpr float kThinnest = 1e-4f;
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

}  // namespace

void Rigidbody2D::onEnable() { trackBody(*this); }
void BoxCollider2D::onEnable() { trackBody(*this); }
void CircleCollider2D::onEnable() { trackBody(*this); }

Solver2D defaultSolver2D() {
#if TINTO_BOX2D
  const char* chosen = std::getenv("TINTO_PHYSICS2D");
  return chosen && std::string_view(chosen) == "own" ? Solver2D::Own : Solver2D::Box2D;
#else
  return Solver2D::Own;
#endif
}

// The scene glue, the same for either backend: it tracks the objects, brings their bodies in line
// with the scene before a step, writes back what moved, and delivers the trigger contacts.
struct Physics2D::Impl {
  // A tracked object and its body. Slots are reused once free; a slot names its body in the backend.
  struct Entry {
    ObjectRef object;
    bool body = false;       // the backend holds a body for this slot
    BodySettings settings;
    std::vector<Shape> shapes;
    Pose scene;              // the scene's placement as last seen or written
    Pose before;             // the body's placement going into the step
    glm::vec2 velocity{0};   // the body velocity last written to its Rigidbody2D
    bool driven = false;     // a kinematic body travelling to `scene` during this step
  };
  // Trigger contacts between two objects: how many shape pairs touch, and what was delivered.
  struct Pair {
    ObjectRef a, b;
    int touching = 0;
    bool delivered = false;  // an enter was delivered and its exit not yet
    bool queued = false;     // in `changed`
  };
  using PairKey = std::pair<std::uint64_t, std::uint64_t>;

  Impl(World& w, Solver2D s) : world(w) { use(s); }

  World& world;
  Solver2D solver = Solver2D::Own;
  std::unique_ptr<physics2d::Backend> sim;
  glm::vec2 gravity{0, -9.81f};
  std::vector<Entry> entries;
  std::vector<std::size_t> freeEntries;
  std::unordered_map<std::uint64_t, std::size_t> entryOf;  // by the object's owner key
  std::map<PairKey, Pair> pairs;
  std::vector<PairKey> changed;  // pairs whose touching changed since the last delivery, in order

  void use(Solver2D s) {
    for (std::size_t slot = 0; slot < entries.size(); ++slot)
      if (entries[slot].body) {
        sim->destroy(slot);
        entries[slot].body = false;
        entries[slot].driven = false;
      }
    auto contacts = [this](std::size_t a, std::size_t b, int by) { contactChanged(a, b, by); };
    sim = s == Solver2D::Box2D ? physics2d::makeBox2DBackend(contacts) : nullptr;
    solver = sim ? Solver2D::Box2D : Solver2D::Own;
    if (!sim) sim = physics2d::makeOwnBackend(contacts);
    sim->setGravity(gravity);
  }

  void contactChanged(std::size_t slotA, std::size_t slotB, int by) {
    ObjectRef a = entries[slotA].object, b = entries[slotB].object;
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
    if (e.body) sim->destroy(slot);  // its touching contacts end here, while the slot still names it
    entryOf.erase(objectOwnerKey(e.object.id()));
    entries[slot] = Entry{};
    freeEntries.push_back(slot);
  }

  // Brings one body in line with its object before the step; false when the object needs none.
  bool sync(Entry& e, std::size_t slot, float seconds) {
    GameObject* o = e.object.get();
    if (!o || !o->activeInHierarchy()) return false;
    Wanted w = wantedOf(*o);
    if (!w.any) return false;
    const Pose now = scenePose(*o);
    if (!e.body) {
      e.velocity = w.body ? w.body->velocity : glm::vec2(0);
      sim->create(slot, w.settings, w.shapes, now, e.velocity);
      e.body = true;
      e.settings = w.settings;
      e.shapes = std::move(w.shapes);
      e.scene = now;
      e.before = sim->pose(slot);
      return true;
    }
    const BodySettings was = e.settings;
    e.settings = w.settings;
    sim->configure(slot, was, w.settings);
    if (w.shapes != e.shapes) {
      e.shapes = std::move(w.shapes);
      sim->reshape(slot, e.shapes, e.settings);
    }
    if (now != e.scene) {  // the scene moved the object since the last step
      if (w.settings.type == BodyType::Kinematic) {
        const Pose from = sim->pose(slot);
        sim->setVelocity(slot, (now.position - from.position) / seconds);
        sim->setSpin(slot, wrapRadians(now.angle - from.angle) / seconds);
        e.driven = true;
      } else {
        sim->place(slot, now);
      }
      e.scene = now;
    }
    if (w.body && !e.driven && w.body->velocity != e.velocity) {  // a script set the velocity
      sim->setVelocity(slot, w.body->velocity);
      e.velocity = w.body->velocity;
    }
    e.before = sim->pose(slot);
    return true;
  }

  // After the step: the bodies the simulation moved write their placement and velocity back.
  void writeBack(Entry& e, std::size_t slot) {
    GameObject* o = e.object.get();
    if (!o || !e.body || e.settings.type == BodyType::Static) return;
    if (e.driven) {  // it arrived where the scene put it; it goes on with the velocity it had
      e.driven = false;
      sim->place(slot, e.scene);
      sim->setVelocity(slot, e.velocity);
      sim->setSpin(slot, 0);
      return;
    }
    if (!e.settings.simulated) return;
    const Pose after = sim->pose(slot);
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
    e.velocity = sim->velocity(slot);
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
    sim->step(seconds);
    for (std::size_t slot = 0; slot < entries.size(); ++slot) writeBack(entries[slot], slot);
    deliverTriggers();
  }
};

Physics2D::Physics2D(World& world, Solver2D solver) : impl_(std::make_unique<Impl>(world, solver)) {}
Physics2D::~Physics2D() = default;

void Physics2D::setGravity(glm::vec2 gravity) {
  impl_->gravity = gravity;
  impl_->sim->setGravity(gravity);
}
glm::vec2 Physics2D::gravity() const { return impl_->gravity; }
void Physics2D::useSolver(Solver2D solver) { impl_->use(solver); }
Solver2D Physics2D::solver() const { return impl_->solver; }
void Physics2D::track(GameObject& object) { impl_->track(object); }
void Physics2D::step(float seconds) { impl_->step(seconds); }
std::size_t Physics2D::bodyCount() const { return impl_->sim->bodyCount(); }

void registerPhysicsComponents(ComponentRegistry& registry) {
  registry.add<Rigidbody2D>();
  registry.add<BoxCollider2D>();
  registry.add<CircleCollider2D>();
  registry.add<BoxCollider>();
  registry.add<SphereCollider>();
}

}  // namespace tinto
