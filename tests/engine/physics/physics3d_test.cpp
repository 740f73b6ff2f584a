/*
 * Checks box and sphere colliders in three ways: overlap of pairs, trigger enter and exit calls
 * over fixed steps, and raycasts. Plain Shape values describe a collider, and place() turns one
 * into an object in a world. The contact tests run on the Contacts fixture, where Mover components
 * shift objects in a fixed step and Recorder components write each trigger call into one shared
 * journal, stamped with a shared step count. An expected journal therefore fixes both the step of
 * a call and the order of the calls.
 */
#include "engine/physics/physics3d.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/fields.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

// Describes one collider and its object as a value, so that test tables can hold shapes before any
// world exists. The defaults give a plain unit box at the origin; size is read for boxes only and
// radius for spheres only.
struct Shape {
  enum Kind { Box, Sphere } kind = Box;
  glm::vec3 position{0};
  glm::vec3 euler{0};
  glm::vec3 scale{1};
  glm::vec3 size{1};  // a box's sides
  float radius = 0.5f;
  glm::vec3 center{0};
  bool trigger = false;
  int layer = 0;
};

// Builds the object and its collider from the description and returns the common base type, from
// which callers reach the object through gameObject(). Position, angles and scale are local, so
// with a parent they are relative to it.
Collider* place(World& world, const std::string& name, const Shape& s, GameObject* parent = nullptr) {
  GameObject* o = world.createObject(name, parent);
  o->transform().setLocalPosition(s.position);
  o->transform().setLocalEulerAngles(s.euler);
  o->transform().setLocalScale(s.scale);
  o->setLayer(s.layer);
  Collider* c = nullptr;
  if (s.kind == Shape::Box) {
    auto* box = o->addComponent<BoxCollider>();
    box->size = s.size;
    c = box;
  } else {
    auto* sphere = o->addComponent<SphereCollider>();
    sphere->radius = s.radius;
    c = sphere;
  }
  c->center = s.center;
  c->isTrigger = s.trigger;
  return c;
}

Shape box(glm::vec3 position, glm::vec3 euler = glm::vec3(0), glm::vec3 size = glm::vec3(1)) {
  Shape s;
  s.position = position;
  s.euler = euler;
  s.size = size;
  return s;
}
Shape sphere(glm::vec3 position, float radius = 0.5f) {
  Shape s;
  s.kind = Shape::Sphere;
  s.position = position;
  s.radius = radius;
  return s;
}
// Takes the shape by value and returns the changed copy, so these helpers can be nested in any
// order and a shared shape such as the unit box stays as it was.
Shape scaled(Shape s, glm::vec3 scale) {
  s.scale = scale;
  return s;
}
Shape centred(Shape s, glm::vec3 center) {
  s.center = center;
  return s;
}

