/*
 * Runs the engine's 2D physics through scene objects, once on Box2D and once on the project's own
 * solver, and expects the same rules from both. Sim sets up an engine on the chosen solver and
 * makes objects whose trigger contacts are written to one shared journal. A test places objects,
 * advances whole frames and then checks transforms, body counts and the journal's lines. Changes
 * made to the scene between frames take effect in the physics at the next step, so tests advance
 * at least one frame before checking them.
 */
#include "engine/physics/physics2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <string>

#include "engine/core/fields.h"
#include "support/harness.h"
#include "support/solvers.h"

namespace tinto {
namespace {

// Notes every trigger contact of its object as "self enter other" / "self exit other".
struct Contacts : Component {
  TINTO_COMPONENT(Contacts)
 public:
  // Borrowed from the Sim and used without a null check, so it must be set before the first
  // contact.
  std::vector<std::string>* journal = nullptr;
  bool destroyOther = false;  // destroys whatever enters
  void onTriggerEnter2D(GameObject& other) override {
    // Noted before the destroy below, so the line is there even when the other object goes.
    journal->push_back(gameObject().name() + " enter " + other.name());
    if (destroyOther) world().destroy(&other);
  }
  void onTriggerExit2D(GameObject& other) override { journal->push_back(gameObject().name() + " exit " + other.name()); }
};

// An engine with one fixed step a frame on the solver under test, and objects with bodies and colliders.
struct Sim : testing::Harness {
  // The component type is registered and the solver chosen before any object exists. With the
  // empty first frame already spent here, every frame() in a test is exactly one fixed step of
  // 0.02 s.
  explicit Sim(Solver2D solver) : Harness(testing::fixtureAssets(), 0.02) {
    engine.registry().add<Contacts>();
    engine.physics2d().useSolver(solver);
    frame();  // t = 0 runs no fixed step
  }

  std::vector<std::string> journal;

