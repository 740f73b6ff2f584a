// The light of a light-and-shadow level: the handle dragged through the pointer's ray cast, the
// light and `show` turning, the release, the play gate, the relay's contacts deciding the level,
// the dial's pivot; the light's beam and the casters' shadows on the page; and scene 8 won and lost
// by its committed input scripts.
#include "game/shadow/light_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/graphics/mesh.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "game/shadow/light_shading.h"
#include "game/shadow/scripted_input.h"
#include "game/shadow/switch_off_on.h"
#include "support/harness.h"

namespace tinto {
namespace {

using nlohmann::json;
using testing::Harness;

// The layer's index: objects take it as it stands, while the light's layer mask needs the bit, 1
// << 8 = 256.
constexpr int kClickable = 8;

// Compares axis by axis, not by distance: each of x, y and z must differ by strictly less than
// eps. It also serves for Euler angles, where eps is then in degrees.
bool near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(eps))); }

// Where a world point on the page shows on the 1920 x 1080 screen (orthographic size 5.4).
glm::vec2 screenOf(glm::vec2 world) { return (world + glm::vec2(9.6f, 5.4f)) * 100.0f; }

// Whether `t` looks along the direction from `from` to `to`.
bool facing(const Transform& t, glm::vec3 from, glm::vec3 to) { return near(t.forward(), glm::normalize(to - from)); }

// A level on the page as the mode's scene shows it: the light above the page at (0, 6, -5), the
// handle resting on the page at (1, 0) behind a collider on a layer the pointer does not consider,
// a clickable decoy, `show` facing a target at (5, 5), a relay that the test moves onto the win,
// the fail or another collider.
struct LightLevel {
  // Declared first because the pointers below lead into this engine's world; they stay null when
  // the scene can't be built.
  Harness h;
  GameObject* level = nullptr;
  GameObject* handle = nullptr;
  GameObject* light = nullptr;
  GameObject* show = nullptr;
  GameObject* relay = nullptr;
  LightControl* control = nullptr;
  LevelControl* levelControl = nullptr;

  // A test passes only the fields it wants changed. A null value takes the field out altogether,
  // so {"win": null} builds a light with no win reference rather than one set to something empty.
  explicit LightLevel(json lightFields = json::object(), bool withController = true) {
    registerShadowComponents(h.engine.registry());
    json fields = {{"type", "LightControl"},     {"dragPoint", "Level/DragPoint"}, {"lightPoint", "Level/LightPoint"},
                   {"switchOffOn", "Level/Relay"}, {"show", "Level/Show"},         {"fail", "Level/Fail"},
                   {"win", "Level/Win"},         {"targetPoint", "Level/Target"},  {"clickableLayer", 1 << kClickable}};
    fields.update(lightFields);
    // Erasing returns the iterator after the removed entry, so the loop moves on only through the
    // conditional and skips no field.
    for (auto it = fields.begin(); it != fields.end();)
      it = it->is_null() ? fields.erase(it) : std::next(it);
    const json box = {{"type", "BoxCollider"}, {"size", {1, 1, 1}}};
    // The camera's z of -10 puts the page, at z = 0, at a depth of 10, the value the drag test
    // expects. Its half height of 5.4 units over 1080 pixels gives the 100 pixels a unit that
    // screenOf uses.
    json nodes = {
        {{"name", "Main Camera"},
         {"tag", "MainCamera"},
         {"position", {0, 0, -10}},
         {"components", {{{"type", "Camera"}, {"orthographic", true}, {"orthographicSize", 5.4}}}}},
        {{"name", "Level"},
         {"components", {{{"type", "LevelControl"}}, fields}},
         {"children",
          {{{"name", "LightPoint"}, {"position", {0, 6, -5}}},
           {{"name", "Show"}, {"position", {1, 0, 0}}, {"euler", {0, 0, 30}}},
           {{"name", "Target"}, {"position", {5, 5, 0}}},
           {{"name", "DragPoint"},
            {"layer", kClickable},
            {"position", {-4, -4, 0}},  // creation puts it at show
            {"components", {{{"type", "SphereCollider"}, {"radius", 0.5}}}}},
           // In front of the handle, on a layer the ray does not consider.
           {{"name", "Blocker"}, {"position", {1.2, 0.1, -2}}, {"components", {box}}},
           // Clickable, but not the handle.
           {{"name", "Decoy"},
            {"layer", kClickable},
            {"position", {-3, -3, 0}},
            {"components", {{{"type", "SphereCollider"}, {"radius", 0.5}}}}},
           {{"name", "Relay"},
            {"position", {0, -4, 0}},
            {"components", {{{"type", "SphereCollider"}, {"radius", 0.2}, {"isTrigger", true}}, {{"type", "SwitchOffOn"}}}}},
           {{"name", "Win"}, {"position", {4, -4, 0}}, {"components", {box}}},
           {{"name", "Fail"}, {"position", {-4, 2, 0}}, {"components", {box}}},
           {{"name", "Other"}, {"position", {4, 2, 0}}, {"components", {box}}}}}},
    };
    // Left out for the light that stands alone: the shared handle is then empty, and dragging has
    // to work without a play gate to ask.
    if (withController)
      nodes.push_back({{"name", "GameControll"}, {"components", {{{"type", "GameControll"}, {"levelControl", "Level"}}}}});
    auto built = buildObjects(h.engine, nodes, "light level");
    // A constructor can't use the ASSERT macros, which return a value-less failure from the
    // function, so the failure is recorded and building stops by hand.
    EXPECT_TRUE(built) << built.error();
    if (!built) return;
    for (GameObject* root : *built) h.engine.world().enterScene(root);
    level = h.engine.find("Level");
    handle = h.engine.find("Level/DragPoint");
    light = h.engine.find("Level/LightPoint");
    show = h.engine.find("Level/Show");
    relay = h.engine.find("Level/Relay");
    control = level->getComponent<LightControl>();
    levelControl = level->getComponent<LevelControl>();
    h.frame();
  }
  // The level leaves with its scene, taking its hub handlers along (an engine frees its world
  // without callbacks).
  ~LightLevel() { h.engine.world().clear(); }

