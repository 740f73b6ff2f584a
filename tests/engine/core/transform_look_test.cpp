// Turning a transform to face a point with an up hint, and the angles read back.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/core/transform.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

// Each component has to differ by strictly less than eps, an absolute margin that suits the unit
// vectors compared here. A NaN component makes the comparison false, so it counts as not near.
bool near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(eps))); }

// Angles compared across the 0/360 seam: 359.9999 and 0 are the same reading.
bool anglesNear(glm::vec3 a, glm::vec3 b, float eps = 1e-2f) {
  for (int i = 0; i < 3; ++i) {
    // Shifting by 180 before the wrap and back after it gives the signed shortest difference. For
    // 359.9999 against 0, the sum 539.9999 wraps to 179.9999 and d comes out near -0.0001 rather
    // than 359.9999.
    const float d = wrapDegrees(a[i] - b[i] + 180.0f) - 180.0f;
    if (std::abs(d) > eps) return false;
  }
  return true;
}

std::string show(glm::vec3 v) {
  std::ostringstream s;
  s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return s.str();
}

// The first three vectors are the inputs. The rest are the expected results: forward and up as
// unit vectors, euler in degrees from 0 up to but not including 360.
struct LookCase {
  const char* what;
  glm::vec3 from, point, hint;
  glm::vec3 forward, up, euler;
};

