// The shadow control and the pencils: the writing pencil's entry at a level start, the choice of the
// level pencil, a pencil hidden and shown, the walk back to the pencil start after a win, and the
// light hung on the turn circle's pivot and put back on reset. Each scene is built from data, as the
// mode's tree is, with skeletons that hold only the clips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "game/shadow/shadow_control.h"
#include "support/harness.h"

namespace tinto {
namespace {

using nlohmann::json;
using testing::Harness;

/// A skeleton of one bone whose clips are `clips`, each 1 s long.
json clipsOnly(const std::vector<std::string>& clips) {
  // Clip names become keys of one object, so a name given twice yields one clip.
  json anims = json::object();
  for (const auto& c : clips) anims[c] = {{"duration", 1}, {"bones", {{"root", {{"rotate", {{0, 0}, {1, 0}}}}}}}};
  // nlohmann reads a braced list of string-keyed pairs as an object. The extra brace level around
  // the bone therefore makes an array holding one bone, and the empty slot list has to be spelled
  // json::array(), since empty braces would give null.
  return {{"bones", {{{"name", "root"}}}}, {"slots", json::array()}, {"animations", anims}};
}

// The control sits on the outer node and the skeleton on its child "Anim". Hiding the pencil can
// then switch off the drawn part alone, while the outer node keeps its own position and angles.
json pencilNode(const std::string& name, glm::vec3 at) {
  return {{"name", name},
          {"position", {at.x, at.y, at.z}},
          {"components", {{{"type", "PencilControl"}}}},
          {"children", {{{"name", "Anim"},
                         {"components", {{{"type", "SkeletonAnimation"},
                                          {"skeleton", clipsOnly({"Pen_Start", "Pen_Write", "Pen_Fail", "Pen_Win"})}}}}}}}};
}

// The turn from 40 to 330 degrees is 70 degrees long through 0 and 290 the other way. The two
// angles are far enough apart for a test to see which way the pencil turned.
constexpr glm::vec3 kStartPos{-8, 3, 0}, kStartEuler{0, 0, 40};
constexpr glm::vec3 kRestPos{2, 1, -1}, kRestEuler{0, 0, 330};
// The light has an offset and angles of its own under a parent that is moved and turned by 10
// degrees. Its local and world placements differ, so mixing them up makes a check fail.
constexpr glm::vec3 kLightPos{0.5f, 0, 0}, kLightEuler{20, 30, 0};

// The mode's shadow tree under a bare controller, with two level pencils. Leaves the hub and the
// shared handle as it found them.
struct PencilScene {
  // Component types are registered before the nodes are built, because the data names them by
  // string. If the build fails, the constructor returns early with sc and controller still null,
  // which is why the tests assert on sc before using it.
  PencilScene() {
    registerShadowComponents(h.engine.registry());
    const json shadow = {
        {"name", "Shadow"},
        {"components", {{{"type", "ShadowControl"},
                         {"pencilStart", "Shadow/PencilStart"},
                         {"writePencil", "Shadow/WritePencil"},
                         {"lightPoint", "Shadow/Parent/Light"},
                         {"parent", "Shadow/Parent"},
                         {"pencils", {"Shadow/P0", "Shadow/P1"}}}}},
        {"children",
         {{{"name", "PencilStart"},
           {"position", {kStartPos.x, kStartPos.y, kStartPos.z}},
           {"euler", {kStartEuler.x, kStartEuler.y, kStartEuler.z}}},
          {{"name", "WritePencil"},
           {"position", {kRestPos.x, kRestPos.y, kRestPos.z}},
           {"euler", {kRestEuler.x, kRestEuler.y, kRestEuler.z}},
           {"components", {{{"type", "SkeletonAnimation"}, {"skeleton", clipsOnly({"PencilWrite", "Idle"})}}}}},
          {{"name", "Parent"},
           {"position", {1, 2, 0}},
           {"euler", {0, 0, 10}},
           {"children", {{{"name", "Light"},
                          {"position", {kLightPos.x, kLightPos.y, kLightPos.z}},
                          {"euler", {kLightEuler.x, kLightEuler.y, kLightEuler.z}}}}}},
          pencilNode("P0", {3, -2, 0}),
          pencilNode("P1", {5, -2, 0})}}};
    // "Dial" stands outside the shadow tree and carries no component. It serves as the dragged
    // object whose angles the pivot takes over.
    const json nodes = {{{"name", "GameControll"}, {"components", {{{"type", "GameControll"}}}}},
                        {{"name", "Dial"}, {"position", {4, 4, 0}}},
                        shadow};
    auto built = buildObjects(h.engine, nodes, "pencil nodes");
    EXPECT_TRUE(built) << built.error();
    if (!built) return;
    for (GameObject* root : *built) h.engine.world().enterScene(root);
    sc = h.engine.world().find("Shadow")->getComponent<ShadowControl>();
    controller = GameControll::Instance(h.engine).get();
  }
  // The world is cleared first, so that the components can take their handlers off the hub. The
  // hub is checked after that, and clearAll runs last, so a handler left behind fails this test
  // without reaching the next one.
  ~PencilScene() {
    h.engine.world().clear();
    GlobalEvent& hub = GlobalEvent::of(h.engine);
    EXPECT_TRUE(hub.onDrag.empty() && hub.onDragDown.empty() && hub.onDragUp.empty() && hub.onReset.empty() &&
                hub.onOverLevel.empty())
        << "a destroyed shadow control leaves no handler behind";
    hub.clearAll();
  }
  // Paths are relative to "Shadow", with slashes between levels. The result is dereferenced
  // unchecked, so the path must exist.
  GameObject& object(const std::string& path) { return *h.engine.world().find("Shadow")->findChild(path); }
  PencilControl& pencil(const std::string& name) { return *object(name).getComponent<PencilControl>(); }
  // Gives an empty string when track 0 plays nothing, so a test can compare for "no clip"
  // directly.
  std::string playing(const std::string& path) {
    const auto cur = object(path).getComponent<SkeletonAnimation>()->AnimationState().current(0);
    return cur ? cur->animation : "";
  }
  // Searches by substring through all entries since the log was last cleared. A test that expects
  // a second error has to clear the log first.
  bool errorLoggedWith(const std::string& text) {
    for (const auto& e : h.engine.log().entries())
      if (e.level == Log::Level::Error && e.message.find(text) != std::string::npos) return true;
    return false;
  }