TEST(Physics3D, OverlapOfBoxesAndSpheresTouchingCountsApartDoesNot) {
  const float d = 0.70710678f;  // half the diagonal of a unit square
  struct Case {
    const char* name;
    Shape a, b;
    bool overlap;
  };
  // A unit box at the origin against the second shape, unless the case says otherwise.
  const Shape unit = box({0, 0, 0});
  // Two thin rods, each turned 45 degrees about its own length, crossing at right angles one above
  // the other: no face normal parts them, only the cross product of their lengths (0.2828 apart).
  const Shape rodX = box({0, 0, 0}, {45, 0, 0}, {4, 0.2f, 0.2f});
  // Turned 45 degrees, each 0.2 wide rod reaches 0.1 * 1.4142 = 0.1414 towards the other, 0.2828
  // together: a height of 0.3 leaves a gap and 0.27 does not. On the face normals the length of
  // the other rod covers the gap, so a test of those alone would report an overlap in both cases.
  const auto rodY = [](float z) { return box({0, 0, z}, {0, 45, 0}, {0.2f, 4, 0.2f}); };
  // Several numbers tell a right rule from a near miss. The box offset by 1 and scaled by 2 is
  // centred at x = 2 and spans 1..3, clear of the unit box; an unscaled offset would give 0..2 and
  // overlap. The sphere scaled by (1, -3, 2) has radius 0.5 * 3 = 1.5, and 1.5 + 0.5 reaches the
  // distance of 1.9; taking 2 as the largest scale would give only 1.5.
  const std::vector<Case> cases{
      {"boxes face to face, touching", unit, box({1, 0, 0}), true},
      {"boxes face to face, just apart", unit, box({1.001f, 0, 0}), false},
      {"box turned 45, corner just in", unit, box({0.5f + d - 0.01f, 0, 0}, {0, 0, 45}), true},
      {"box turned 45, corner just out", unit, box({0.5f + d + 0.01f, 0, 0}, {0, 0, 45}), false},
      {"crossed rods, edges apart", rodX, rodY(0.3f), false},
      {"crossed rods, edges crossing", rodX, rodY(0.27f), true},
      {"box scaled by 2 reaches", unit, scaled(box({1.4f, 0, 0}), {2, 2, 2}), true},
      {"box centre offset in local space, scaled", unit, scaled(centred(box({0, 0, 0}), {1, 0, 0}), {2, 1, 1}), false},
      {"flat box (scale z 0) still touches", unit, scaled(box({0, 0, 0.5f}), {1.2f, 1.2f, 0}), true},
      {"sphere on a face, touching", unit, sphere({1, 0, 0}), true},
      {"sphere on a face, just apart", unit, sphere({1.001f, 0, 0}), false},
      {"sphere at an edge, in", unit, sphere({0.85f, 0.85f, 0}), true},     // 0.495 from the edge
      {"sphere at an edge, out", unit, sphere({0.86f, 0.86f, 0}), false},   // 0.509: its bounds would touch
      {"sphere at a corner, in", unit, sphere({0.78f, 0.78f, 0.78f}), true},  // 0.485 from the corner
      {"sphere at a corner, out", unit, sphere({0.8f, 0.8f, 0.8f}), false},   // 0.520
      {"sphere at a turned box's corner, in", box({0, 0, 0}, {0, 0, 45}), sphere({d + 0.49f, 0, 0}), true},
      {"sphere at a turned box's corner, out", box({0, 0, 0}, {0, 0, 45}), sphere({d + 0.51f, 0, 0}), false},
      {"spheres touching", sphere({0, 0, 0}), sphere({0, 1, 0}), true},
      {"spheres just apart", sphere({0, 0, 0}), sphere({0, 1.001f, 0}), false},
      {"sphere grows with its largest absolute scale", sphere({0, 0, 0}), scaled(sphere({0, 1.9f, 0}), {1, -3, 2}), true},
      {"sphere centre offset in local space", sphere({0, 0, 0}), centred(sphere({0, 3, 0}), {0, -2, 0}), true},
  };
  for (const Case& c : cases) {
    World world;
    Collider* a = place(world, "a", c.a);
    Collider* b = place(world, "b", c.b);
    EXPECT_EQ(collidersOverlap(*a, *b), c.overlap) << c.name;
    // The answer must not depend on the order of the arguments, which matters most where a box
    // meets a sphere and the two kinds change places.
    EXPECT_EQ(collidersOverlap(*b, *a), c.overlap) << c.name << " (swapped)";
  }
}

