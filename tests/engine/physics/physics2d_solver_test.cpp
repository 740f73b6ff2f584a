// Our own 2D solver on its own, without a scene: falling, resting, sensors, kinematic pushing,
// rolling and determinism.
#include "engine/physics/physics2d_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tinto::solver2d {
namespace {

// The step length the expected numbers are built on: 50 steps make one second.
constexpr float kDt = 0.02f;

// The extents are half sizes, so {10, 0.5} is a box 20 wide and 1 high. The initialisers follow
// Shape's field order: circle flag, centre, half extents, radius, sensor flag.
Shape box(glm::vec2 half, glm::vec2 centre = {0, 0}, bool sensor = false) { return {false, centre, half, 0, sensor}; }
Shape circle(float r, glm::vec2 centre = {0, 0}, bool sensor = false) { return {true, centre, {0, 0}, r, sensor}; }

// The body is added first because setShapes needs its id. Ids are handed out from 0 in the order
// of adding, which the sensor test relies on for its journal.
Solver::Id body(Solver& s, Kind kind, glm::vec2 at, std::vector<Shape> shapes, float angle = 0) {
  BodyDef def;
  def.kind = kind;
  def.position = at;
  def.angle = angle;
  const Solver::Id id = s.addBody(def);
  s.setShapes(id, std::move(shapes));
  return id;
}

void steps(Solver& s, int n) {
  for (int i = 0; i < n; ++i) s.step(kDt);
}

TEST(Solver2D, BodiesFallAsGravityAndTheirKindSay) {
  struct Case {
    const char* what;
    Kind kind;
    float gravityScale;
    float g;  // the fall's acceleration
  };
  for (const Case& c : {Case{"dynamic", Kind::Dynamic, 1, 9.81f}, Case{"half gravity", Kind::Dynamic, 0.5f, 4.905f},
                        Case{"no gravity", Kind::Dynamic, 0, 0}, Case{"kinematic", Kind::Kinematic, 1, 0},
                        Case{"static", Kind::Static, 1, 0}}) {
    // Gravity is left at the solver's own default here; the expected values show it to be 9.81
    // downwards.
    Solver s;
    const Solver::Id id = body(s, c.kind, {1, 5}, {circle(0.5f)});
    s.setGravityScale(id, c.gravityScale);
    steps(s, 50);
    // The velocity changes first in each step, then the position: y = 5 - g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(s.position(id).y, 5 - c.g * kDt * kDt * 50 * 51 / 2, 1e-4f) << c.what;
    EXPECT_NEAR(s.velocity(id).y, -c.g, 1e-4f) << c.what;
    EXPECT_EQ(s.position(id).x, 1) << c.what;
  }
}

TEST(Solver2D, BodiesComeToRestOnStaticOnesAndStayStill) {
  struct Case {
    const char* what;
    std::vector<Shape> shapes;
    glm::vec2 start;
    float restY;  // the origin's height at rest on the floor, whose top is y = 0
  };
  // The rest height is half the shape's height less its offset: the third box has a half height of
  // 1.2 around a centre 1.2 above the origin, so its origin comes to rest on the floor at 0.
  const std::vector<Case> cases = {
      {"a ball", {circle(0.5f)}, {0, 3}, 0.5f},
      {"a box", {box({0.5f, 0.25f})}, {0.3f, 2}, 0.25f},
      {"a box on its shape's offset", {box({0.6f, 1.2f}, {0, 1.2f})}, {0, 1}, 0},
      {"a wide flat box", {box({2, 0.1f})}, {0, 1}, 0.1f},
  };
  for (const Case& c : cases) {
    Solver s;
    body(s, Kind::Static, {0, -0.5f}, {box({10, 0.5f})});
    const Solver::Id id = body(s, Kind::Dynamic, c.start, c.shapes);
    // With no rotation the lowest point stays half a height below the shape's centre, so the
    // expected heights hold exactly.
    s.setFixedRotation(id, true);
    steps(s, 150);
    EXPECT_NEAR(s.position(id).y, c.restY, 0.01f) << c.what;
    // Three seconds to settle, then two more to compare against: a slow drift would pass the
    // height check alone.
    const glm::vec2 settled = s.position(id);
    steps(s, 100);
    EXPECT_LT(glm::length(s.position(id) - settled), 1e-4f) << c.what << ": no creeping or jitter";
    EXPECT_LT(glm::length(s.velocity(id)), 1e-3f) << c.what;
  }
}

TEST(Solver2D, ABoxTippedOverTheEdgeTurnsAndFallsOff) {
  Solver s;
  body(s, Kind::Static, {0, -0.5f}, {box({1, 0.5f})});
  // The plank reaches from x = 0.5 to 2.5 and the support ends at x = 1. Its centre of mass at 1.5
  // is past the edge, so it must tip. Starting at y = 0.1, half its thickness, it lies on the top
  // without a drop.
  const Solver::Id plank = body(s, Kind::Dynamic, {1.5f, 0.1f}, {box({1, 0.1f})});  // three quarters out
  steps(s, 100);
  EXPECT_LT(s.position(plank).y, -1) << "it fell";
  EXPECT_GT(std::abs(s.angle(plank)), 0.3f) << "it tipped about the edge";
}

TEST(Solver2D, ABallRollsDownASlopeAndOnAlongTheFloor) {
  Solver s;
  body(s, Kind::Static, {0, -0.5f}, {box({20, 0.5f})});
  // Turned by -0.6 radians the ramp falls to the right, from about y = 3.2 at its left end to -0.2
  // at its right, so its lower end dips into the floor and leaves no gap for the ball.
  body(s, Kind::Static, {-4, 1.5f}, {box({3, 0.1f})}, -0.6f);
  const Solver::Id ball = body(s, Kind::Dynamic, {-6, 4}, {circle(0.3f)});
  steps(s, 150);
  EXPECT_GT(s.position(ball).x, 0) << "down the slope and along the floor";
  EXPECT_NEAR(s.position(ball).y, 0.3f, 0.01f);
  EXPECT_LT(s.angularVelocity(ball), -1) << "turning clockwise as it rolls to the right";
  const float x = s.position(ball).x;
  steps(s, 50);
  EXPECT_GT(s.position(ball).x, x + 1) << "a rolling ball keeps rolling";
}

TEST(Solver2D, SensorsReportEachShapePairOnceAsItBeginsAndEnds) {
  Solver s;
  std::vector<std::string> journal;
  // The callback stays registered for the whole test and writes into the same journal, so the
  // journal is cleared before each new stage.
  s.onSensor([&](Solver::Id a, Solver::Id b, bool began) {
    journal.push_back(std::to_string(a) + (began ? " begin " : " end ") + std::to_string(b));
  });
  body(s, Kind::Static, {0, 0}, {box({2, 0.5f}, {0, 0}, true)});
  body(s, Kind::Static, {1, 0}, {box({0.3f, 0.3f})});  // in the zone, but two static bodies never touch
  const Solver::Id ball = body(s, Kind::Dynamic, {-1, 2}, {circle(0.3f)});
  ASSERT_EQ(ball, 2u);
  // In 40 steps the ball falls 9.81 * 0.0004 * 820 = 3.2 and ends near y = -1.2. It is clear of
  // the zone below -0.8, the zone's bottom edge less the ball's radius.
  steps(s, 40);  // through the zone and out below
  EXPECT_EQ(journal, (std::vector<std::string>{"0 begin 2", "0 end 2"}));
  EXPECT_LT(s.position(ball).y, -1) << "a sensor holds nothing up";

  // A sensor on the moving body, a static ring of two solid boxes: one report per shape pair.
  journal.clear();
  const Solver::Id probe = body(s, Kind::Dynamic, {10, 0}, {circle(0.5f, {0, 0}, true)});
  // Without gravity the probe stays at the ring's centre, so contacts change only through the
  // calls below.
  s.setGravityScale(probe, 0);
  // The bars' inner faces are 0.3 from the probe's centre and its radius is 0.5, so it overlaps
  // both. That makes two shape pairs between the same two bodies, and each report appears twice.
  const Solver::Id ring = body(s, Kind::Static, {10, 0}, {box({1, 0.1f}, {0, 0.4f}), box({1, 0.1f}, {0, -0.4f})});
  steps(s, 3);
  EXPECT_EQ(journal, (std::vector<std::string>{"3 begin 4", "3 begin 4"}));
  journal.clear();
  s.setEnabled(probe, false);
  steps(s, 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"3 end 4", "3 end 4"})) << "a disabled body touches nothing";
  s.setEnabled(probe, true);
  // Enabling makes both contacts begin again; they are cleared from the journal so that it holds
  // only what the removal reports.
  steps(s, 1);
  journal.clear();
  s.removeBody(ring);
  EXPECT_EQ(journal, (std::vector<std::string>{"3 end 4", "3 end 4"})) << "ended as the body goes, before any step";
  journal.clear();
  // The ends were already reported by removeBody, so the following steps must not repeat them.
  steps(s, 5);
  EXPECT_TRUE(journal.empty());
}