  // Sends a pointer event at a world point on the page, then runs frames enough for fixed steps.
  void down(glm::vec2 world) { send(&Engine::pointerDown, world); }
  void move(glm::vec2 world) { send(&Engine::pointerMove, world); }
  void up(glm::vec2 world) { send(&Engine::pointerUp, world); }
  // Takes the engine's pointer method as an argument so that all three events share the same
  // timing. The world point (1.2, 0.1) goes out as pixel (1080, 550). After a press or a move
  // three more frames run, because a single frame can pass without a fixed step, and the drag is
  // handled in fixed steps.
  void send(void (Engine::*what)(glm::vec2), glm::vec2 world) {
    (h.engine.*what)(screenOf(world));
    h.frame();  // the event's frame
    if (h.engine.pointerReleasedThisFrame()) return;  // a release is seen by this frame's steps only
    for (int i = 0; i < 3; ++i) h.frame();
  }
  // Puts the relay's trigger on the centre of the other collider so that the two surely overlap,
  // then runs frames enough for the contact to be found. The relay hangs under the level and not
  // under the light, so dragging the handle never carries it there by itself.
  void moveRelayTo(const char* path) {
    relay->transform().setPosition(h.engine.find(path)->transform().position());
    for (int i = 0; i < 3; ++i) h.frame();
  }
};

TEST(LightControl, CreationRestsTheHandleAtShowAndAimsTheLightAndShow) {
  LightLevel l;
  // The scene data puts the handle at (-4, -4), so standing at exactly (1, 0) can only come from
  // its creation.
  EXPECT_EQ(l.handle->transform().position(), glm::vec3(1, 0, 0));
  EXPECT_EQ(l.control->startPos, glm::vec3(1, 0, 0));
  EXPECT_TRUE(facing(l.light->transform(), {0, 6, -5}, {1, 0, 0}));
  EXPECT_TRUE(facing(l.show->transform(), {1, 0, 0}, {5, 5, 0}));
  // No node of the scene describes this object; the light control makes it. It stands at the
  // light's own place, so that turning it later turns the light without shifting it.
  GameObject* pivot = l.control->rotationObj.get();
  ASSERT_NE(pivot, nullptr);
  EXPECT_EQ(pivot->transform().parent(), l.level);
  EXPECT_TRUE(near(pivot->transform().position(), {0, 6, -5}));
}

