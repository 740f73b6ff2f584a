// Cameras with fitAspect: on screens at least as wide as that aspect nothing differs from a camera
// without it, to the bit; on narrower screens the design width reaches exactly the screen's edges,
// through worldToScreenPoint, screenToWorldPoint and screenPointToRay alike, orthographic and
// perspective, and screen points map back to the world points they came from.
#include "engine/graphics/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

constexpr float kDesign = 16.0f / 9.0f;

std::string named(glm::vec2 screen, bool orthographic) {
  return std::to_string(static_cast<int>(screen.x)) + "x" + std::to_string(static_cast<int>(screen.y)) +
         (orthographic ? " orthographic" : " perspective");
}

// A camera away from the origin, turned a little about its forward axis so that the rotation is in play.
struct Rig {
  Harness h;
  GameObject* o = h.engine.world().createObject("Main Camera");
  Camera* cam = o->addComponent<Camera>();
  Rig(glm::vec2 screen, bool orthographic, float fitAspect, float roll = 0) {
    o->transform().setPosition({3, -2, -10});
    o->transform().setLocalEulerAngles({0, 0, roll});
    cam->orthographic = orthographic;
    cam->orthographicSize = 5;
    cam->fieldOfView = 60;
    cam->fitAspect = fitAspect;
    cam->setScreenOverride(screen);
  }
  // A point `local` in the camera's own axes (x right, y up, z forward).
  glm::vec3 world(glm::vec3 local) const { return o->transform().position() + o->transform().rotation() * local; }
  // Half the design width, in world units, at a distance in front of the camera.
  float halfDesignWidth(float distance) const {
    const float halfHeight = cam->orthographic ? cam->orthographicSize
                                               : distance * std::tan(glm::radians(cam->fieldOfView) * 0.5f);
    return halfHeight * kDesign;
  }
};

TEST(CameraFitAspect, ScreensAtLeastThatWideSeeExactlyWhatAnUnfittedCameraSees) {
  const glm::vec2 screens[] = {{1920, 1080}, {2560, 1080}, {1280, 720}, {1366, 768}, {3840, 1080}};
  const glm::vec3 worlds[] = {{0, 0, 0}, {11.5f, -4.25f, 7}, {-20, 9, 30}};
  const glm::vec3 pixels[] = {{0, 0, 5}, {1919.5f, 3.25f, 12}, {640, 1080, 0.5f}};
  for (const glm::vec2 screen : screens)
    for (bool orthographic : {true, false}) {
      SCOPED_TRACE(named(screen, orthographic));
      Rig plain(screen, orthographic, 0, 12), fitted(screen, orthographic, kDesign, 12);
      EXPECT_EQ(fitted.cam->fitScale(screen), 1.0f);
      for (float d : {0.0f, 1.0f, 17.5f}) EXPECT_EQ(fitted.cam->unitsPerPixel(d), plain.cam->unitsPerPixel(d));
      for (const glm::vec3& w : worlds) EXPECT_EQ(fitted.cam->worldToScreenPoint(w), plain.cam->worldToScreenPoint(w));
      for (const glm::vec3& p : pixels) {
        EXPECT_EQ(fitted.cam->screenToWorldPoint(p), plain.cam->screenToWorldPoint(p));
        const Ray a = fitted.cam->screenPointToRay(glm::vec2(p)), b = plain.cam->screenPointToRay(glm::vec2(p));
        EXPECT_EQ(a.origin, b.origin);
        EXPECT_EQ(a.direction, b.direction);
      }
    }
}

TEST(CameraFitAspect, NarrowerScreensShowTheDesignWidthEdgeToEdge) {
  struct Case {
    glm::vec2 screen;
    float fitScale;  // the design's 16:9 over the screen's aspect
  };
  const Case cases[] = {
      {{1080, 2340}, kDesign * 2340 / 1080},  // a phone held upright
      {{2048, 1536}, kDesign * 0.75f},        // 4:3
      {{1000, 1000}, kDesign},
      {{1919, 1080}, kDesign * 1080 / 1919},  // a pixel short of 16:9
  };
  for (const Case& c : cases)
    for (bool orthographic : {true, false})
      for (float roll : {0.0f, 30.0f}) {
        SCOPED_TRACE(named(c.screen, orthographic) + " roll " + std::to_string(roll));
        Rig r(c.screen, orthographic, kDesign, roll);
        EXPECT_FLOAT_EQ(r.cam->fitScale(c.screen), c.fitScale);
        const float d = 8;  // in front of the camera
        const float w = r.halfDesignWidth(d);
        const float tolerance = 1e-3f * c.screen.x;

        // The design width's edges at the screen's edges, at its vertical middle.
        for (float side : {-1.0f, 1.0f}) {
          const glm::vec3 p = r.cam->worldToScreenPoint(r.world({side * w, 0, d}));
          EXPECT_NEAR(p.x, side > 0 ? c.screen.x : 0, tolerance) << "side " << side;
          EXPECT_NEAR(p.y, c.screen.y * 0.5f, tolerance);
          EXPECT_FLOAT_EQ(p.z, d);
          const glm::vec3 edge = r.world({side * w, 0, d});
          const glm::vec3 back = r.cam->screenToWorldPoint({side > 0 ? c.screen.x : 0, c.screen.y * 0.5f, d});
          EXPECT_NEAR(glm::distance(back, edge), 0, 1e-4f * w) << "side " << side;
          // The ray through that screen edge passes through the design edge.
          const Ray ray = r.cam->screenPointToRay({side > 0 ? c.screen.x : 0, c.screen.y * 0.5f});
          const glm::vec3 forward = r.o->transform().rotation() * glm::vec3(0, 0, 1);
          const float t = glm::dot(edge - ray.origin, forward) / glm::dot(ray.direction, forward);
          EXPECT_NEAR(glm::distance(ray.at(t), edge), 0, 1e-4f * w) << "ray, side " << side;
        }
        // The view shows more above and below, in proportion: the top edge is fitScale times as high.
        const glm::vec3 top = r.cam->screenToWorldPoint({c.screen.x * 0.5f, c.screen.y, d});
        EXPECT_NEAR(glm::distance(top, r.world({0, w / kDesign * c.fitScale, d})), 0, 1e-4f * w);

        // Screen points come back to themselves through the world.
        for (glm::vec2 s : {glm::vec2(0, 0), c.screen, glm::vec2(c.screen.x * 0.3f, c.screen.y * 0.9f)}) {
          const glm::vec3 there = r.cam->worldToScreenPoint(r.cam->screenToWorldPoint({s, d}));
          EXPECT_NEAR(there.x, s.x, tolerance);
          EXPECT_NEAR(there.y, s.y, tolerance);
        }
      }
}

TEST(CameraFitAspect, FollowsTheEngineScreenAsItTurns) {
  Harness h;
  Camera* cam = testing::addMainCamera(h.engine.world(), {0, 0, -10});
  cam->fitAspect = kDesign;
  const float w = cam->orthographicSize * kDesign;
  for (glm::ivec2 screen : {glm::ivec2(1920, 1080), glm::ivec2(1080, 2340), glm::ivec2(1920, 1080)}) {
    h.engine.setScreenSize(screen);
    EXPECT_NEAR(cam->worldToScreenPoint({w, 0, 0}).x, static_cast<float>(screen.x), 1e-2f) << screen.x << "x" << screen.y;
  }
}

}  // namespace
}  // namespace tinto