TEST(Physics3D, ShapesFollowTheParentsPlacement) {
  World world;
  GameObject* parent = world.createObject("parent");
  parent->transform().setLocalPosition({10, 0, 0});
  parent->transform().setLocalEulerAngles({0, 0, 90});
  parent->transform().setLocalScale({2, 2, 2});
  // Local (1, 0, 0) under the parent is world (10, 2, 0); the box is 2 x 4 x 2, turned so that its
  // length lies along x: it spans x 8..12 and y 1..3.
  Collider* child = place(world, "child", box({1, 0, 0}, {0, 0, 0}, {1, 2, 1}), parent);
  // The sphere's lowest point is y = 3.1, just over the box's top at 3. A box that took its place
  // from the parent but not its turn would reach up to y = 4 and wrongly overlap.
  EXPECT_FALSE(collidersOverlap(*child, *place(world, "above", sphere({10, 3.6f, 0}, 0.5f))));
  // The nearest point is x = 12.1, past the end at 12; the sphere on the next line starts at x =
  // 11.9 and is in. Together they pin the turned and scaled length from both sides.
  EXPECT_FALSE(collidersOverlap(*child, *place(world, "beside", sphere({12.6f, 2, 0}, 0.5f))));
  EXPECT_TRUE(collidersOverlap(*child, *place(world, "along", sphere({12.4f, 2, 0}, 0.5f))));
}

// Notes its object's trigger calls as "<fixed step> <object>:<enter|exit> <other>".
struct Recorder : Component {
  TINTO_COMPONENT(Recorder)
 public:
  // Not owned. Both this and the step pointer must be set before the first trigger call, since
  // note() follows them without a check.
  std::vector<std::string>* journal = nullptr;
  const int* step = nullptr;
  std::function<void(Recorder&, GameObject&)> onEnter;  // runs after the note

  void note(const char* what, const GameObject& other) {
    journal->push_back(std::to_string(*step) + " " + gameObject().name() + ":" + what + " " + other.name());
  }
  void onTriggerEnter(GameObject& other) override {
    note("enter", other);
    // The hook is optional, and most recorders leave it empty. Because the note is already
    // written, the journal keeps the call even when the hook destroys or adds objects.
    if (onEnter) onEnter(*this, other);
  }
  void onTriggerExit(GameObject& other) override { note("exit", other); }
};

// Moves its object a fixed distance every fixed step and counts the steps.
struct Mover : Component {
  TINTO_COMPONENT(Mover)
 public:
  // A distance per fixed step, not per second: 0.1 moves the object by 0.1 in each step.
  glm::vec3 velocity{0};
  // Optional; the fixture sets it on its clock alone, so that several movers do not count the same
  // step more than once.
  int* steps = nullptr;
  void onFixedUpdate() override {
    transform().setLocalPosition(transform().localPosition() + velocity);
    if (steps) ++*steps;
  }
};

// One fixed step per frame after the first; objects with recorders, a counter of fixed steps.
struct Contacts : Harness {
  Contacts() : Harness(testing::fixtureAssets(), 0.02) {
    // The clock has no collider and no velocity: it stands still and only counts. Calls made in
    // the first fixed step are expected to carry a 1, so the count must already be raised when
    // contacts are worked out.
    clock = engine.world().createObject("clock")->addComponent<Mover>();
    clock->steps = &steps;
    engine.registry().add<Recorder>();
  }
  // Places a collider whose object reports to this fixture's journal and step count. The order of
  // these calls matters to the expected journals: of two objects in a contact, the one added first
  // hears first.
  Collider* add(const std::string& name, Shape s) {
    Collider* c = place(engine.world(), name, s);
    auto* r = c->gameObject().addComponent<Recorder>();
    r->journal = &journal;
    r->step = &steps;
    return c;
  }
  // On a new fixture the first frame brings no fixed step, so frames(2) ends after step 1 and
  // frames(61) after step 60. Later calls add one step per frame.
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  Physics3D& physics() { return engine.physics3d(); }

  Mover* clock = nullptr;
  int steps = 0;
  std::vector<std::string> journal;
};

Shape trigger(Shape s) {
  s.trigger = true;
  return s;
}