// The path's length says how the drag begins: two points mean the press itself lands on the
// handle, three mean the press misses and the second point takes it. Every case must end with the
// same offset and the same place.
TEST(LightControl, APressOnTheHandleOrOneMovedOntoItDragsItAndTheLightFollows) {
  struct Case {
    const char* name;
    std::vector<glm::vec2> path;  // press at the first point, move through the rest
  };
  const Case cases[] = {
      {"on the handle", {{1.2f, 0.1f}, {3, 2}}},
      {"off, then onto it", {{-3, 3}, {1.2f, 0.1f}, {3, 2}}},
      {"on another clickable collider, then onto it", {{-3, -3}, {1.2f, 0.1f}, {3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightLevel l;
    l.down(c.path.front());
    // Tells a press on the handle from one beside it or on the decoy, which is on the clickable
    // layer yet must not start a drag.
    EXPECT_EQ(l.control->isClick, c.path.size() == 2);
    for (std::size_t i = 1; i < c.path.size(); ++i) l.move(c.path[i]);
    EXPECT_TRUE(l.control->isClick);
    // The pointer took the handle at (1.2, 0.1) while it stood at (1, 0), so the offset is (-0.2,
    // -0.1). Added to the last point (3, 2), it gives the (2.8, 1.9) expected below.
    EXPECT_TRUE(near(l.control->offset, {-0.2f, -0.1f, 0})) << "handle minus pointer where it was taken";
    EXPECT_NEAR(l.control->targetScreenVec.z, 10, 1e-3) << "the handle's depth from the camera";
    const glm::vec3 at = l.handle->transform().position();
    EXPECT_TRUE(near(at, {2.8f, 1.9f, 0})) << at.x << ", " << at.y << ", " << at.z;
    EXPECT_TRUE(facing(l.light->transform(), {0, 6, -5}, at));
    EXPECT_TRUE(facing(l.show->transform(), {1, 0, 0}, {5, 5, 0}));
    // The pointer stays about 0.22 from the handle's centre, inside its radius of 0.5, so the ray
    // keeps meeting it. At the take the blocker lies nearer the camera, and only its layer keeps
    // it out of the result.
    ASSERT_TRUE(l.control->hit);
    EXPECT_EQ(l.control->hit->object.get(), l.handle) << "the ray meets the handle on every held step";
  }
}

TEST(LightControl, AReleaseSnapsTheHandleBackWhileTheLightKeepsItsAim) {
  // Without isRoundSelf, show faces its target from the start. With it, show is turned by the drag
  // only, and the release also hands its rotation to the handle.
  for (const bool roundSelf : {false, true}) {
    SCOPED_TRACE(roundSelf ? "isRoundSelf" : "show faces the target");
    LightLevel l(json{{"isRoundSelf", roundSelf}});
    const glm::quat showTurn = l.show->transform().rotation();
    // The press is at the handle's exact centre, so the offset is zero and the handle follows the
    // pointer to (-2, -3) itself, the point the light must still face after the release.
    l.down({1, 0});
    l.move({-2, -3});
    l.up({-2, -3});
    EXPECT_FALSE(l.control->isClick);
    EXPECT_EQ(l.handle->transform().position(), glm::vec3(1, 0, 0));
    EXPECT_TRUE(facing(l.light->transform(), {0, 6, -5}, {-2, -3, 0})) << "still aimed where the handle was";
    if (roundSelf) {
      EXPECT_NE(l.show->transform().rotation(), showTurn) << "the drag turned show to its target";
      // A quaternion and its negative are the same rotation, so the absolute value of the dot
      // product is compared with 1.
      EXPECT_NEAR(std::abs(glm::dot(l.handle->transform().rotation(), l.show->transform().rotation())), 1, 1e-5)
          << "the handle takes show's rotation";
    } else {
      EXPECT_TRUE(facing(l.show->transform(), {1, 0, 0}, {5, 5, 0}));
    }
  }
}

TEST(LightControl, AReleaseInAFrameWithoutAFixedStepIsKeptForTheNextStep) {
  // Frames at 60 a second and fixed steps at 50: every sixth frame or so runs no fixed step.
  bool found = false;
  // Each round builds a fresh level and releases one frame later than the round before. Six frames
  // at 60 a second hold five steps at 50, so one of the six waits should hit a frame without a
  // step.
  for (int wait = 0; wait < 6 && !found; ++wait) {
    LightLevel l;
    int steps = -1;
    // Records how many fixed steps the latest frame ran; the value of the release frame decides
    // whether this round is the one wanted.
    l.h.engine.addSystem(Phase::Update, "steps seen", [&](FrameContext& c) { steps = c.fixedSteps; });
    l.down({1, 0});
    l.move({-2, -3});
    for (int i = 0; i < wait; ++i) l.h.frame();
    l.h.engine.pointerUp(screenOf({-2, -3}));
    l.h.frame();
    // A step ran in the release frame and has already taken the release, so this round shows
    // nothing about keeping it.
    if (steps != 0) continue;
    found = true;
    EXPECT_TRUE(l.control->isClick) << "no fixed step has seen the release yet";
    l.h.frame();
    EXPECT_FALSE(l.control->isClick) << "the next fixed step takes the release";
    EXPECT_EQ(l.handle->transform().position(), glm::vec3(1, 0, 0));
  }
  EXPECT_TRUE(found) << "no frame without a fixed step came up";
}

TEST(LightControl, AReleaseWithoutADragChangesNothing) {
  LightLevel l;
  // Rotations are compared exactly below, with no tolerance, because without a drag nothing may
  // write to them, not even a value that is nearly the same.
  const glm::quat lightTurn = l.light->transform().rotation();
  const glm::quat showTurn = l.show->transform().rotation();
  // An empty spot: the decoy is at (-3, -3), so neither the press nor the move meets a clickable
  // collider.
  l.down({-3, 3});
  l.move({-2, 3});
  l.up({-2, 3});
  EXPECT_FALSE(l.control->isClick);
  EXPECT_EQ(l.handle->transform().position(), glm::vec3(1, 0, 0));
  EXPECT_EQ(l.light->transform().rotation(), lightTurn);
  EXPECT_EQ(l.show->transform().rotation(), showTurn);
}

// The end of the level closes the gate in the middle of a drag, and the light then takes neither
// moves nor the release. The drag flag and the offset therefore outlive both the level's end and
// the reset, which the last press makes visible.
TEST(LightControl, ALevelEndedDuringADragKeepsItAndAfterTheResetTheNextPressDragsAtOnce) {
  LightLevel l;
  l.down({1.2f, 0.1f});
  // With the offset (-0.2, -0.1) the handle goes to (2.8, -3.1), the place where it must still be
  // after the ignored move and release.
  l.move({3, -3});
  l.moveRelayTo("Level/Fail");  // the light's contact ends the level mid-drag
  ASSERT_TRUE(l.levelControl->over);
  ASSERT_TRUE(GameControll::Instance(l.h.engine)->stop);
  l.move({2, 2});
  l.up({2, 2});
  EXPECT_TRUE(l.control->isClick) << "the release was never processed";
  EXPECT_TRUE(near(l.handle->transform().position(), {2.8f, -3.1f, 0})) << "the handle stays where it was";

  l.control->OnReset();
  EXPECT_EQ(l.handle->transform().position(), glm::vec3(1, 0, 0));
  EXPECT_TRUE(facing(l.light->transform(), {0, 6, -5}, {1, 0, 0}));
  GameControll::Instance(l.h.engine)->stop = false;  // the fail button opens play again
  l.down({-3, 3});                       // nowhere near the handle
  // The press at (-3, 3) plus the kept offset (-0.2, -0.1) gives (-3.2, 2.9), although no ray met
  // the handle.
  EXPECT_TRUE(near(l.handle->transform().position(), {-3.2f, 2.9f, 0})) << "dragged at once, with the old offset";
}

TEST(LightControl, TheRelaysContactsWithWinAndFailDecideTheLevelAndOthersDoNothing) {
  struct Case {
    const char* touched;
    bool over, won;
  };
  // The last two cases touch colliders the light control knows nothing of as an end, a plain box
  // and the handle itself, so neither over nor the gate may change.
  for (const Case& c : {Case{"Level/Win", true, true}, Case{"Level/Fail", true, false}, Case{"Level/Other", false, false},
                        Case{"Level/DragPoint", false, false}}) {
    SCOPED_TRACE(c.touched);
    LightLevel l;
    l.moveRelayTo(c.touched);
    EXPECT_EQ(l.levelControl->over, c.over);
    EXPECT_EQ(l.levelControl->won, c.won);
    // The gate closes exactly when the level ends, so the expected value is over and not won: a
    // win stops play as much as a loss.
    EXPECT_EQ(GameControll::Instance(l.h.engine)->stop, c.over);
  }
}

TEST(LightControl, ALightOnlyForShowIsAimedAndDecidesNothing) {
  // No relay, no win or fail, no target (show keeps its own turn); and no controller at all.
  LightLevel l(json{{"switchOffOn", nullptr}, {"win", nullptr}, {"fail", nullptr}, {"targetPoint", nullptr}, {"isRoundSelf", true}},
               false);
  ASSERT_FALSE(GameControll::Instance(l.h.engine));
  const glm::quat showTurn = l.show->transform().rotation();
  l.down({1, 0});
  l.move({-3, 2});
  EXPECT_TRUE(facing(l.light->transform(), {0, 6, -5}, {-3, 2, 0}));
  // The relay and the fail box still exist in the scene and do touch; only the light's references
  // to them are gone, so the contact has nobody to decide the level.
  l.moveRelayTo("Level/Fail");
  l.up({-3, 2});
  EXPECT_FALSE(l.levelControl->over);
  EXPECT_EQ(l.show->transform().rotation(), showTurn) << "with isRoundSelf and no target, show never turns";
  l.control->OnReset();
  EXPECT_EQ(l.handle->transform().position(), glm::vec3(1, 0, 0));
}

TEST(LightControl, TheDialTurnsTheLightAboutThePivotAndLetsItGoWhereItStands) {
  LightLevel l;
  // Stands in the dial's place: the hub's drag events carry an object, and the pivot takes over
  // its local Euler angles.
  GameObject* dialPoint = l.h.engine.world().createObject("DialLightPoint");
  dialPoint->transform().setLocalEulerAngles({30, 90, 270});
  GameObject* pivot = l.control->rotationObj.get();
  const glm::vec3 at = l.light->transform().position();
  const glm::quat turn = l.light->transform().rotation();

  GlobalEvent::of(l.h.engine).onDragDown.raise(*dialPoint);
  EXPECT_EQ(l.light->transform().parent(), l.level) << "a drag's start changes nothing";
  // The first drag event sets the pivot to the dial's angles and hangs the light under it with its
  // world place kept.
  GlobalEvent::of(l.h.engine).onDrag.raise(*dialPoint);
  EXPECT_EQ(l.light->transform().parent(), pivot);
  EXPECT_TRUE(near(l.light->transform().position(), at)) << "hung under the pivot where it stands";
  EXPECT_TRUE(near(pivot->transform().localEulerAngles(), {30, 90, 270}));

  dialPoint->transform().setLocalEulerAngles({50, 90, 270});
  GlobalEvent::of(l.h.engine).onDrag.raise(*dialPoint);
  // The light turns by the difference between the two dial angles, 50 and 30 degrees about x, and
  // not by the full 50. The first event's angle is only a baseline, since the light kept its world
  // rotation when it was hung under the pivot.
  const glm::quat step = quatFromEuler({50, 90, 270}) * glm::inverse(quatFromEuler({30, 90, 270}));
  EXPECT_NEAR(std::abs(glm::dot(l.light->transform().rotation(), step * turn)), 1, 1e-4) << "turned with the pivot";
  EXPECT_TRUE(near(l.light->transform().position(), at)) << "the pivot stands at the light";

  const glm::vec3 placed = l.light->transform().position();
  const glm::quat placedTurn = l.light->transform().rotation();
  // Letting go hangs the light back under the level and must keep its world place and rotation, or
  // it would jump when the finger lifts.
  GlobalEvent::of(l.h.engine).onDragUp.raise(*dialPoint);
  EXPECT_EQ(l.light->transform().parent(), l.level);
  EXPECT_TRUE(near(l.light->transform().position(), placed));
  EXPECT_NEAR(std::abs(glm::dot(l.light->transform().rotation(), placedTurn)), 1, 1e-5);
}

TEST(LightControl, ItsSubscriptionsGoWithIt) {
  LightLevel l;
  // The hub belongs to the engine and not to the world, so it can still be asked after the world
  // is cleared. The relay can't, so its count is read before.
  const GlobalEvent& hub = GlobalEvent::of(l.h.engine);
  EXPECT_EQ(hub.onDrag.count(), 1u);
  EXPECT_EQ(l.relay->getComponent<SwitchOffOn>()->onTriggerEnt.count(), 1u);
  l.h.engine.world().clear();
  EXPECT_TRUE(hub.onDrag.empty() && hub.onDragDown.empty() && hub.onDragUp.empty());
}

// ---------------------------------------------------------------------------------------------
// Light and shadow on the page.

// The world points of a mesh's vertices.
std::vector<glm::vec3> worldVertices(const MeshRenderer& mesh) {
  std::vector<glm::vec3> out;
  // Keeps the order of the mesh's vertices, so an index into the result also fits the mesh's own
  // vertices and triangles; the helpers below rely on this.
  for (const MeshVertex& v : mesh.vertices) out.push_back(mesh.transform().transformPoint(v.position));
  return out;
}

struct ShadowScene {
  Harness h;
  GameObject* light;
  GameObject* card;
  ShadowCaster* caster;
  MeshRenderer* shadow;

  ShadowScene() {
    registerShadowComponents(h.engine.registry());
    light = h.engine.world().createObject("Light");
    light->transform().setPosition({0, 0, -4});
    card = h.engine.world().createObject("Card");
    card->transform().setPosition({1, 1, -2});
    // Together with the caster's size of 1 x 4 this gives 2 x 2 units, so a projection that
    // ignored either the scale or the size would miss the expected corners.
    card->transform().setLocalScale({2, 0.5f, 1});  // a card of 2 x 2 world units
    caster = card->addComponent<ShadowCaster>();
    caster->light = light;
    caster->size = {1, 4};
    // The test adds no mesh itself: the caster brings it, and the pointer is fetched once and used
    // for the whole test.
    shadow = card->getComponent<MeshRenderer>();
    h.frame();
  }
  // The projected card's corners (the points showing the picture's corners): lower-left,
  // lower-right, upper-right, upper-left; empty when one is missing.
  std::vector<glm::vec3> corners() const {
    const auto all = worldVertices(*shadow);
    std::vector<glm::vec3> out;
    // Corners are found by their picture coordinates and not by index, so the order in which the
    // caster writes its vertices doesn't matter. Callers check for four points before they index,
    // because a missing corner empties the whole list.
    for (const glm::vec2 uv : {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)}) {
      std::size_t i = 0;
      while (i < all.size() && shadow->vertices[i].uv != uv) ++i;
      if (i == all.size()) return {};
      out.push_back(all[i]);
    }
    return out;
  }
  // The area the shadow's triangles cover on the page.
  float area() const {
    const auto all = worldVertices(*shadow);
    float sum = 0;
    for (std::size_t t = 0; t + 2 < shadow->triangles.size(); t += 3) {
      const glm::vec3 a = all[static_cast<std::size_t>(shadow->triangles[t])];
      const glm::vec3 b = all[static_cast<std::size_t>(shadow->triangles[t + 1])];
      const glm::vec3 c = all[static_cast<std::size_t>(shadow->triangles[t + 2])];
      // Half the cross product's length is a triangle's area, and the absolute value makes its
      // winding irrelevant. Overlapping triangles would count twice, so a right total also speaks
      // against overlaps.
      sum += std::abs(glm::cross(b - a, c - a).z) / 2;
    }
    return sum;
  }
};

TEST(ShadowCaster, ProjectsTheCardFromThePointLightOntoThePage) {
  ShadowScene s;
  ASSERT_NE(s.shadow, nullptr) << "the caster brings its mesh";
  EXPECT_EQ(s.shadow->blend, BlendMode::Multiply);
  EXPECT_LT(s.shadow->sortingOrder, 0) << "under the characters";
  // The card spans (0..2, 0..2) at z = -2, halfway from the light at z = -4 to the page: its
  // shadow is twice its size, from the light's foot.
  const std::vector<glm::vec3> want{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  // A worked corner: from the light at (0, 0, -4) through the card's (2, 2, -2), the ray covers 2
  // of the 4 units to the page, so it lands at twice the distance, (4, 4, 0).
  auto got = s.corners();
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], 1e-4f)) << i;

  // The light moves right by 2: the shadow slides left by 2 and keeps its size.
  s.light->transform().setPosition({2, 0, -4});
  s.h.frame();
  // From x = 2 the card's left edge at x = 0 lands at 2 + 2 * (0 - 2) = -2, and its right edge at
  // x = 2 stays at 2.
  got = s.corners();
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(near(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)] - glm::vec3(2, 0, 0), 1e-4f)) << i;

  // Lower, nearer the card: a larger shadow. Behind the card: none.
  s.light->transform().setPosition({0, 0, -3});
  s.h.frame();
  got = s.corners();
  ASSERT_EQ(got.size(), 4u);
  // The light is now 1 unit from the card and 3 from the page, so the factor is 3 and the corner
  // (2, 2) lands at (6, 6).
  EXPECT_TRUE(near(got[2], {6, 6, 0}, 1e-4f));
  s.light->transform().setPosition({0, 0, -1});
  s.h.frame();
  // The light at z = -1 is already past the card at z = -2, so no ray from it through the card
  // goes on to the page, and the old mesh must not remain.
  EXPECT_TRUE(s.shadow->vertices.empty());
}