  // An object at `at`; with a body type it gets a Rigidbody2D, without it its colliders are static.
  GameObject* object(const char* name, glm::vec2 at, std::optional<BodyType> type) {
    GameObject* o = engine.world().createObject(name);
    o->transform().setPosition({at, 0});
    // No type means no Rigidbody2D at all, which is different from a body of static type: the
    // colliders then belong to the scene's fixed surroundings.
    if (type) o->addComponent<Rigidbody2D>()->bodyType = *type;
    o->addComponent<Contacts>()->journal = &journal;
    return o;
  }
  GameObject* box(const char* name, glm::vec2 at, glm::vec2 size, std::optional<BodyType> type, bool trigger = false) {
    GameObject* o = object(name, at, type);
    auto* c = o->addComponent<BoxCollider2D>();
    // The full size, not half extents: {4, 1} reaches from -2 to 2 and from -0.5 to 0.5.
    c->size = size;
    c->isTrigger = trigger;
    return o;
  }
  GameObject* ball(const char* name, glm::vec2 at, float radius, std::optional<BodyType> type, bool trigger = false) {
    GameObject* o = object(name, at, type);
    auto* c = o->addComponent<CircleCollider2D>();
    c->radius = radius;
    c->isTrigger = trigger;
    return o;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Counts whole lines that match exactly, over everything since the journal was last cleared.
  long count(const std::string& line) const { return std::count(journal.begin(), journal.end(), line); }
};

glm::vec2 at(GameObject* o) { return glm::vec2(o->transform().position()); }

// Every case runs on Box2D and on our own solver: the scene glue and the rules are the same.
class Physics2DTest : public ::testing::TestWithParam<Solver2D> {};

TEST_P(Physics2DTest, ABodyFallsThroughATriggerThatBeginsAndEndsOncePerObjectPair) {
  Sim s(GetParam());
  GameObject* ball = s.ball("ball", {0, 5}, 0.5f, BodyType::Dynamic);
  // Both circles reach the zone, but contacts are counted per object pair, so each side must hear
  // a single enter and a single exit.
  auto* second = ball->addComponent<CircleCollider2D>();  // two fixtures, one object
  second->offset = {0.3f, 0};
  second->radius = 0.5f;
  // Sets a z of 3, which the 2D step must carry through untouched.
  ball->transform().setPosition({0, 5, 3});
  s.box("zone", {0, 0}, {4, 1}, std::nullopt, /*trigger=*/true);

  s.steps(50);  // one second: y = 5 - g t^2 / 2 (by steps of the integrator)
  // About -0.003 after 50 steps, so the ball is in the middle of the zone and no exit may have
  // been noted yet.
  EXPECT_NEAR(at(ball).y, 5 - 9.81f * 0.02f * 0.02f * 50 * 51 / 2, 1e-3f);
  EXPECT_EQ(ball->transform().position().z, 3) << "the scene keeps its z";
  EXPECT_NEAR(ball->getComponent<Rigidbody2D>()->velocity.y, -9.81f, 0.05f);
  EXPECT_EQ(s.journal, (std::vector<std::string>{"ball enter zone", "zone enter ball"}));

  s.steps(50);  // far below the zone now
  EXPECT_EQ(s.journal, (std::vector<std::string>{"ball enter zone", "zone enter ball", "ball exit zone", "zone exit ball"}));

  // Put back above the zone by a script: the body is placed there and falls through again.
  ball->transform().setPosition({0, 2, 3});
  s.steps(1);
  // The wide tolerance leaves room for one step at the speed reached by then: 9.81 * 2.02 * 0.02
  // is about 0.4.
  EXPECT_NEAR(at(ball).y, 2, 0.5f);
  s.steps(40);
  // The journal was not cleared, so 2 is the first pass plus this one.
  EXPECT_EQ(s.count("zone enter ball"), 2);
  EXPECT_EQ(s.count("zone exit ball"), 2);
}

TEST_P(Physics2DTest, BodiesRestOnAStaticFloorAtTheirScaledSize) {
  struct Case {
    const char* what;
    bool circle;
    float scale;
    float restY;  // the centre of the upper of two stacked bodies, on a floor whose top is y = 0
  };
  // The scale applies to each body's size, so the upper centre is one and a half scaled heights
  // above the floor: 1.5 at scale 1, 3 at scale 2. At scale 1.5 the box is 1.5 high and the ball's
  // radius is 0.75, which gives 2.25.
  for (const Case& c : {Case{"unit boxes", false, 1, 1.5f}, Case{"boxes at scale 2", false, 2, 3},
                        Case{"a ball on a box at scale 1.5", true, 1.5f, 2.25f}}) {
    Sim s(GetParam());
    s.box("floor", {0, -0.5f}, {20, 1}, std::nullopt);
    GameObject* lower = s.box("lower", {0.1f, 2}, {1, 1}, BodyType::Dynamic);
    GameObject* upper = c.circle ? s.ball("upper", {-0.1f, 5}, 0.5f, BodyType::Dynamic)
                                 : s.box("upper", {-0.1f, 5}, {1, 1}, BodyType::Dynamic);
    // Scaled after the colliders were given their sizes; the sizes stay local and the physics must
    // multiply them.
    for (GameObject* o : {lower, upper}) o->transform().setLocalScale(glm::vec3(c.scale));
    s.steps(200);
    EXPECT_NEAR(at(lower).y, c.scale * 0.5f, 0.03f) << c.what;
    EXPECT_NEAR(at(upper).y, c.restY, 0.05f) << c.what;
    EXPECT_NEAR(glm::length(upper->getComponent<Rigidbody2D>()->velocity), 0, 0.01f) << c.what;
    EXPECT_TRUE(s.journal.empty()) << c.what << ": solid contacts are no triggers";
  }
}

TEST_P(Physics2DTest, ABodySwitchedOffOrDeactivatedLeavesItsContactsAndComesBack) {
  for (bool deactivate : {false, true}) {
    Sim s(GetParam());
    GameObject* ball = s.ball("ball", {0, 0}, 0.5f, BodyType::Dynamic);
    // So large that the ball cannot fall out of it during the test, so any exit must come from
    // switching the body off.
    s.box("zone", {0, 0}, {100, 100}, std::nullopt, /*trigger=*/true);
    s.steps(5);
    ASSERT_EQ(s.journal, (std::vector<std::string>{"ball enter zone", "zone enter ball"}));
    s.journal.clear();

    auto* body = ball->getComponent<Rigidbody2D>();
    if (deactivate) ball->setActive(false);
    else body->simulated = false;
    // The change takes effect in this step, so the place to hold is read after it.
    s.steps(1);
    const glm::vec2 held = at(ball);
    s.steps(10);
    EXPECT_EQ(at(ball), held) << deactivate << ": it does not move";
    // An inactive object hears nothing.
    const std::vector<std::string> exits = deactivate ? std::vector<std::string>{"zone exit ball"}
                                                      : std::vector<std::string>{"ball exit zone", "zone exit ball"};
    EXPECT_EQ(s.journal, exits) << deactivate;
    // A body that is not simulated still exists and counts, while deactivating the object removes
    // its body, leaving only the zone's.
    EXPECT_EQ(s.engine.physics2d().bodyCount(), deactivate ? 1u : 2u);
    s.journal.clear();

    if (deactivate) ball->setActive(true);
    else body->simulated = true;
    s.steps(10);
    EXPECT_LT(at(ball).y, held.y - 0.1f) << deactivate << ": it falls again";
    // Coming back counts as a new contact, so both sides get their enter again although the ball
    // never left the zone's area.
    EXPECT_EQ(s.journal, (std::vector<std::string>{"ball enter zone", "zone enter ball"})) << deactivate;
  }
}

TEST_P(Physics2DTest, AKinematicBodyFollowsTheSceneAndPushesADynamicOne) {
  Sim s(GetParam());
  s.engine.physics2d().setGravity({0, 0});
  GameObject* pusher = s.box("pusher", {0, 0}, {1, 1}, BodyType::Kinematic);
  GameObject* pushed = s.box("pushed", {1.5f, 0}, {1, 1}, BodyType::Dynamic);
  for (int i = 1; i <= 20; ++i) {
    // Moved by its transform alone, as a script would do it, at 0.1 a step or 5 units a second.
    // The physics has to derive that motion itself in order to push.
    pusher->transform().setPosition({0.1f * static_cast<float>(i), 0, 0});
    s.steps(1);
  }
  EXPECT_NEAR(at(pusher).x, 2, 1e-5f) << "the scene's placement stands";
  // With the pusher at 2, two half widths put the touching box at 3; the 0.1 below that allows for
  // a little overlap.
  EXPECT_GT(at(pushed).x, 2.9f) << "pushed ahead of the pusher";
  EXPECT_GT(pushed->getComponent<Rigidbody2D>()->velocity.x, 0);

  // Left alone, the kinematic body stays where the scene put it.
  s.steps(10);
  EXPECT_NEAR(at(pusher).x, 2, 1e-5f);
}

TEST_P(Physics2DTest, ACallbackThatDestroysAnObjectInContactIsSafe) {
  Sim s(GetParam());
  GameObject* zone = s.box("zone", {0, 0}, {10, 1}, std::nullopt, /*trigger=*/true);
  // The zone destroys each ball from inside its own enter callback, while the contacts of that
  // same step are still being delivered.
  zone->getComponent<Contacts>()->destroyOther = true;
  s.ball("a", {-1, 1}, 0.5f, BodyType::Dynamic);
  s.ball("b", {1, 1}, 0.5f, BodyType::Dynamic);  // both enter in the same step
  GameObject* pool = s.box("pool", {20, 0}, {4, 4}, std::nullopt, /*trigger=*/true);
  GameObject* c = s.ball("c", {20, 0}, 0.3f, BodyType::Dynamic);
  // Keeps c in the pool, so a contact is still open when c is destroyed below.
  c->getComponent<Rigidbody2D>()->gravityScale = 0;
  s.steps(20);
  EXPECT_EQ(s.count("zone enter a"), 1);
  EXPECT_EQ(s.count("zone enter b"), 1);
  EXPECT_EQ(s.count("pool enter c"), 1);
  EXPECT_EQ(s.engine.find("a"), nullptr);
  EXPECT_EQ(s.engine.find("b"), nullptr);
  EXPECT_EQ(s.count("zone exit a") + s.count("zone exit b"), 0) << "no object to name";
  // The zone, the pool and c: the destroyed balls' bodies must be gone as well as their objects.
  EXPECT_EQ(s.engine.physics2d().bodyCount(), 3u);

  // Destroyed at once between frames, mid-contact: the body goes at the next step.
  s.engine.world().destroyImmediate(c);
  s.steps(2);
  EXPECT_EQ(s.engine.physics2d().bodyCount(), 2u);
  // The pool hears no exit either, since the callback takes a reference to the other object and
  // that no longer exists.
  EXPECT_EQ(s.count("pool exit c"), 0);
  s.engine.world().destroyImmediate(zone);
  s.engine.world().destroyImmediate(pool);
  s.steps(1);
  EXPECT_EQ(s.engine.physics2d().bodyCount(), 0u);
}

TEST_P(Physics2DTest, ACopyOfAnInactiveTemplateGetsItsBodyWhenActivated) {
  Sim s(GetParam());
  GameObject* fruit = s.ball("fruit", {0, 3}, 0.5f, BodyType::Dynamic, /*trigger=*/true);
  fruit->setActive(false);
  s.box("box", {0, 0}, {4, 1}, std::nullopt, /*trigger=*/true);
  s.steps(1);
  // Only the box: an inactive object has no body.
  EXPECT_EQ(s.engine.physics2d().bodyCount(), 1u);
  GameObject* copy = s.engine.world().instantiate(*fruit);
  // The copy's Contacts is pointed at this Sim's journal before activation, as it has to be set
  // before any contact.
  copy->getComponent<Contacts>()->journal = &s.journal;
  copy->setActive(true);
  copy->transform().setPosition({0, 1.5f, 0});
  // The fall of 9.81 * 0.0004 * 465 = 1.8 takes the copy from 1.5 to about -0.3, into the box but
  // not out of it. Both colliders are triggers, so nothing stops it.
  s.steps(30);
  EXPECT_EQ(s.engine.physics2d().bodyCount(), 2u);
  EXPECT_EQ(s.count("box enter fruit(Clone)"), 1);
  EXPECT_EQ(at(fruit).y, 3) << "the template stays";
}

// A pile of boxes and balls that tumble onto a slope and each other.
std::vector<glm::vec3> tumble(Solver2D solver) {
  Sim s(solver);
  GameObject* slope = s.box("slope", {0, 0}, {12, 0.5f}, std::nullopt);
  slope->transform().setEulerAngles({0, 0, 12});
  std::vector<GameObject*> pile;
  for (int i = 0; i < 8; ++i) {
    const glm::vec2 p{static_cast<float>(i % 4) * 0.7f - 1, 2 + static_cast<float>(i) * 0.9f};
    // The bodies start upright, so any angle at the end comes from the slope and the collisions.
    pile.push_back(i % 2 ? s.ball("ball", p, 0.35f, BodyType::Dynamic) : s.box("box", p, {0.6f, 0.5f}, BodyType::Dynamic));
  }
  s.steps(150);
  std::vector<glm::vec3> out;
  // The third number is the turn about z in degrees, not a z position.
  for (GameObject* o : pile) out.push_back({at(o), o->transform().eulerAngles().z});
  return out;
}

TEST_P(Physics2DTest, TheSameRunGivesTheSamePlacementsBitForBit) {
  const std::vector<glm::vec3> first = tumble(GetParam());
  EXPECT_EQ(first, tumble(GetParam()));
  // Two runs in which nothing turned would also be equal, so at least three of the eight bodies
  // must have rotated.
  EXPECT_GT(std::count_if(first.begin(), first.end(), [](const glm::vec3& p) { return p.z != 0; }), 2)
      << "the pile turned: the run is worth comparing";
}

TEST_P(Physics2DTest, TheSolverIsTheOneAskedFor) {
  Sim s(GetParam());
  EXPECT_EQ(s.engine.physics2d().solver(), GetParam());
  s.ball("ball", {0, 0}, 0.5f, BodyType::Dynamic);
  s.steps(2);
  const Solver2D other = GetParam() == Solver2D::Box2D ? Solver2D::Own : Solver2D::Box2D;
  // Switched in the middle of a run: the objects stay in the scene, and the new solver takes its
  // bodies from them.
  s.engine.physics2d().useSolver(other);
  EXPECT_EQ(s.engine.physics2d().solver(), other);
  EXPECT_EQ(s.engine.physics2d().bodyCount(), 0u) << "the new solver starts empty";
  s.steps(1);
  EXPECT_EQ(s.engine.physics2d().bodyCount(), 1u) << "and gets the bodies at the next step";
  EXPECT_LT(at(s.engine.find("ball")).y, 0) << "where they were, falling on";
}

TEST(Physics2DChoice, TheEnvironmentPicksOurSolverOnTheDesktop) {
  const char* was = std::getenv("TINTO_PHYSICS2D");
  // Copied at once, because setenv may invalidate the pointer getenv returned. After this, was
  // serves only to tell whether the variable had been set.
  const std::string kept = was ? was : "";
  for (const auto& [value, expected] : {std::pair{"own", Solver2D::Own}, std::pair{"box2d", Solver2D::Box2D},
                                        std::pair{"", Solver2D::Box2D}}) {
    ::setenv("TINTO_PHYSICS2D", value, 1);
    // The variable must be read at each call; a value cached from the first call would fail the
    // second case.
    EXPECT_EQ(defaultSolver2D(), expected) << value;
    testing::Harness h;
    EXPECT_EQ(h.engine.physics2d().solver(), expected) << value << ": the engine's simulation";
  }
  ::unsetenv("TINTO_PHYSICS2D");
  EXPECT_EQ(defaultSolver2D(), Solver2D::Box2D);
  // Puts back what the process started with, so that other tests are not affected; a variable that
  // was unset stays unset.
  if (was) ::setenv("TINTO_PHYSICS2D", kept.c_str(), 1);
}

// Runs each TEST_P above once per value from bothSolvers(), with solverName supplying the suffix
// of the test's name. The environment test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Solvers, Physics2DTest, testing::bothSolvers(), testing::solverName);

}  // namespace
}  // namespace tinto