TEST(Physics3D, ABallThroughATriggerBeginsOnceAndEndsOnceAndPlainCollidersMeetNothing) {
  Contacts h;
  h.add("Zone", trigger(box({0, 0, 0})));
  h.add("Wall", box({3, 0, 0}));  // not a trigger: the ball passes it with no call
  Collider* ball = h.add("Ball", sphere({-2, 0, 0}, 0.25f));
  auto* mover = ball->gameObject().addComponent<Mover>();
  mover->velocity = {0.1f, 0, 0};
  // In reach of the zone while |x| <= 0.75: from step 13 (x = -0.7) to step 27 (x = 0.7).
  h.frames(61);
  // At step 60 the ball is at x = 4. It overlapped the wall from step 43 (x = 2.3) to step 57 (x =
  // 3.7), so the absence of the wall from the journal is a real result and not a ball that stopped
  // short.
  EXPECT_EQ(h.steps, 60);
  EXPECT_EQ(h.journal, (std::vector<std::string>{"13 Zone:enter Ball", "13 Ball:enter Zone",
                                                 "28 Zone:exit Ball", "28 Ball:exit Zone"}));
  EXPECT_EQ(h.physics().contactCount(), 0u);
}

// A contact can end in two ways. If both objects live on, both hear an exit at the next fixed
// step; if either object is destroyed, the contact is dropped and not even the survivor is called.
TEST(Physics3D, AContactEndsWhenAColliderIsSwitchedOffAndIsForgottenWhenAnObjectDies) {
  struct Case {
    const char* name;
    std::function<void(Collider& zone, Collider& ball)> change;
    std::vector<std::string> after;
    // Only the collider switched off and on between two steps leaves a contact, because no fixed
    // step sees it off.
    std::size_t contactsLeft = 0;
  };
  // The change comes after step 1, so the exit is due in step 2. Destroying only the collider
  // gives step 3 instead: the destroy is carried out at the end of the frame that runs step 2, so
  // that step still finds the overlap.
  const std::vector<std::string> ends{"2 Zone:exit Ball", "2 Ball:exit Zone"};
  const std::vector<Case> cases{
      {"ball's collider disabled", [](Collider&, Collider& b) { b.setEnabled(false); }, ends},
      {"ball deactivated", [](Collider&, Collider& b) { b.gameObject().setActive(false); }, ends},
      {"ball's collider destroyed", [](Collider&, Collider& b) { b.world().destroy(&b); }, {"3 Zone:exit Ball", "3 Ball:exit Zone"}},
      {"ball moved away", [](Collider&, Collider& b) { b.transform().setPosition({5, 0, 0}); }, ends},
      {"zone no longer a trigger", [](Collider& z, Collider&) { z.isTrigger = false; }, ends},
      {"ball's collider off and on again between steps", [](Collider&, Collider& b) { b.setEnabled(false); b.setEnabled(true); }, {}, 1},
      {"ball destroyed", [](Collider&, Collider& b) { b.world().destroy(&b.gameObject()); }, {}},
      {"zone destroyed", [](Collider& z, Collider&) { z.world().destroy(&z.gameObject()); }, {}},
  };
  for (const Case& c : cases) {
    Contacts h;
    Collider* zone = h.add("Zone", trigger(box({0, 0, 0})));
    Collider* ball = h.add("Ball", sphere({0.2f, 0, 0}));
    h.frames(2);  // the first fixed step: the contact begins
    // Stops here if the contact never began, since a missing exit would then prove nothing.
    ASSERT_EQ(h.journal, (std::vector<std::string>{"1 Zone:enter Ball", "1 Ball:enter Zone"})) << c.name;
    h.journal.clear();
    c.change(*zone, *ball);  // between frames; a destroy is carried out at the end of the next one
    // Runs steps 2 to 5, which leaves room for a late or repeated call to show up in the journal.
    h.frames(4);
    EXPECT_EQ(h.journal, c.after) << c.name;
    EXPECT_EQ(h.physics().contactCount(), c.contactsLeft) << c.name;
  }
}