TEST(ShadowCaster, IsCutToThePage) {
  ShadowScene s;
  EXPECT_NEAR(s.area(), 16, 1e-3) << "uncut: 4 x 4";
  // The four values are the least x and y, then the greatest x and y. The shadow covers 0..4 both
  // ways, so three sides of the clip cut nothing but the part kept: 2 wide and 3 high, an area of
  // 6. The lower bound of -1 lies below the shadow and cuts nothing.
  s.caster->clip = {1, -1, 3, 3};  // the page ends inside the shadow on two sides
  s.h.frame();
  EXPECT_NEAR(s.area(), 6, 1e-3) << "x 1..3, y 0..3";
  for (const glm::vec3 p : worldVertices(*s.shadow)) {
    EXPECT_GE(p.x, 1 - 1e-4f);
    EXPECT_LE(p.x, 3 + 1e-4f);
    EXPECT_LE(p.y, 3 + 1e-4f);
  }
  // Cutting makes new vertices whose picture coordinates must be worked out along the cut edge.
  // One at (1, 3) on the page, for example, has to carry (0.25, 0.75), or the picture would be
  // stretched into what is left.
  for (std::size_t i = 0; i < s.shadow->vertices.size(); ++i) {
    // The picture point goes with the place: the shadow of (u, v) lies at (4u, 4v).
    const glm::vec3 p = worldVertices(*s.shadow)[i];
    EXPECT_TRUE(near(p, glm::vec3(s.shadow->vertices[i].uv * 4.0f, 0), 1e-4f)) << i;
  }
  s.caster->clip = {10, 10, 12, 12};
  s.h.frame();
  EXPECT_TRUE(s.shadow->triangles.empty()) << "off the page: nothing";
}