TEST(Solver2D, AKinematicBoxPushesABallAheadOfIt) {
  Solver s;
  s.setGravity({0, 0});
  const Solver::Id pusher = body(s, Kind::Kinematic, {0, 0}, {box({0.5f, 0.5f})});
  const Solver::Id ball = body(s, Kind::Dynamic, {1.2f, 0}, {circle(0.5f)});
  s.setVelocity(pusher, {3, 0}, 0);
  for (int i = 0; i < 50; ++i) {
    s.step(kDt);
    // Touching means centres 1 apart, half the box plus the ball's radius; 0.02 is the overlap
    // allowed. They start 1.2 apart and the box moves 0.06 a step, so contact comes within the
    // first few steps.
    ASSERT_GT(s.position(ball).x - s.position(pusher).x, 1 - 0.02f) << "never pushed into the box, step " << i;
  }
  EXPECT_NEAR(s.position(pusher).x, 3, 1e-4f) << "the kinematic box goes its way regardless";
  EXPECT_GE(s.velocity(ball).x, 3 - 1e-3f);
  EXPECT_NEAR(s.position(ball).y, 0, 1e-4f) << "pushed straight";
}

TEST(Solver2D, TheHeavierBodyGivesWay) {
  // A light ball runs into a heavy one at rest: momentum is kept, the light one stops or bounces
  // back a little, the heavy one moves off slower than the light one came.
  Solver s;
  s.setGravity({0, 0});
  const Solver::Id light = body(s, Kind::Dynamic, {0, 0}, {circle(0.5f)});
  const Solver::Id heavy = body(s, Kind::Dynamic, {2, 0}, {circle(0.5f)});
  s.setMass(heavy, 4);
  s.setVelocity(light, {5, 0}, 0);
  steps(s, 30);
  const float momentum = s.velocity(light).x + 4 * s.velocity(heavy).x;
  EXPECT_NEAR(momentum, 5, 1e-3f);
  // The light ball has mass 1, so the shared speed is 1 * 5 / (1 + 4) = 1.
  EXPECT_NEAR(s.velocity(heavy).x, 1, 1e-3f) << "no bounce: they move on together";
  EXPECT_NEAR(s.velocity(light).x, 1, 1e-3f);
}