TEST(Physics3D, SwitchedBackOnWhileOverlappingBeginsANewContact) {
  Contacts h;
  h.add("Zone", trigger(box({0, 0, 0})));
  Collider* ball = h.add("Ball", sphere({0, 0, 0}));
  h.frames(2);
  ball->setEnabled(false);
  // This frame's fixed step sees the collider off and ends the contact. Without it, switching off
  // and on would leave the old contact in place and no second enter would come.
  h.frames(1);
  ball->setEnabled(true);
  h.frames(1);
  EXPECT_EQ(h.journal, (std::vector<std::string>{"1 Zone:enter Ball", "1 Ball:enter Zone", "2 Zone:exit Ball",
                                                 "2 Ball:exit Zone", "3 Zone:enter Ball", "3 Ball:enter Zone"}));
}

TEST(Physics3D, ACallbackMayDestroyTheOtherAndAddCollidersThatJoinAtTheNextStep) {
  Contacts h;
  Collider* zone = h.add("Zone", trigger(box({0, 0, 0})));
  Collider* ball = h.add("Ball", sphere({-1.2f, 0, 0}, 0.25f));
  ball->gameObject().addComponent<Mover>()->velocity = {0.1f, 0, 0};
  // The zone swallows what enters it and sets out a trigger sphere of its own at once.
  zone->gameObject().getComponent<Recorder>()->onEnter = [&h](Recorder& self, GameObject& other) {
    // The late sphere enters the zone too and runs this same hook; without the name check the zone
    // would destroy it as well.
    if (other.name() != "Ball") return;
    // The destroy is deferred, so the ball is still there to receive its own enter call after this
    // one.
    self.world().destroy(&other);
    if (!h.engine.find("Late")) h.add("Late", trigger(sphere({0.5f, 0, 0})));
  };
  // Runs steps 1 to 11. The late sphere is added during the calls of step 5 and first takes part
  // in step 6.
  h.frames(12);
  // Step 5 (x = -0.7): both hear the begin, though the ball is on its way out; it dies at the frame's end.
  EXPECT_EQ(h.journal, (std::vector<std::string>{"5 Zone:enter Ball", "5 Ball:enter Zone", "6 Zone:enter Late",
                                                 "6 Late:enter Zone"}));
  EXPECT_EQ(h.engine.find("Ball"), nullptr);
  // The one contact left is the zone with the late sphere; the ball's went with the ball.
  EXPECT_EQ(h.physics().contactCount(), 1u);
}

TEST(Physics3D, ACopyKeepsItsColliderFieldsAndTakesPartFromItsFirstStep) {
  Contacts h;
  Collider* zone = h.add("Zone", trigger(centred(box({0, 0, 0}, {0, 0, 0}, {2, 1, 1}), {0, 1, 0})));
  zone->gameObject().setLayer(4);
  h.add("Ball", sphere({20.9f, 1, 0}));  // in reach of a copy at x = 20 only through the copied size and centre
  GameObject* copy = h.engine.world().instantiate(zone->gameObject());
  copy->transform().setPosition({20, 0, 0});
  auto* recorder = copy->getComponent<Recorder>();
  // The copy's recorder is wired up before any fixed step runs, so its first trigger call already
  // has a journal to write to.
  recorder->journal = &h.journal;
  recorder->step = &h.steps;
  h.frames(2);
  // The copy's collider came after the ball's: the ball hears first.
  EXPECT_EQ(h.journal, (std::vector<std::string>{"1 Ball:enter Zone(Clone)", "1 Zone(Clone):enter Ball"}));
  // The copied centre puts the box at y 0.5..1.5, so a ray at y = 0.9 meets it; around a centre of
  // zero it would end at y = 0.5 and be missed. The mask admits layer 4 alone, so the hit also
  // shows that the layer was copied.
  const auto hit = h.physics().raycast({20, 0.9f, -5}, {0, 0, 1}, Physics3D::kNoLimit, 1 << 4);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.get(), copy);
}