TEST(ShadowCaster, PageProjectionOfOnePoint) {
  glm::vec3 out;
  // The arguments are the light, the point, the page's z and the result. The point is 3 of the 6
  // units to the page away, so the step (1, -2) is doubled: (1 + 2, 2 - 4) = (3, -2).
  ASSERT_TRUE(projectOntoPage({1, 2, -6}, {2, 0, -3}, 0, out));
  EXPECT_TRUE(near(out, {3, -2, 0}));
  // With the page at z = -1 the ray runs 5 units in depth while the point is 4 away, and 3 * 5 / 4
  // = 3.75.
  ASSERT_TRUE(projectOntoPage({0, 0, -6}, {3, 3, -2}, -1, out));
  EXPECT_TRUE(near(out, {3.75f, 3.75f, -1}));
  EXPECT_FALSE(projectOntoPage({0, 0, -2}, {0, 0, -3}, 0, out)) << "the point is behind the light";
  EXPECT_FALSE(projectOntoPage({0, 0, 1}, {0, 0, 2}, 0, out)) << "the light is behind the page";
}

TEST(LightBeam, LandsWhereTheLightsAxisMeetsThePageAndCarriesTheSpotThere) {
  Harness h;
  registerShadowComponents(h.engine.registry());
  GameObject* light = h.engine.world().createObject("Light");
  light->transform().setPosition({0, 4, -4});
  // The up direction is the page's normal, since the light looks down at the page at a slant.
  light->transform().lookAt({2, 1, 0}, {0, 0, 1});
  GameObject* spot = h.engine.world().createObject("Spot");
  auto* beam = light->addComponent<LightBeam>();
  beam->spot = spot;
  MeshRenderer* mesh = light->getComponent<MeshRenderer>();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->blend, BlendMode::Additive);
  h.frame();
  EXPECT_TRUE(near(spot->transform().position(), {2, 1, 0}));
  const auto points = worldVertices(*mesh);
  // The mesh holds the cone's strip first, in 9 pairs, and the spot's four corners after it. The
  // checks below depend on that order.
  const std::size_t cone = 2 * 9;
  ASSERT_EQ(points.size(), cone + 4) << "the cone's strip and the spot's quad";
  glm::vec3 centre{0};
  // Four corners weighted by a quarter each give the quad's centre, whatever its size or turn.
  for (std::size_t i = cone; i < points.size(); ++i) centre += points[i] * 0.25f;
  EXPECT_TRUE(near(centre, {2, 1, 0})) << "the spot is centred where the beam lands";
  // The even vertices of the strip are its ends at the light. The tolerance of 0.25 leaves room
  // for the cone to have some width there.
  for (std::size_t i = 0; i < cone; i += 2) EXPECT_TRUE(near(points[i], {0, 4, -4}, 0.25f)) << "the cone starts at the light";

  light->transform().setPosition({-3, 2, -4});
  light->transform().lookAt({-1, -2, 0}, {0, 0, 1});
  h.frame();
  EXPECT_TRUE(near(spot->transform().position(), {-1, -2, 0})) << "the spot follows the light";

  light->transform().lookAt({0, 2, -8}, {0, 1, 0});  // away from the page
  h.frame();
  // The axis now runs toward z = -8 and never meets the page, so the quad's four vertices are left
  // out and only the 18 of the strip remain.
  EXPECT_EQ(mesh->vertices.size(), cone) << "a cone into the air, no spot";
}

