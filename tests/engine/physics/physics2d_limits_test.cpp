// Values Box2D cannot work with never reach it: scene data out of range is refused where it is read,
// with its place, and a body whose world values are out of range is not made (the object stays).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/physics/physics2d.h"
#include "engine/runtime/scene.h"
#include "support/harness.h"

namespace tinto {
namespace {

using nlohmann::json;

// A small scene: a floor, and a ball with a body on a holder, each changed by one field per case.
json fixture() {
  // Parsed anew on each call, so a case can alter its scene without touching the next one's.
  // Holder has no position or scale of its own, so the ball's local values are also its world
  // values until a case changes Holder.
  return json::parse(R"([
    {"name": "Floor", "position": [0, -1, 0],
     "components": [{"type": "BoxCollider2D", "size": [20, 1]}]},
    {"name": "Holder", "children": [
      {"name": "Ball", "position": [0, 3, 0],
       "components": [{"type": "Rigidbody2D", "mass": 2, "velocity": [1, 0]},
                      {"type": "CircleCollider2D", "radius": 0.5},
                      {"type": "BoxCollider2D", "size": [1, 1], "offset": [0.2, 0], "isTrigger": true}]}]}
  ])");
}

// Errors name a place twice: by index path through the JSON, then by object names. The string must
// follow the order of objects in fixture().
const char* kBall = "objects[1].children[0] (Holder/Ball)";

TEST(PhysicsLimits, SceneDataOutOfRangeIsRefusedWithItsPlaceFieldValueAndRange) {
  struct Case {
    const char* pointer;  // into fixture()
    const char* value;    // JSON text
    std::string error;    // after "fixture: "
  };
  const std::string body = std::string(kBall) + ".components[0] Rigidbody2D.";
  const std::string circle = std::string(kBall) + ".components[1] CircleCollider2D.";
  const std::string box = std::string(kBall) + ".components[2] BoxCollider2D.";
  const std::string floor = "objects[0] (Floor).components[0] BoxCollider2D.";
  // The first group breaks a field by its own value; the second keeps the fields good and breaks
  // the world value. For example, radius 0.5 under scale 1e30 becomes 5e29, and size [20, 1] under
  // 1e5 becomes [2e6, 1e5]. In the last case a disc of radius 0.5 has a radius of gyration of 0.5
  // / sqrt(2) = 0.3536, so the limit is about 35.4 and an offset of 5000 exceeds it.
  const Case cases[] = {
      {"/0/components/0/size", "[1e30, 1]", floor + "size: [1e+30, 1] is outside 0.001 .. 10000"},
      {"/0/components/0/size", "[-1e30, 1]", floor + "size: [-1e+30, 1] is outside 0.001 .. 10000"},
      {"/0/components/0/size", "[0, 1]", floor + "size: [0, 1] is outside 0.001 .. 10000"},
      {"/0/components/0/size", "[20, -1]", floor + "size: [20, -1] is outside 0.001 .. 10000"},
      {"/0/components/0/offset", "[0, 1e10]", floor + "offset: [0, 1e+10] is outside -1e+05 .. 1e+05"},
      {"/0/components/0/offset", "[-1e10, 0]", floor + "offset: [-1e+10, 0] is outside -1e+05 .. 1e+05"},
      {"/1/children/0/components/1/radius", "1e30", circle + "radius: 1e+30 is outside 0.001 .. 10000"},
      {"/1/children/0/components/1/radius", "0", circle + "radius: 0 is outside 0.001 .. 10000"},
      {"/1/children/0/components/1/radius", "-0.5", circle + "radius: -0.5 is outside 0.001 .. 10000"},
      {"/1/children/0/components/2/offset", "[1e30, 0]", box + "offset: [1e+30, 0] is outside -1e+05 .. 1e+05"},
      {"/1/children/0/components/0/velocity", "[1e30, 0]", body + "velocity: [1e+30, 0] is outside -10000 .. 10000"},
      {"/1/children/0/components/0/mass", "-1", body + "mass: -1 is outside 0 .. 1e+06"},
      {"/1/children/0/components/0/mass", "1e30", body + "mass: 1e+30 is outside 0 .. 1e+06"},
      {"/1/children/0/components/0/gravityScale", "-1e30", body + "gravityScale: -1e+30 is outside -1000 .. 1000"},
      // What the file's placements make of good fields.
      {"/1/scale", "[1e30, 1e30, 1]",
       circle + "radius: 0.5 at world scale [1e+30, 1e+30]; in the world 5e+29 is outside 0.001 .. 10000"},
      {"/0/scale", "[1, 1e30, 1]",
       floor + "size: [20, 1] at world scale [1, 1e+30]; in the world [20, 1e+30] is outside 0.001 .. 10000"},
      {"/0/scale", "[1e5, 1e5, 1]",
       floor + "size: [20, 1] at world scale [1e+05, 1e+05]; in the world [2e+06, 1e+05] is outside 0.001 .. 10000"},
      {"/1/position", "[1e10, 0, 0]", std::string(kBall) + ".position: in the world [1e+10, 3] is outside -1e+05 .. 1e+05"},
      {"/1/children/0/position", "[0, -1e30, 0]",
       std::string(kBall) + ".position: in the world [0, -1e+30] is outside -1e+05 .. 1e+05"},
      // A solid collider of a turning body far from its origin: its inertia would round away.
      {"/1/children/0/components/1/offset", "[5000, 0]",
       circle + "offset: the collider's centre [5000, 0] lies 5000 from its dynamic body's origin, more than 100 "
                "times its radius of gyration (0.35355338)"},
  };
  for (const Case& c : cases) {
    // A new engine per case, so the object count below can be compared with zero.
    testing::Harness h;
    json scene = fixture();
    // Indexing with a JSON pointer creates a key the fixture lacks, such as "scale" or
    // "gravityScale", so cases can add fields as well as replace them.
    scene[json::json_pointer(c.pointer)] = json::parse(c.value);
    auto built = buildObjects(h.engine, scene, "fixture");
    // The error can be read only from a failed result, hence the fatal check; it also ends the
    // test, so the later cases do not run.
    ASSERT_FALSE(built) << c.pointer << " = " << c.value;
    EXPECT_EQ(built.error(), "fixture: " + c.error) << c.pointer << " = " << c.value;
    // In the ball's cases the floor ahead of it is valid, so zero shows that objects which were
    // good by themselves do not stay either.
    EXPECT_EQ(h.engine.world().objectCount(), 0u) << "a refused file leaves nothing behind";
  }
  // The control: with no field changed the scene builds, so each refusal above comes from the one
  // changed value.
  testing::Harness h;
  ASSERT_TRUE(buildObjects(h.engine, fixture(), "fixture")) << "the fixture itself is good";
}

// An engine with one fixed step a frame and the fixture scene entered.
struct Played : testing::Harness {
  // Building only creates the objects; each root must then enter the scene before frames are run.
  // EXPECT is used because gtest's fatal checks cannot return from a constructor. When it
  // finishes, one fixed step has run and the ball's vertical velocity is -9.81 * 0.02 = -0.1962.
  Played() : Harness(testing::fixtureAssets(), 0.02) {
    auto built = buildObjects(engine, fixture(), "fixture");
    EXPECT_TRUE(built);
    for (GameObject* root : *built) engine.world().enterScene(root);
    ball = engine.find("Holder/Ball");
    frame();  // t = 0 runs no fixed step
    frame();
  }
  int errors() {
    int n = 0;
    // The comparison adds 1 for an error entry and 0 for other levels, so warnings or notes in the
    // log do not disturb the counts.
    for (const Log::Entry& e : engine.log().entries()) n += e.level == Log::Level::Error;
    return n;
  }
  std::string lastError() {
    // Searches from the newest entry back, and gives an empty string when no error was logged.
    for (auto it = engine.log().entries().rbegin(); it != engine.log().entries().rend(); ++it)
      if (it->level == Log::Level::Error) return it->message;
    return "";
  }
  // Looks at the placement and the velocity, since a NaN in either spreads to the other as the
  // steps go on. The ball must still have its Rigidbody2D.
  bool finite() const {
    const glm::vec3 p = ball->transform().position();
    const glm::vec2 v = ball->getComponent<Rigidbody2D>()->velocity;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(v.x) && std::isfinite(v.y);
  }
  GameObject* ball = nullptr;
};

TEST(PhysicsLimits, ACopyWhoseWorldMakesItsCollidersTooLargeGetsNoBodyAndTheRunGoesOn) {
  Played r;
  // The floor's static body and the ball's one body; the ball's two colliders share it.
  ASSERT_EQ(r.engine.physics2d().bodyCount(), 2u);
  GameObject* giant = r.engine.world().createObject("Giant");
  // Scaled before the copy is made, so the copy is out of range from its first step and there is
  // never a body to take away.
  giant->transform().setLocalScale({1e30f, 1e30f, 1});
  GameObject* copy = r.engine.world().instantiate(*r.ball, giant);
  const glm::vec3 placed = copy->transform().localPosition();
  for (int i = 0; i < 500; ++i) r.frame();  // ten seconds
  EXPECT_EQ(r.engine.physics2d().bodyCount(), 2u) << "the copy has no body";
  EXPECT_EQ(r.errors(), 1) << "said once";
  EXPECT_EQ(r.lastError(),
            "Giant/Ball(Clone): CircleCollider2D.radius: 0.5 at world scale [1e+30, 1e+30]; in the world 5e+29 is "
            "outside 0.001 .. 10000; it has no 2D body");
  EXPECT_EQ(copy->transform().localPosition(), placed) << "the copy stays where it was put";
  // The floor's centre is at -1 and its height is 1, so its top is at -0.5; the ball's radius of
  // 0.5 puts its centre at 0.
  EXPECT_NEAR(r.ball->transform().position().y, -0.5f + 0.5f, 0.05f) << "the original fell onto the floor";

  // Nothing on the copy itself is touched: the refusal has to be judged again from the current
  // world scale, not remembered for good.
  giant->transform().setLocalScale({1, 1, 1});  // in range again: the body is made
  r.frame();
  EXPECT_EQ(r.engine.physics2d().bodyCount(), 3u);
}

TEST(PhysicsLimits, ScriptValuesOutOfRangeAreNotTaken) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; the value comes in
    // as an argument, which lets the table hold the NaN and infinity made above.
    void (*set)(Played&, float);
    float value;
    // A bad velocity has a last good value to fall back on, so the body stays and the count is 2.
    // For a bad position, mass, gravity scale or radius the ball loses its body and only the
    // floor's is left.
    std::size_t bodies;  // while the value holds
    const char* error;
  };
  const Case cases[] = {
      {"velocity NaN", [](Played& r, float v) { r.ball->getComponent<Rigidbody2D>()->velocity = {v, 0}; }, nan, 2,
       "Holder/Ball: Rigidbody2D.velocity: [nan, 0] is outside -10000 .. 10000; kept at [1, -0.3924]"},
      {"velocity 1e30", [](Played& r, float v) { r.ball->getComponent<Rigidbody2D>()->velocity = {0, v}; }, 1e30f, 2,
       "Holder/Ball: Rigidbody2D.velocity: [0, 1e+30] is outside -10000 .. 10000; kept at [1, -0.3924]"},
      {"moved to 1e10", [](Played& r, float v) { r.ball->transform().setPosition({v, 0, 0}); }, 1e10f, 1,
       "Holder/Ball: position: in the world [1e+10, 0] is outside -1e+05 .. 1e+05; it has no 2D body"},
      {"moved to NaN", [](Played& r, float v) { r.ball->transform().setPosition({0, v, 0}); }, nan, 1,
       "Holder/Ball: position: in the world [nan, nan] is outside -1e+05 .. 1e+05; it has no 2D body"},
      {"mass inf", [](Played& r, float v) { r.ball->getComponent<Rigidbody2D>()->mass = v; }, inf, 1,
       "Holder/Ball: Rigidbody2D.mass: inf is outside 0 .. 1e+06; it has no 2D body"},
      {"gravity scale NaN", [](Played& r, float v) { r.ball->getComponent<Rigidbody2D>()->gravityScale = v; }, nan, 1,
       "Holder/Ball: Rigidbody2D.gravityScale: nan is outside -1000 .. 1000; it has no 2D body"},
      {"radius NaN", [](Played& r, float v) { r.ball->getComponent<CircleCollider2D>()->radius = v; }, nan, 1,
       "Holder/Ball: CircleCollider2D.radius: nan at world scale [1, 1]; in the world nan is outside 0.001 .. 10000; "
       "it has no 2D body"},
  };
  for (const Case& c : cases) {
    Played r;
    // The second fixed step, which the expected texts depend on: the kept velocity is -9.81 * 0.02
    // * 2 = -0.3924. Another frame here would change it.
    r.frame();
    c.set(r, c.value);
    // Where the ball has no body the bad value stays in place for all 50 frames, yet the count
    // below must be one: an error is logged when the trouble starts, not at each step.
    for (int i = 0; i < 50; ++i) r.frame();
    EXPECT_EQ(r.engine.physics2d().bodyCount(), c.bodies) << c.what;
    EXPECT_EQ(r.errors(), 1) << c.what;
    EXPECT_EQ(r.lastError(), c.error) << c.what;
    // Only where the body is kept: without one the scene may go on holding the bad value, as when
    // the ball was moved to NaN.
    if (c.bodies == 2) {
      EXPECT_TRUE(r.finite()) << c.what;
    }
  }
}

TEST(PhysicsLimits, GravityOutOfRangeIsNotTaken) {
  // NaN needs its own case because each ordered comparison with it is false, so a test for "below
  // the minimum or above the maximum" would let it through.
  for (float g : {std::numeric_limits<float>::quiet_NaN(), 1e30f}) {
    Played r;
    r.engine.physics2d().setGravity({0, g});
    // Read before any frame runs, so the setter itself has to refuse the value and log the error,
    // leaving the default gravity in force.
    EXPECT_EQ(r.engine.physics2d().gravity(), glm::vec2(0, -9.81f));
    EXPECT_EQ(r.errors(), 1);
    for (int i = 0; i < 50; ++i) r.frame();
    EXPECT_TRUE(r.finite());
  }
}

}  // namespace
}  // namespace tinto