// No frame is run between placing the colliders and casting, so a ray must see objects as they
// stand now and not as of the last fixed step.
TEST(Physics3D, RaycastFindsTheNearestHitWithinReachOnTheMaskedLayers) {
  Harness h;
  World& w = h.engine.world();
  auto on = [](Shape s, int layer) {
    s.layer = layer;
    return s;
  };
  // Near and Far stand in line along z with their front points at 4.5 and 9.5. Ghost and Turned
  // stand to the sides at x = 3 and x = -3, each alone on its line, and the four are on different
  // layers, Turned on the default 0.
  place(w, "Near", on(box({0, 0, 5}), 1));
  place(w, "Far", on(sphere({0, 0, 10}), 3));
  place(w, "Ghost", on(trigger(sphere({3, 0, 5})), 2));
  place(w, "Turned", box({-3, 0, 5}, {0, 45, 0}));
  const float inf = Physics3D::kNoLimit;
  const int all = Physics3D::kAllLayers;
  const float d = 0.70710678f;
  struct Case {
    const char* name;
    glm::vec3 origin, direction;
    float maxDistance;
    int mask;
    TriggerHits triggers;
    const char* hit;  // nullptr: a miss
    float distance;
    glm::vec3 normal;
  };
  const TriggerHits hitT = TriggerHits::Hit;
  // A ray that starts inside Near passes it over and hits Far at 9.5 - 5 = 4.5. At 0.3 off the
  // centre of Far, with radius 0.5, the surface lies 0.4 before the centre: distance 10 - 0.4 =
  // 9.6, normal (0, 0.3, -0.4) / 0.5. The turned box has its near edge at 5 - d, and 0.2 to the
  // side its face lies 0.2 deeper, giving 5.2 - d.
  const std::vector<Case> cases{
      {"nearest of two in line", {0, 0, 0}, {0, 0, 1}, inf, all, hitT, "Near", 4.5f, {0, 0, -1}},
      {"short of the nearest", {0, 0, 0}, {0, 0, 1}, 4.4f, all, hitT, nullptr, 0, {}},
      {"reach ends on the surface", {0, 0, 0}, {0, 0, 1}, 4.5f, all, hitT, "Near", 4.5f, {0, 0, -1}},
      {"mask leaves out the nearer", {0, 0, 0}, {0, 0, 1}, inf, 1 << 3, hitT, "Far", 9.5f, {0, 0, -1}},
      {"mask leaves out both", {0, 0, 0}, {0, 0, 1}, inf, (1 << 0) | (1 << 2), hitT, nullptr, 0, {}},
      {"direction of any length", {0, 0, 0}, {0, 0, 3}, inf, all, hitT, "Near", 4.5f, {0, 0, -1}},
      {"origin inside the nearer", {0, 0, 5}, {0, 0, 1}, inf, all, hitT, "Far", 4.5f, {0, 0, -1}},
      {"off the centre of a sphere", {0, 0.3f, 0}, {0, 0, 1}, inf, 1 << 3, hitT, "Far", 9.6f, {0, 0.6f, -0.8f}},
      {"pointing away", {0, 0, 0}, {0, 0, -1}, inf, all, hitT, nullptr, 0, {}},
      {"zero direction", {0, 0, 0}, {0, 0, 0}, inf, all, hitT, nullptr, 0, {}},
      {"a trigger is hit", {3, 0, 0}, {0, 0, 1}, inf, all, hitT, "Ghost", 4.5f, {0, 0, -1}},
      {"unless triggers are left out", {3, 0, 0}, {0, 0, 1}, inf, all, TriggerHits::Ignore, nullptr, 0, {}},
      {"a turned box's face", {-2.8f, 0, 0}, {0, 0, 1}, inf, all, hitT, "Turned", 5.2f - d, {d, 0, -d}},
  };
  for (const Case& c : cases) {
    const auto hit = h.engine.physics3d().raycast(c.origin, c.direction, c.maxDistance, c.mask, c.triggers);
    ASSERT_EQ(hit.has_value(), c.hit != nullptr) << c.name;
    // Leaving on a miss also keeps the zero direction away from the normalize below, which would
    // divide by zero.
    if (!hit) continue;
    ASSERT_TRUE(hit->object) << c.name;
    EXPECT_EQ(hit->object->name(), c.hit) << c.name;
    EXPECT_EQ(&hit->collider->gameObject(), hit->object.get()) << c.name;
    EXPECT_NEAR(hit->distance, c.distance, 1e-4f) << c.name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(hit->normal[i], c.normal[i], 1e-4f) << c.name;
      // Distance is in world units whatever the length of the direction, so the direction is
      // normalized first: (0, 0, 3) must still give z = 4.5 and not 13.5.
      EXPECT_NEAR(hit->point[i], c.origin[i] + glm::normalize(c.direction)[i] * c.distance, 1e-4f) << c.name;
    }
  }
  // Switched off, a collider is not hit; back on, it is.
  GameObject* near = h.engine.find("Near");
  near->getComponent<Collider>()->setEnabled(false);
  // Far is right behind Near on this ray, so getting Far shows that Near was skipped rather than
  // that the ray failed.
  EXPECT_EQ(h.engine.physics3d().raycast({0, 0, 0}, {0, 0, 1})->object.get(), h.engine.find("Far"));
  near->getComponent<Collider>()->setEnabled(true);
  near->setActive(false);
  // Here the collider itself is enabled again and only its object is inactive, which must hide it
  // just the same.
  EXPECT_EQ(h.engine.physics3d().raycast({0, 0, 0}, {0, 0, 1})->object.get(), h.engine.find("Far"));
  near->setActive(true);
  EXPECT_EQ(h.engine.physics3d().raycast({0, 0, 0}, {0, 0, 1})->object.get(), near);
}