// ---------------------------------------------------------------------------------------------
// Scene 8, played from its file.

json readJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  // A file that can't be read or parsed makes the parser throw, which fails the test instead of
  // comparing empty content.
  return json::parse(in);
}

// Rewrites every reference written from `from`'s root to `to`'s root.
json renamedRoot(json node, const std::string& from, const std::string& to) {
  if (node.is_string()) {
    const std::string s = node.get<std::string>();
    // Matches the root itself or a path below it: LevelLight/Tree becomes Level/Tree, while a
    // longer name that merely begins with LevelLight stays. The slash in the test is what keeps
    // those apart.
    if (s == from || s.rfind(from + "/", 0) == 0) return to + s.substr(from.size());
  } else if (node.is_structured()) {
    // Visits the values of arrays and objects; keys are left alone. The node was passed by value,
    // so the caller's document doesn't change.
    for (auto& child : node) child = renamedRoot(child, from, to);
  }
  return node;
}

TEST(Scene8, PlaysTheLevelTemplatesOwnContent) {
  const json tpl = readJson(testing::sourceDir() / "assets/prefabs/Shadow/LevelLight.json");
  const json scene = readJson(testing::sourceDir() / "assets/scenes/8-Light.json");
  // Points into the parsed scene, which therefore has to stay alive until the comparison.
  const json* level = nullptr;
  for (const json& o : scene["objects"])
    if (o["name"] == "Level") level = &o;
  ASSERT_NE(level, nullptr);
  // Compares the whole tree, so a change to the template or to the scene alone fails here until
  // the other has it too.
  EXPECT_EQ(renamedRoot(tpl, "LevelLight", "Level"), *level);
}