  // The harness is the first member and so is destroyed last, after the destructor body has used
  // its engine. The two pointers below are borrowed from the world and dangle once it is cleared.
  Harness h;
  ShadowControl* sc = nullptr;
  GameControll* controller = nullptr;
};

void expectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

/// Euler angles equal modulo 360.
void expectAngles(glm::vec3 a, glm::vec3 b, float eps = 1e-2f) {
  for (int i = 0; i < 3; ++i) {
    // Works for angles on both sides of the wrap: 359.995 against 0.002 differ by 359.993, and 360
    // minus that is 0.007, within the default 0.01.
    const float d = std::fmod(std::fabs(a[i] - b[i]), 360.0f);
    EXPECT_TRUE(d < eps || 360 - d < eps) << "angle " << i << ": " << a[i] << " against " << b[i];
  }
}

TEST(ShadowControl, LevelStartBringsTheWritingPencilInFromThePencilStartThenItWrites) {
  PencilScene s;
  ASSERT_TRUE(s.sc && s.controller);
  EXPECT_FALSE(s.object("PencilStart").activeSelf()) << "the marker only gives a placement";
  // No frame has run yet, so the rest position must have been recorded while the scene was
  // entered. Later the pen is moved to the start marker, and this field is what still holds the
  // place to return to.
  expectNear(s.sc->startPosPen, kRestPos);
  s.h.frame();
  // Ending a level hides the writing pencil, which gives the level start below something to show
  // again.
  s.sc->GameOver(false);
  EXPECT_FALSE(s.object("WritePencil").activeSelf());

  s.sc->LevelStart();
  GameObject& pen = s.object("WritePencil");
  EXPECT_TRUE(pen.activeSelf());
  expectNear(pen.transform().position(), kStartPos);
  expectAngles(pen.transform().localEulerAngles(), kStartEuler);
  // The pen is already in place and visible here, but no clip may run during the way in.
  EXPECT_EQ(s.playing("WritePencil"), "");

  s.h.runUntil(s.h.time() + 0.5);
  EXPECT_GT(glm::length(pen.transform().localPosition() - kRestPos), 0.1f) << "still on its way";
  EXPECT_EQ(s.playing("WritePencil"), "") << "the scribble starts when the turn is done";
  // 40 to 330 the shortest way is down through 0, never up through 180.
  const float z = pen.transform().localEulerAngles().z;
  // A turn the long way round would pass through the angles between 40 and 330, and this range
  // leaves them out.
  EXPECT_TRUE(z < 40 || z > 330) << z;

  // The extra millisecond keeps rounding in the summed times from stopping just short of the end
  // of the one-second move.
  s.h.runUntil(s.h.time() + 0.5 + 1e-3);
  expectNear(pen.transform().localPosition(), kRestPos);
  expectAngles(pen.transform().localEulerAngles(), kRestEuler);
  EXPECT_EQ(s.playing("WritePencil"), "PencilWrite");
  EXPECT_TRUE(s.object("WritePencil").getComponent<SkeletonAnimation>()->AnimationState().current(0)->loop);
}

// The steps run on one scene in order, so each expectation depends on the pencil the step before
// it left as nowPencil.
TEST(ShadowControl, LevelStartChoosesThePencilOfTheLevelAndHidesThePreviousOne) {
  PencilScene s;
  ASSERT_TRUE(s.sc);
  s.h.frame();
  EXPECT_FALSE(s.sc->nowPencil) << "no pencil before the first level start";
  struct Step {
    std::int32_t index;
    const char* expected;  // nowPencil afterwards
    const char* hidden;    // the pencil the level start put away (nullptr: none)
  };
  const std::vector<Step> steps = {
      {0, "P0", nullptr},
      {1, "P1", "P0"},
      {5, "P1", "P1"},   // past the list: the previous pencil stays, hidden all the same
      {-1, "P1", "P1"},  // so does a negative index
      {0, "P0", "P1"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE("index " + std::to_string(st.index));
    // The current pencil is shown and moved off its place before each level start. Without that it
    // would already be hidden at its start position, and the checks below would pass even if
    // LevelStart did nothing to it.
    if (PencilControl* now = s.sc->nowPencil.get()) {
      now->PlayAnimation(PencilAnimation::Start);
      now->transform().setLocalPosition({9, 9, 0});
    }
    s.controller->index = st.index;
    s.sc->LevelStart();
    ASSERT_TRUE(s.sc->nowPencil);
    EXPECT_EQ(s.sc->nowPencil->gameObject().name(), st.expected);
    if (st.hidden) {
      PencilControl& hidden = s.pencil(st.hidden);
      EXPECT_FALSE(hidden.animationV->gameObject().activeSelf());
      expectNear(hidden.transform().localPosition(), hidden.startPos);
    }
  }
  // An index outside the list is accepted silently. An empty entry within the list is a different
  // case and does log an error.
  EXPECT_FALSE(s.errorLoggedWith("pencils"));
}

TEST(ShadowControl, AnEmptyPencilListOrAMissingEntryIsLoggedAndSkipped) {
  PencilScene s;
  ASSERT_TRUE(s.sc);
  s.h.frame();
  s.sc->LevelStart();
  ASSERT_EQ(s.sc->nowPencil.get(), &s.pencil("P0"));

  // Index 1 is still inside the list, but its reference is empty. LevelStart must name the entry
  // in the log and keep P0 as the current pencil.
  s.sc->pencils[1] = Ref<PencilControl>();
  s.controller->index = 1;
  s.sc->LevelStart();
  EXPECT_EQ(s.sc->nowPencil.get(), &s.pencil("P0"));
  EXPECT_TRUE(s.errorLoggedWith("pencils[1]"));

  // The earlier message contains "pencils[1]", which would also satisfy the search for "pencils"
  // below. Clearing the log makes the second check depend on the empty list alone.
  s.h.engine.log().clear();
  s.sc->pencils.clear();
  s.controller->index = 0;
  s.sc->LevelStart();
  EXPECT_EQ(s.sc->nowPencil.get(), &s.pencil("P0"));
  EXPECT_TRUE(s.errorLoggedWith("pencils"));
  s.sc->OnOverLevel(0, true);  // still a pencil to move; nothing breaks
}

TEST(PencilControl, ShowsAndHidesItsAnimatedPartAndPlaysTheClipOfEachMoment) {
  PencilScene s;
  ASSERT_TRUE(s.sc);
  PencilControl& p = s.pencil("P0");
  GameObject& anim = s.object("P0/Anim");
  EXPECT_FALSE(anim.activeSelf()) << "hidden from creation";
  expectNear(p.startPos, {3, -2, 0});
  s.h.frame();

  struct Case {
    PencilAnimation moment;
    const char* clip;
    bool loops;
  };
  const std::vector<Case> cases = {{PencilAnimation::Start, "Pen_Start", true},
                                   {PencilAnimation::Write, "Pen_Write", true},
                                   {PencilAnimation::Fail, "Pen_Fail", false},
                                   {PencilAnimation::Win, "Pen_Win", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    // Hidden first, so that PlayAnimation has to show the part itself. The position is set after
    // this call because hiding puts the pencil back at startPos and would undo it.
    p.Set(false);
    p.transform().setLocalPosition({-1, 4, 0});
    p.PlayAnimation(c.moment);
    EXPECT_TRUE(anim.activeSelf());
    EXPECT_EQ(s.playing("P0/Anim"), c.clip);
    EXPECT_EQ(anim.getComponent<SkeletonAnimation>()->AnimationState().current(0)->loop, c.loops);
    expectNear(p.transform().localPosition(), {-1, 4, 0});  // playing never moves the pencil
  }

  // Hidden, it goes back to where it started, but keeps the angles it has been turned to.
  p.transform().setLocalEulerAngles(kStartEuler);
  p.Set(false);
  EXPECT_FALSE(anim.activeSelf());
  expectNear(p.transform().localPosition(), p.startPos);
  expectAngles(p.transform().localEulerAngles(), kStartEuler);
  p.transform().setLocalPosition({-1, 4, 0});
  // Showing changes visibility only. The pencil was moved after it was hidden, and it must appear
  // where it was put, without a jump to startPos.
  p.Set(true);
  EXPECT_TRUE(anim.activeSelf());
  expectNear(p.transform().localPosition(), {-1, 4, 0});
}

TEST(ShadowControl, AWinSendsThePencilToThePencilStartInOneSecondALossLeavesIt) {
  // Each outcome gets a fresh scene, so the walk after the win cannot affect the placement
  // compared after the loss.
  for (const bool won : {true, false}) {
    SCOPED_TRACE(won ? "won" : "lost");
    PencilScene s;
    ASSERT_TRUE(s.sc);
    s.h.frame();
    s.sc->LevelStart();
    PencilControl& p = s.pencil("P0");
    // LevelStart alone is not relied on to show the pencil. Playing a clip makes it visible, which
    // gives the check at the end of the loop its meaning.
    p.PlayAnimation(PencilAnimation::Fail);
    const glm::vec3 before = p.transform().localPosition();
    // Raised through the hub instead of calling OnOverLevel directly, so the subscription of the
    // control is tested along with the move.
    GlobalEvent::of(s.h.engine).onOverLevel.raise(0, won);
    s.h.runUntil(s.h.time() + 0.5);
    if (won) {
      EXPECT_GT(glm::length(p.transform().localPosition() - before), 0.1f);
    }
    s.h.runUntil(s.h.time() + 0.5 + 1e-3);
    const GameObject& start = s.object("PencilStart");
    // The pencil and the marker are both children of "Shadow", so their local positions can be
    // compared directly. After a loss the angles stay at zero because pencilNode gives none.
    expectNear(p.transform().localPosition(), won ? start.transform().localPosition() : before);
    expectAngles(p.transform().localEulerAngles(), won ? kStartEuler : glm::vec3(0));
    EXPECT_TRUE(s.object("P0/Anim").activeSelf()) << "the pencil stays in sight";
  }
}

TEST(ShadowControl, TheLightHangsOnThePivotWhileTheCircleTurnsAndGoesHomeOnDragUpAndReset) {
  PencilScene s;
  ASSERT_TRUE(s.sc);
  s.h.frame();
  GameObject& light = s.object("Parent/Light");
  GameObject& home = s.object("Parent");
  // The scene data has no such object: the control supplies the pivot itself, under the light's
  // parent and with the light's position and angles.
  GameObject* pivot = s.sc->rotationObj.get();
  ASSERT_TRUE(pivot);
  EXPECT_EQ(pivot->transform().parent(), &home);
  expectNear(pivot->transform().position(), light.transform().position());
  expectAngles(pivot->transform().localEulerAngles(), kLightEuler);
  expectAngles(s.sc->startVectorLight, kLightEuler);

  GameObject& dial = *s.h.engine.world().find("Dial");
  GlobalEvent::of(s.h.engine).onDragDown.raise(dial);
  EXPECT_EQ(light.transform().parent(), &home) << "a press alone does nothing";

  const glm::vec3 world0 = light.transform().position();
  const glm::quat rot0 = light.transform().rotation();
  dial.transform().setLocalEulerAngles({45, 90, 270});
  GlobalEvent::of(s.h.engine).onDrag.raise(dial);
  EXPECT_EQ(light.transform().parent(), pivot);
  // The pivot takes the local angles of the dial as they are. It does not add the change to the
  // angles it had.
  expectAngles(pivot->transform().localEulerAngles(), {45, 90, 270});
  expectNear(light.transform().position(), world0);  // re-parented where it was
  // This is the light's rotation as seen from the pivot. It must stay the same through the next
  // drag if the light is carried along rigidly.
  const glm::quat fromPivot = glm::inverse(pivot->transform().rotation()) * light.transform().rotation();

  dial.transform().setLocalEulerAngles({80, 90, 270});
  GlobalEvent::of(s.h.engine).onDrag.raise(dial);
  EXPECT_EQ(light.transform().parent(), pivot);
  expectAngles(pivot->transform().localEulerAngles(), {80, 90, 270});
  const glm::quat nowFromPivot = glm::inverse(pivot->transform().rotation()) * light.transform().rotation();
  // A quaternion and its negative are the same rotation, so the absolute value of the dot product
  // is compared: 1 means equal, whatever the sign.
  EXPECT_NEAR(std::fabs(glm::dot(nowFromPivot, fromPivot)), 1.0f, 1e-4f) << "the light turns with the pivot";
  // A dot product of 0.9999 corresponds to a turn of about 1.6 degrees, so rounding alone cannot
  // pass for a turn of the light.
  EXPECT_LT(std::fabs(glm::dot(light.transform().rotation(), rot0)), 0.9999f);

  const glm::vec3 world1 = light.transform().position();
  const glm::quat rot1 = light.transform().rotation();
  // Letting go changes the parent but not the world placement, so the light keeps the direction
  // the player gave it. Only a reset brings its first angles back.
  GlobalEvent::of(s.h.engine).onDragUp.raise(dial);
  EXPECT_EQ(light.transform().parent(), &home);
  expectNear(light.transform().position(), world1);
  EXPECT_NEAR(std::fabs(glm::dot(light.transform().rotation(), rot1)), 1.0f, 1e-4f);

  // Reset, from under the pivot and from home: back under parent, at its first angles, where it is.
  struct Case {
    const char* name;
    bool underPivot;
  };
  for (const Case c : {Case{"under the pivot", true}, Case{"already home", false}}) {
    SCOPED_TRACE(c.name);
    GlobalEvent::of(s.h.engine).onDrag.raise(dial);
    // Both cases start with a drag. The second also releases, so its reset finds the light already
    // under "Parent" and has only the angles to restore.
    if (!c.underPivot) GlobalEvent::of(s.h.engine).onDragUp.raise(dial);
    const glm::vec3 before = light.transform().position();
    const glm::vec3 localBefore = light.transform().localPosition();
    GlobalEvent::of(s.h.engine).onReset.raise(3);
    EXPECT_EQ(light.transform().parent(), &home);
    expectAngles(light.transform().localEulerAngles(), kLightEuler);
    expectNear(light.transform().position(), before);
    // Changing the parent changes the local position even when the light stays put in the world.
    // The local comparison therefore holds only where the parent was the same before the reset.
    if (!c.underPivot) expectNear(light.transform().localPosition(), localBefore);
  }
}

}  // namespace
}  // namespace tinto