TEST(Physics3D, ARayFromAScreenPointThroughTheMainCameraHitsWhatIsUnderIt) {
  Harness h;
  World& w = h.engine.world();
  GameObject* eye = w.createObject("Main Camera");
  eye->setTag("MainCamera");
  eye->transform().setPosition({0, 2, -10});
  eye->transform().setEulerAngles({10, 0, 0});
  auto* camera = eye->addComponent<Camera>();
  camera->orthographic = false;
  place(w, "Left", box({-2, 0, 0}));
  place(w, "Right", sphere({2, 0, 0}));
  place(w, "Back", box({0, 0, 6}, {0, 0, 0}, {3, 3, 0.1f}));
  // A small card halfway between the camera and the back board's centre hides that centre.
  place(w, "Front", box(glm::mix(eye->transform().position(), glm::vec3(0, 0, 6), 0.5f), {10, 0, 0}, {0.2f, 0.2f, 0}));
  // The taps below go through Camera::main, so it has to resolve to this camera first.
  ASSERT_EQ(Camera::main(w), camera);
  struct Case {
    glm::vec3 aim;     // the world point whose screen point is tapped
    const char* hit;   // nullptr: nothing there
  };
  // The ray to Back passes the card's depth, z = -2, at (0.6, 1.6), well clear of the card around
  // (0, 1). The aim at Back's centre runs straight through the card, so the nearer Front must win.
  for (const Case& c : std::vector<Case>{{{-2, 0.3f, 0}, "Left"},
                                         {{2, -0.2f, 0}, "Right"},
                                         {{1.2f, 1.2f, 6}, "Back"},
                                         {{0, 0, 6}, "Front"},
                                         {{4, 3, 0}, nullptr}}) {
    // Goes from world to screen and back to a ray. Only x and y are handed on, as with a real tap,
    // so the depth of the aimed point is lost and the raycast has to find it again.
    const glm::vec3 screen = Camera::main(w)->worldToScreenPoint(c.aim);
    const auto hit = h.engine.physics3d().raycast(Camera::main(w)->screenPointToRay({screen.x, screen.y}), 10000);
    ASSERT_EQ(hit.has_value(), c.hit != nullptr) << c.aim.x << "," << c.aim.y;
    if (hit) {
      EXPECT_EQ(hit->object->name(), c.hit);
    }
  }
}

}  // namespace
}  // namespace tinto