TEST(LookAt, ForwardPointsAtThePointAndUpLiesClosestToTheHint) {
  const float c30 = std::sqrt(3.0f) / 2, s45 = std::sqrt(0.5f);
  // The expected up is the hint less its part along forward, scaled to length one. With forward
  // (0, 0, 1), the hint (0, 1, 1) leaves (0, 1, 0), while (1, 1, 0) is already square and only
  // shrinks to (s45, s45, 0).
  const LookCase cases[] = {
      {"ahead", {0, 0, 0}, {0, 0, 5}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}},
      {"right", {0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 90, 0}},
      {"left", {0, 0, 0}, {-2, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 270, 0}},
      {"behind", {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {0, 180, 0}},
      {"from elsewhere", {1, 2, 3}, {1, 2, -4}, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {0, 180, 0}},
      {"a slanted hint is made square", {0, 0, 0}, {0, 0, 9}, {0, 1, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}},
      {"a hint off to the side rolls", {0, 0, 0}, {0, 0, 9}, {1, 1, 0}, {0, 0, 1}, {s45, s45, 0}, {0, 0, 315}},
      {"the hint's length does not matter", {0, 0, 0}, {0, 0, 9}, {0, 0.001f, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}},
      // Straight up: the angle reading puts the turn about the vertical into y.
      {"straight up, up towards +z", {0, 0, 0}, {0, 4, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {270, 180, 0}},
      {"straight down, up towards +z", {0, 0, 0}, {0, -4, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 1}, {90, 0, 0}},
      // A dial in the screen's plane, up out of the screen: x follows the handle, y and z tell the
      // halves of the circle apart.
      {"dial at 0", {0, 0, 0}, {10, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 90, 90}},
      {"dial at 30", {0, 0, 0}, {10 * c30, 5, 0}, {0, 0, 1}, {c30, 0.5f, 0}, {0, 0, 1}, {330, 90, 90}},
      {"dial at 150", {0, 0, 0}, {-10 * c30, 5, 0}, {0, 0, 1}, {-c30, 0.5f, 0}, {0, 0, 1}, {330, 270, 270}},
      {"dial at -30", {0, 0, 0}, {10 * c30, -5, 0}, {0, 0, 1}, {c30, -0.5f, 0}, {0, 0, 1}, {30, 90, 90}},
      {"dial at 210", {0, 0, 0}, {-10 * c30, -5, 0}, {0, 0, 1}, {-c30, -0.5f, 0}, {0, 0, 1}, {30, 270, 270}},
  };
  Harness h;
  GameObject* o = h.engine.world().createObject("eye");
  for (const LookCase& c : cases) {
    // The position has to be in place before lookAt, since the direction runs from it to the
    // point: (1, 2, -4) less (1, 2, 3) is (0, 0, -7), so forward is (0, 0, -1).
    o->transform().setPosition(c.from);
    o->transform().setEulerAngles({17, 41, 73});  // the result does not depend on where it was
    o->transform().lookAt(c.point, c.hint);
    const Transform& t = o->transform();
    EXPECT_TRUE(near(t.forward(), c.forward)) << c.what << ": forward " << show(t.forward());
    EXPECT_TRUE(near(t.up(), c.up)) << c.what << ": up " << show(t.up());
    EXPECT_TRUE(anglesNear(t.eulerAngles(), c.euler)) << c.what << ": angles " << show(t.eulerAngles());
    for (int i = 0; i < 3; ++i) {
      // The range needs its own check because anglesNear ignores whole turns and would accept -90
      // for 270.
      EXPECT_GE(t.eulerAngles()[i], 0.0f) << c.what;
      EXPECT_LT(t.eulerAngles()[i], 360.0f) << c.what;
    }
    // The angles read back rebuild the same turn.
    EXPECT_TRUE(near(quatFromEuler(t.eulerAngles()) * glm::vec3(0, 0, 1), c.forward, 1e-3f)) << c.what;
    // Forward alone would leave the roll unchecked, so up is rebuilt too.
    EXPECT_TRUE(near(quatFromEuler(t.eulerAngles()) * glm::vec3(0, 1, 0), c.up, 1e-3f)) << c.what;
  }
}

// There is no position here: the object stays at the origin, so point also serves as the
// direction. The starting angles matter, because the result is the smallest turn away from them.
struct DegenerateCase {
  const char* what;
  glm::vec3 startEuler, point, hint;
  glm::vec3 euler;  // afterwards
};

TEST(LookAt, WithoutADirectionOrAUsableHintItTurnsTheLeast) {
  // A hint that is zero or parallel to the new forward leaves nothing to build an up from. From
  // roll 30, facing (5, 0, 0) takes 90 degrees about the vertical and gives (0, 90, 30). For an
  // exact half turn many axes are equally short, so the expected one is pinned down.
  const DegenerateCase cases[] = {
      {"the point is the object's position: nothing turns", {10, 20, 30}, {0, 0, 0}, {0, 1, 0}, {10, 20, 30}},
      {"hint along the new forward, already facing it: the roll stays", {0, 0, 30}, {0, 0, 5}, {0, 0, 1}, {0, 0, 30}},
      {"hint along the new forward: the shortest turn keeps the roll", {0, 0, 30}, {5, 0, 0}, {1, 0, 0}, {0, 90, 30}},
      {"hint against the new forward", {0, 0, 0}, {5, 0, 0}, {-1, 0, 0}, {0, 90, 0}},
      {"a half turn goes about the object's own up", {0, 0, 0}, {0, 0, -5}, {0, 0, -1}, {0, 180, 0}},
      {"a zero hint: tipped up the shortest way", {0, 0, 0}, {0, 5, 0}, {0, 0, 0}, {270, 0, 0}},
  };
  Harness h;
  GameObject* o = h.engine.world().createObject("eye");
  for (const DegenerateCase& c : cases) {
    // Setting the angles anew keeps one case's result from becoming the next one's start.
    o->transform().setEulerAngles(c.startEuler);
    o->transform().lookAt(c.point, c.hint);
    EXPECT_TRUE(anglesNear(o->transform().eulerAngles(), c.euler))
        << c.what << ": angles " << show(o->transform().eulerAngles());
    // A zero point has no direction and normalizing it would divide by zero, so that case rests on
    // the angle check alone.
    if (c.point != glm::vec3(0)) {
      EXPECT_TRUE(near(o->transform().forward(), glm::normalize(c.point))) << c.what;
    }
  }
}

// The point and hint are in world space, so the parent's turn has to be taken out of the stored
// local rotation.
TEST(LookAt, FacesTheWorldPointUnderATurnedParent) {
  Harness h;
  World& w = h.engine.world();
  GameObject* parent = w.createObject("parent");
  parent->transform().setPosition({5, 0, 0});
  parent->transform().setEulerAngles({0, 90, 0});
  GameObject* eye = w.createObject("eye", parent);
  // The parent's 90 degrees about y carry local +z to world +x, so the offset becomes (2, 0, 0)
  // and adds to (5, 0, 0).
  eye->transform().setLocalPosition({0, 0, 2});  // world (7, 0, 0)
  eye->transform().lookAt({7, 0, 9}, {0, 1, 0});
  EXPECT_TRUE(near(eye->transform().forward(), {0, 0, 1}));
  EXPECT_TRUE(near(eye->transform().up(), {0, 1, 0}));
  // The world turn is 0, and 0 less the parent's 90 reads as 270.
  EXPECT_TRUE(anglesNear(eye->transform().localEulerAngles(), {0, 270, 0})) << "local = world less the parent's turn";
}

}  // namespace
}  // namespace tinto