struct Scene8Case {
  const char* script;
  bool won;
};

TEST(Scene8, TheChildLightsTheGrapesToWinOrTheSleepingOwlToLose) {
  for (const Scene8Case& c : {Scene8Case{"scene8-light-win.txt", true}, Scene8Case{"scene8-light-fail.txt", false}}) {
    SCOPED_TRACE(c.script);
    testing::Game g;
    g.open(8);
    ASSERT_EQ(g.engine.sceneName(), "Light");
    auto* level = g.engine.find("Level")->getComponent<LevelControl>();
    auto* light = g.engine.find("Level")->getComponent<LightControl>();
    const MeshRenderer* treeShadow = g.engine.find("Level/Tree")->getComponent<MeshRenderer>();
    ASSERT_TRUE(treeShadow && !treeShadow->vertices.empty()) << "the tree casts a shadow from the start";
    // One vertex, taken before the script starts, is enough to tell later whether the shadow moved
    // with the light.
    const glm::vec3 shadowAtRest = worldVertices(*treeShadow).front();
    const glm::vec3 bulbAtRest = g.engine.find("Level/LightPoint/Bulb")->transform().position();

    double overAt = -1;
    testing::playScript(g, c.script, 4, [&] {
      // Keeps only the first moment at which the level is seen to be over; -1 means not yet.
      if (overAt < 0 && level->over) overAt = g.time();
    });
    ASSERT_GT(overAt, 0) << "the level ends";
    EXPECT_LT(overAt, 2) << "while the light is dragged";
    EXPECT_EQ(level->won, c.won);
    // The end closes the gate during the drag, so the light never handles the release and its flag
    // stays set even after the script has run out.
    EXPECT_TRUE(light->isClick) << "the level ended before the release";
    EXPECT_GT(glm::length(g.engine.find("Level/LightPoint/Bulb")->transform().position() - bulbAtRest), 1)
        << "aiming swung the bulb";
    EXPECT_GT(glm::length(worldVertices(*treeShadow).front() - shadowAtRest), 0.3f) << "and the shadows moved";
    auto* fox = g.engine.find("Level/FoxPath/Fox")->getComponent<SkeletonAnimation>();
    EXPECT_EQ(fox->AnimationState().current(0)->animation, c.won ? "happy_fan" : "stand");
    auto* owl = g.engine.find("Level/Owl")->getComponent<SkeletonAnimation>();
    EXPECT_EQ(owl->AnimationState().current(0)->animation, c.won ? "sleep" : "sleepH") << "lit, the owl wakes";
    // Cleared while the engine still lives, so that the components get their callbacks and take
    // their hub handlers along.
    g.engine.world().clear();
  }
}