// A pile of boxes and balls tumbling onto a slope and each other; every placement at the end.
std::vector<float> tumble() {
  Solver s;
  body(s, Kind::Static, {0, 0}, {box({6, 0.25f})}, 0.2f);
  body(s, Kind::Static, {0, -3}, {box({10, 0.25f})});
  std::vector<Solver::Id> pile;
  for (int i = 0; i < 12; ++i) {
    const glm::vec2 p{static_cast<float>(i % 4) * 0.7f - 1, 2 + static_cast<float>(i) * 0.9f};
    // Starting places and angles follow from the index alone, with nothing random, so any
    // difference between two runs comes from the solver.
    pile.push_back(body(s, Kind::Dynamic, p, {i % 2 ? circle(0.35f) : box({0.3f, 0.25f})}, 0.1f * static_cast<float>(i)));
  }
  steps(s, 200);
  std::vector<float> out;
  // Three numbers per body: x, y and angle. The caller steps through them by three.
  for (const Solver::Id id : pile) out.insert(out.end(), {s.position(id).x, s.position(id).y, s.angle(id)});
  return out;
}

TEST(Solver2D, TheSameInputGivesTheSameResultBitForBit) {
  const std::vector<float> first = tumble();
  // Exact comparison without tolerance: a change that makes results depend on addresses or on
  // unordered iteration would show up here.
  EXPECT_EQ(first, tumble());
  // The floor's top is at -3 + 0.25 = -2.75, so a centre lower than -2.8 is possible only past the
  // floor's end at x = 10.
  for (std::size_t i = 0; i < first.size(); i += 3)
    EXPECT_TRUE(first[i + 1] > -2.8f || std::abs(first[i]) > 10) << "on the floor or off its end: " << first[i] << ", " << first[i + 1];
}

}  // namespace
}  // namespace tinto::solver2d