// The sleeping owl lit is a wrong move: the child hears the gentle "no" and sees the owl shake at
// once, only once, and the level's result still comes when it always did.
TEST(Scene8, TheOwlLitAnswersAtOnceWithANoAndAShakeAndTheResultComesAsBefore) {
  testing::Game g;
  WavRecorder speakers;
  g.engine.setAudioOutput(&speakers);
  g.open(8);
  auto* level = g.engine.find("Level")->getComponent<LevelControl>();
  GameObject* owl = g.engine.find("Level/Owl");
  auto* owlAnim = owl->getComponent<SkeletonAnimation>();
  const glm::vec3 rest = owl->transform().localPosition();
  const glm::quat restTurn = owl->transform().localRotation();
  double resultAt = -1;
  // Only its address matters, as the key for adding and removing the handler.
  const int key = 0;
  GlobalEvent::of(g.engine).onOverLevel.add(&key, [&](int, bool won) {
    EXPECT_FALSE(won);
    if (resultAt < 0) resultAt = g.time();
  });

  std::int64_t frame = 0, litFrame = -1, noFrame = -1;
  double overAt = -1, litAt = -1, lastAway = -1;
  int noStarts = 0;
  std::size_t nosBefore = 0;
  float farthest = 0;
  testing::playScript(g, "scene8-light-fail.txt", 6, [&] {
    ++frame;
    // The change to this clip marks the moment the light reaches the owl; the frame number and the
    // time are kept for the checks on the sound and on the shake.
    if (litFrame < 0 && owlAnim->AnimationState().current(0)->animation == "sleepH") {
      litFrame = frame;
      litAt = g.time();
    }
    if (overAt < 0 && level->over) overAt = g.time();
    const auto sounds = g.engine.audio().playingSounds();
    const auto nos = static_cast<std::size_t>(std::count(sounds.begin(), sounds.end(), "no"));
    // A start is a rise in the number of "no" sounds playing since the last frame. Counts of 0, 1,
    // 1, 0 make one start, so a sound lasting many frames isn't counted again.
    if (nos > nosBefore) {
      noStarts += static_cast<int>(nos - nosBefore);
      if (noFrame < 0) noFrame = frame;
    }
    nosBefore = nos;
    const float away = glm::length(owl->transform().localPosition() - rest);
    // Any distance above zero counts as away, which works because the owl must return to exactly
    // its rest place; a tiny remainder would push this time on to the script's end.
    if (away > 0) lastAway = g.time();
    farthest = std::max(farthest, away);
  });
  // The handler writes to locals of this test, so it leaves the hub before they do.
  GlobalEvent::of(g.engine).onOverLevel.remove(&key);

  ASSERT_GT(litFrame, 0) << "the owl was lit";
  ASSERT_GT(noFrame, 0) << "the no was heard";
  EXPECT_GE(noFrame, litFrame) << "not before the owl is lit";
  // One frame of slack allows for the sound being seen a frame after the clip; the check before it
  // rules out the reverse order.
  EXPECT_LE(noFrame - litFrame, 1) << "the no comes with the light on the owl";
  EXPECT_EQ(noStarts, 1) << "once for the wrong move, not again while the light stays on the owl";
  EXPECT_GT(farthest, 0.05f) << "the owl shakes";
  EXPECT_LT(farthest, 0.5f) << "a small shake";
  EXPECT_GT(lastAway, litAt);
  EXPECT_LT(lastAway - litAt, 0.6) << "for a fraction of a second";
  EXPECT_EQ(owl->transform().localPosition(), rest) << "back exactly at rest";
  EXPECT_EQ(owl->transform().localRotation(), restTurn);
  EXPECT_FALSE(level->won);
  ASSERT_GT(overAt, 0);
  ASSERT_GT(resultAt, 0) << "the result is raised";
  // Both times are read at frame granularity, so they may be one frame of 1/60 s off, plus a
  // little for rounding.
  EXPECT_NEAR(resultAt - overAt, 2.5, 1.0 / 60 + 1e-6) << "the result comes 2.5 s after the loss, as before";
  for (const Log::Entry& e : g.engine.log().entries()) EXPECT_NE(e.level, Log::Level::Error) << e.message;
}

}  // namespace
}  // namespace tinto
