// The result animations: what each kind plays on which skeleton for each moment of a level, and the
// two kinds that decide the win themselves. Every level is built from scene data, with the small
// characters of tests/fixtures/skeletons.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/graphics/material.h"
#include "engine/physics/physics2d.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "game/shadow/result_animation.h"
#include "support/harness.h"

namespace tinto {
namespace {

using nlohmann::json;
using testing::Harness;

// Logged by Play for an index outside the names of a kind, negative ones included. The index test
// counts its entries in the log.
const char* const kIndexError = "播放索引超过了动画数量";

// A world object drawn through a material, as the renderers are; `color` sets its "_Color".
class TintedCard : public Component, public WithMaterial {
  // Lets the birthday level be built without a real renderer: the data points its "meshRenderer"
  // at the object holding this component, and the tests read the material from here.
  TINTO_COMPONENT(TintedCard)
 public:
  void describe(FieldVisitor& v) override { v.field("color", material.color); }
};

// The fixture is parsed on the first call and shared by every later one. A missing or malformed
// file makes the parse throw, so it shows up as an error and not as empty characters.
const json& characters() {
  static const json all = [] {
    std::ifstream in(testing::sourceDir() / "tests" / "fixtures" / "skeletons" / "result_characters.json");
    return json::parse(in);
  }();
  return all;
}

/// A child node carrying the fixture skeleton `character`, resting in "idle" when it has one.
json character(const std::string& name, const std::string& skeleton, glm::vec3 position = {0, 0, 0}) {
  json skel = {{"type", "SkeletonAnimation"}, {"skeleton", characters().at(skeleton)}};
  // "initialAnimation" is set only for skeletons that have an "idle" clip, so the data never names
  // a clip the skeleton lacks.
  if (characters().at(skeleton)["animations"].contains("idle")) skel["initialAnimation"] = "idle";
  return {{"name", name}, {"position", {position.x, position.y, position.z}}, {"components", {skel}}};
}

/// The level object for a result animation kind, with the characters and parts it expects.
json levelNode(const std::string& kind, glm::vec3 at = {0, 0, 0}) {
  // The kind is used twice: as the component type in the data, and to choose which characters and
  // references the level gets. A new kind with parts of its own needs a branch here, or it falls
  // through to the single "Character".
  json anim = {{"type", kind}};
  json children = json::array();
  if (kind == "ResultAnimationLevel5") {
    json bear = character("Bear1", "bear1", at);
    // Only Bear1 gets a body. It is the bear that moves towards the goal line, and winning
    // switches its simulation off.
    bear["components"].push_back({{"type", "Rigidbody2D"}});
    children = {bear, character("Bear2", "bear2", {10, 0, 0})};
    anim["bear1"] = "Level/Bear1";
    anim["bear2"] = "Level/Bear2";
  } else if (kind == "ResultAnimationLevelBirthday") {
    // The needle and the disc start at 30 and 60 degrees. The component reads these as startVe and
    // startMoon, and the dial test computes its expected angles from them.
    children = {character("Character", "birthday"),
                {{"name", "Needle"}, {"euler", {0, 0, 30}}},
                {{"name", "Disc"}, {"euler", {0, 0, 60}}},
                character("Win", "birthdayWin")};
    anim["needle"] = "Level/Needle";
    anim["sunAndMoon"] = "Level/Disc";
    anim["winAnimation"] = "Level/Win";
    anim["meshRenderer"] = "Card";
  } else {
    // The plain kind and Level1 share the "level1" skeleton. The place given applies to this
    // character, while the birthday branch ignores it.
    children = {character("Character", kind == "ResultAnimationLevelFrults" ? "frults" : "level1", at)};
  }
  return {{"name", "Level"}, {"components", {{{"type", "LevelControl"}}, anim}}, {"children", children}};
}

// One level in play under a game controller whose current level it is. Leaves the hub and the
// shared handle as it found them.
struct LevelScene {
  // All types named in the data are registered before the build, including the body and the card,
  // which are added here on top of the shadow components. A failed build returns early and leaves
  // the three pointers null.
  explicit LevelScene(const std::string& kind, glm::vec3 at = {0, 0, 0}) {
    registerShadowComponents(h.engine.registry());
    h.engine.registry().add<Rigidbody2D>();
    h.engine.registry().add<TintedCard>();
    // The card starts as half-transparent red, so the opaque white that the birthday level sets on
    // creation is a visible change.
    const json nodes = {
        {{"name", "Card"}, {"components", {{{"type", "TintedCard"}, {"color", {1, 0, 0, 0.5}}}}}},
        {{"name", "GameControll"}, {"components", {{{"type", "GameControll"}, {"levelControl", "Level"}}}}},
        levelNode(kind, at)};
    auto built = buildObjects(h.engine, nodes, "level nodes");
    EXPECT_TRUE(built) << built.error();
    if (!built) return;
    for (GameObject* root : *built) h.engine.world().enterScene(root);
    level = h.engine.world().find("Level");
    control = level->getComponent<LevelControl>();
    // The lookup is by the base class and finds whichever kind the data named. The type name check
    // that follows makes sure the data built the intended one.
    anim = level->getComponent<ResultAnimation>();
    EXPECT_EQ(anim->typeName(), kind);
    EXPECT_EQ(GameControll::Instance(h.engine)->levelControl.get(), control);
  }
  // Clearing the world must take the dial handler off the hub and empty the shared controller
  // handle. clearAll comes after the checks, so that it cannot hide a handler left behind.
  ~LevelScene() {
    h.engine.world().clear();
    EXPECT_TRUE(GlobalEvent::of(h.engine).onDragValue.empty()) << "a destroyed level leaves no handler behind";
    EXPECT_FALSE(GameControll::Instance(h.engine));
    GlobalEvent::of(h.engine).clearAll();
  }
  // The cast gives null for another kind and is dereferenced unchecked, so T has to match the kind
  // the scene was built with.
  template <class T>
  T& as() {
    return *dynamic_cast<T*>(anim);
  }
  GameObject& part(const std::string& name) { return *level->findChild(name); }
  SkeletonAnimation& skeleton(const std::string& name) { return *part(name).getComponent<SkeletonAnimation>(); }
  Material& material() { return h.engine.world().find("Card")->getComponent<TintedCard>()->material; }
  bool errorsLogged() {
    for (const auto& e : h.engine.log().entries())
      if (e.level == Log::Level::Error) return true;
    return false;
  }

  // Declared first and therefore destroyed last, since the destructor body still uses the engine.
  // The pointers below belong to the world.
  Harness h;
  GameObject* level = nullptr;
  LevelControl* control = nullptr;
  ResultAnimation* anim = nullptr;
};

/// The angle `a` (degrees) lies within `eps` of `b`, modulo 360.
bool angleNear(float a, float b, float eps = 1e-3f) {
  // Angles that differ by full turns count as equal: -0.4 against 359.6 differ by 360, which
  // leaves 0. The second test covers pairs just either side of the wrap, such as 359.9995 and 0.
  const float d = std::fmod(std::fabs(a - b), 360.0f);
  return d < eps || 360 - d < eps;
}

// --- Which name plays where, for each moment of each kind ---

enum class Moment { Reset, StartGame, Won, Lost };

struct Track0 {
  std::string part;                   // the character's object under the level
  std::string current;                // what plays on track 0 afterwards
  bool loop;
  std::optional<std::string> queued;  // what waits behind it (looped), if anything
};

// A moment may concern several characters, so it lists one expected track for each character it
// checks.
struct MomentCase {
  std::string kind;
  Moment moment;
  std::vector<Track0> tracks;
};

void call(ResultAnimation& a, Moment m) {
  switch (m) {
    case Moment::Reset: a.Reset(); break;
    case Moment::StartGame: a.StartGame(); break;
    case Moment::Won: a.PlayAnim(true, [] { ADD_FAILURE() << "Back is never called"; }); break;
    case Moment::Lost: a.PlayAnim(false, [] { ADD_FAILURE() << "Back is never called"; }); break;
  }
}

const char* momentName(Moment m) {
  switch (m) {
    case Moment::Reset: return "Reset";
    case Moment::StartGame: return "StartGame";
    case Moment::Won: return "PlayAnim(true)";
    case Moment::Lost: return "PlayAnim(false)";
  }
  return "";
}

TEST(ResultAnimations, EachKindPlaysItsNamesOnItsTracksAtOnceOrQueued) {
  const std::string base = "ResultAnimation", l1 = "ResultAnimationLevel1", l5 = "ResultAnimationLevel5",
                    bd = "ResultAnimationLevelBirthday", fr = "ResultAnimationLevelFrults";
  const std::vector<MomentCase> cases = {
      {base, Moment::Reset, {{"Character", "fear", true, {}}}},
      {base, Moment::StartGame, {{"Character", "sad", true, {}}}},
      {base, Moment::Won, {{"Character", "idle", true, {}}}},
      {base, Moment::Lost, {{"Character", "idle", true, {}}}},
      {l1, Moment::Reset, {{"Character", "fear", true, {}}}},
      {l1, Moment::StartGame, {{"Character", "fear", true, {}}}},  // index 1 of its own names
      {l1, Moment::Won, {{"Character", "walk", true, {}}}},
      {l1, Moment::Lost, {{"Character", "sad", false, "stand"}}},
      {l5, Moment::Reset, {{"Bear1", "idle", true, "question_stand"}, {"Bear2", "idle", true, "angry_stand"}}},
      {l5, Moment::StartGame, {{"Bear1", "idle", true, "question"}, {"Bear2", "idle", true, "angry"}}},
      {l5, Moment::Won, {{"Bear1", "Shycall", true, {}}, {"Bear2", "girlH", true, {}}}},
      {l5, Moment::Lost, {{"Bear1", "idle", true, {}}, {"Bear2", "idle", true, {}}}},
      {bd, Moment::Reset, {{"Character", "sleep_stand", true, {}}}},
      {bd, Moment::StartGame, {{"Character", "sleep", true, {}}}},
      {bd, Moment::Won, {{"Character", "sleepH", true, {}}, {"Win", "all", false, "all_stand"}}},
      {bd, Moment::Lost, {{"Character", "sleep", false, {}}}},
      {fr, Moment::Reset, {{"Character", "fruit_stand", true, {}}}},
      {fr, Moment::StartGame, {{"Character", "fruit", true, {}}}},
      {fr, Moment::Won, {{"Character", "happy", true, {}}}},
      {fr, Moment::Lost, {{"Character", "fruit", false, {}}}},
  };
  for (const MomentCase& c : cases) {
    SCOPED_TRACE(c.kind + " " + momentName(c.moment));
    // At x = -40 Bear1 stands left of its goal line at -25. Without this offset it would win by
    // itself in the first frame, and the Level5 rows would not start from an undecided level.
    LevelScene s(c.kind, {-40, 0, 0});
    s.h.frame();
    for (const Track0& t : c.tracks)  // a known rest pose, so that queued and at-once differ
      if (s.part(t.part).activeInHierarchy()) s.skeleton(t.part).AnimationState().SetAnimation(0, "idle", true);
    // Only errors from the moment under test should count, not those of the set-up before it.
    s.h.engine.log().clear();
    call(*s.anim, c.moment);
    for (const Track0& t : c.tracks) {
      SCOPED_TRACE(t.part);
      const auto& state = s.skeleton(t.part).AnimationState();
      ASSERT_TRUE(state.current(0));
      EXPECT_EQ(state.current(0)->animation, t.current);
      EXPECT_EQ(state.current(0)->loop, t.loop);
      const auto queued = state.queued(0);
      // Checking the size before reading queued[0] keeps the access in range, and it also fails
      // when an unexpected animation waits behind the current one.
      ASSERT_EQ(queued.size(), t.queued ? 1u : 0u);
      if (!t.queued) continue;
      EXPECT_EQ(queued[0].animation, *t.queued);
      EXPECT_TRUE(queued[0].loop);
      // The queued animation starts when the current one has run through once, even where that one
      // loops, as "idle" does in the Level5 rows.
      EXPECT_EQ(queued[0].delay, state.current(0)->duration) << "queued with no delay of its own";
    }
    EXPECT_FALSE(s.errorsLogged()) << "every name exists in the skeleton that plays it";
  }
}

TEST(ResultAnimations, AnIndexOutsideTheNamesLogsAndLeavesTheCurrentAnimation) {
  struct Case {
    std::string kind;
    int index;
    bool rightAway;
    const char* plays;  // nullptr: the index is outside the names
  };
  // The rows sit at the edges of each name list. The plain kind has four names, so 3 plays "walk"
  // and 4 is refused; Level1 has six, so 5 plays and 6 is refused; Frults has three, so 3 is
  // refused.
  const Case cases[] = {
      {"ResultAnimation", -1, true, nullptr},          {"ResultAnimation", 4, true, nullptr},
      {"ResultAnimation", 4, false, nullptr},          {"ResultAnimation", 3, true, "walk"},
      {"ResultAnimationLevel1", 6, true, nullptr},     {"ResultAnimationLevel1", -1, false, nullptr},
      {"ResultAnimationLevel1", 5, true, "happy_fan"}, {"ResultAnimationLevelFrults", 3, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + std::to_string(c.index));
    LevelScene s(c.kind);
    s.h.frame();
    auto& state = s.skeleton("Character").AnimationState();
    state.SetAnimation(0, "idle", true);
    s.h.engine.log().clear();
    // The last argument chooses between playing at once and queuing. Both ways must refuse a bad
    // index, which is why the table holds rows with false.
    s.anim->Play(c.index, true, c.rightAway);
    EXPECT_EQ(s.h.engine.log().count(kIndexError), c.plays ? 0 : 1);
    EXPECT_EQ(state.current(0)->animation, c.plays ? c.plays : "idle");
    // A refused index must not leave anything waiting either, or the character would change later
    // without a cause in sight.
    EXPECT_TRUE(state.queued(0).empty());
    s.h.frame();
    EXPECT_EQ(state.current(0)->animation, c.plays ? c.plays : "idle") << "still playing a frame later";
  }
}

// --- Level1 ---

TEST(ResultAnimationLevel1, ResetReturnsTheSkeletonToWhereItStoodUnlessThatWasTheOrigin) {
  // A start at the origin is treated as no start at all, so Reset leaves the character where it
  // is. From (1, 2, 0) it goes back there; from the origin it stays at the (3, -4, 0) set below.
  for (const glm::vec3 start : {glm::vec3(0, 0, 0), glm::vec3(1, 2, 0)}) {
    LevelScene s("ResultAnimationLevel1", start);
    s.h.frame();
    auto& a = s.as<ResultAnimationLevel1>();
    EXPECT_EQ(a.startVector, start);
    // One frame has run and nothing here has called Reset, so "fear" must come from the level's
    // own start.
    EXPECT_EQ(s.skeleton("Character").AnimationState().current(0)->animation, "fear") << "reset before the first frame";
    s.part("Character").transform().setLocalPosition({3, -4, 0});
    a.Reset();
    const glm::vec3 expected = start == glm::vec3(0) ? glm::vec3(3, -4, 0) : start;
    EXPECT_EQ(s.part("Character").transform().localPosition(), expected);
  }
}

TEST(ResultAnimationLevel1, AWonLevelWalksToElevenInTwoSecondsThenFans) {
  LevelScene s("ResultAnimationLevel1", {1, 2, 0});
  s.h.frame();
  const double t0 = s.h.time();
  s.anim->PlayAnim(true, {});
  Transform& body = s.part("Character").transform();
  const auto& state = s.skeleton("Character").AnimationState();
  s.h.runUntil(t0 + 1);
  // From x = 1 to 11 the way is 10 long, so after one of two seconds the character stands at 6.
  // Only x moves; y keeps its 2.
  EXPECT_NEAR(body.localPosition().x, 6, 1e-4) << "linear: half way at half time";
  EXPECT_EQ(body.localPosition().y, 2.0f);
  // One frame before the end it must still be walking. This pins the change to "happy_fan" to the
  // frame in which the walk arrives.
  s.h.runUntil(t0 + 2 - 1.0 / 60);
  EXPECT_LT(body.localPosition().x, 11.0f);
  EXPECT_EQ(state.current(0)->animation, "walk");
  s.h.runUntil(t0 + 2);
  EXPECT_EQ(body.localPosition(), glm::vec3(11, 2, 0));
  EXPECT_EQ(state.current(0)->animation, "happy_fan");
  EXPECT_TRUE(state.current(0)->loop);
}

// --- Level5 ---

TEST(ResultAnimationLevel5, Bear1AtTheGoalLineWinsInTheFirstFrameOfOpenPlay) {
  struct Case {
    float x;
    bool wins;
  };
  // The line itself counts as reached: -25 wins and -25.01 does not.
  for (const Case c : {Case{-40, false}, Case{-25.01f, false}, Case{-25, true}, Case{-20, true}}) {
    SCOPED_TRACE(c.x);
    LevelScene s("ResultAnimationLevel5", {c.x, 1, 0});
    // Play is closed before the first frame. A bear already past the line must wait, and it wins
    // in the first frame after play opens.
    GameControll::Instance(s.h.engine)->stop = true;
    s.h.frame();
    EXPECT_FALSE(s.as<ResultAnimationLevel5>().isWin || s.control->over) << "nothing wins while play is closed";
    GameControll::Instance(s.h.engine)->stop = false;
    s.h.frame();
    EXPECT_EQ(s.as<ResultAnimationLevel5>().isWin, c.wins);
    EXPECT_EQ(s.control->over, c.wins);
    EXPECT_EQ(s.control->won, c.wins);
    // The win switches the simulation off, so physics cannot push the bear on while the level
    // ends.
    EXPECT_EQ(s.part("Bear1").getComponent<Rigidbody2D>()->simulated, !c.wins);
  }
}

TEST(ResultAnimationLevel5, Bear1IsHeldToItsLineAndItsWinReportedOnce) {
  LevelScene s("ResultAnimationLevel5", {-40, 1.5f, 2});
  s.h.frame();
  auto& a = s.as<ResultAnimationLevel5>();
  EXPECT_EQ(a.startPoint, glm::vec3(-40, 1.5f, 2));
  Transform& bear = s.part("Bear1").transform();
  auto* body = s.part("Bear1").getComponent<Rigidbody2D>();

  bear.setLocalPosition({-30, 7, -3});  // as the physics might push it
  bear.setLocalEulerAngles({10, 20, 30});
  s.h.frame();
  // Only x is left to the physics. y and z return to the 1.5 and 2 of startPoint and the rotation
  // to identity, so the bear slides along one straight line.
  EXPECT_EQ(bear.localPosition(), glm::vec3(-30, 1.5f, 2));
  EXPECT_EQ(bear.localRotation(), glm::quat(1, 0, 0, 0));

  // Bear1 is still at -30, short of the line. Playing the lost result must not set isWin, or a
  // later arrival would go unreported.
  a.PlayAnim(false, {});
  s.h.frame();
  EXPECT_FALSE(a.isWin || s.control->over) << "a lost result changes nothing";

  bear.setLocalPosition({-24, 9, 0});
  s.h.frame();
  EXPECT_TRUE(a.isWin && s.control->won);
  EXPECT_FALSE(body->simulated);
  EXPECT_EQ(bear.localPosition(), glm::vec3(-24, 1.5f, 2)) << "held in the frame of the win too";

  // Were the level to listen again, it would not hear the win a second time.
  s.control->over = false;
  body->gravityScale = 0;  // switched on again, the body stays where it is put
  body->velocity = {0, 0};
  body->simulated = true;
  // Far past the line and at y = 9, so both effects would show: a new win, or a pull back to the
  // line at y = 1.5.
  bear.setLocalPosition({-10, 9, 0});
  for (int i = 0; i < 30; ++i) s.h.frame();
  EXPECT_FALSE(s.control->over);
  EXPECT_TRUE(body->simulated);
  EXPECT_EQ(bear.localPosition(), glm::vec3(-10, 9, 0)) << "after the win the bear is left alone";
}

// --- Birthday ---

TEST(ResultAnimationLevelBirthday, TheDialTurnsNeedleAndDiscAndFadesTheMaterial) {
  LevelScene s("ResultAnimationLevelBirthday");
  auto& a = s.as<ResultAnimationLevelBirthday>();
  // No frame has run yet, so the colour comes from the creation of the level and not from its
  // first update.
  EXPECT_EQ(s.material().GetColor("_Color"), (Color{1, 1, 1, 1})) << "opaque white from creation";
  EXPECT_FALSE(s.part("Win").activeSelf()) << "the win animation waits hidden";
  s.h.frame();
  // The angles are taken from the two objects in the scene. From here on these fields are the
  // running values that the dial changes and writes back to the transforms.
  EXPECT_NEAR(a.startVe, 30, 1e-4);
  EXPECT_NEAR(a.startMoon, 60, 1e-4);

  // A drag of 6 takes 6 / 15 = 0.4 degrees off the needle and 6 / 20 = 0.3 off the disc. The -3
  // further down adds half of each: 29.6 + 0.2 = 29.8 and 59.7 + 0.15 = 59.85.
  GlobalEvent::of(s.h.engine).onDragValue.raise(6);
  EXPECT_NEAR(a.startVe, 29.6f, 1e-4);
  EXPECT_NEAR(a.startMoon, 59.7f, 1e-4);
  EXPECT_TRUE(angleNear(s.part("Needle").transform().localEulerAngles().z, 29.6f));
  EXPECT_TRUE(angleNear(s.part("Disc").transform().localEulerAngles().z, 59.7f));
  // Alpha falls by 0.008 for each degree the disc is away from 60. After 0.3 degrees it is 0.9976.
  EXPECT_NEAR(s.material().color.a, 1 - 0.3f * 0.008f, 1e-5);
  GlobalEvent::of(s.h.engine).onDragValue.raise(-3);
  EXPECT_NEAR(a.startVe, 29.8f, 1e-4);
  EXPECT_NEAR(a.startMoon, 59.85f, 1e-4);
  EXPECT_FALSE(s.control->over);

  struct Case {
    float moon;
    float alpha;
  };
  // The fade is the same in both directions and stops at 0. At 10 the distance is 50, so alpha is
  // 1 - 0.4 = 0.6; at 122.5 it is 62.5, which gives 0.5; at -200 the result would be below zero
  // and is held at 0.
  for (const Case c : {Case{60, 1}, Case{-65, 0}, Case{185, 0}, Case{10, 0.6f}, Case{122.5f, 0.5f}, Case{-200, 0}}) {
    SCOPED_TRACE(c.moon);
    a.startMoon = c.moon;
    // A drag of 0 turns nothing but still recomputes the colour from the startMoon set above. The
    // needle is near 30 degrees here, well outside its winning window, so no win interferes.
    GlobalEvent::of(s.h.engine).onDragValue.raise(0);
    EXPECT_NEAR(s.material().color.a, c.alpha, 1e-5);
    EXPECT_EQ(s.material().color.r, 1.0f);
  }
}

TEST(ResultAnimationLevelBirthday, TheNeedleReadBackInsideItsWindowWinsEachTime) {
  LevelScene s("ResultAnimationLevelBirthday");
  s.h.frame();
  auto& a = s.as<ResultAnimationLevelBirthday>();
  struct Case {
    float needle;
    bool wins;
  };
  // The window runs from 4.5 to 5 with both ends included, and it is tested on the angle read back
  // from the transform. 364.75 and -355.25 both read back as 4.75 and win, while -4.75 reads back
  // as 355.25 and does not.
  for (const Case c : {Case{4.49f, false}, Case{4.5f, true}, Case{4.75f, true}, Case{5, true}, Case{5.01f, false},
                       Case{364.75f, true}, Case{-355.25f, true}, Case{-4.75f, false}}) {
    SCOPED_TRACE(c.needle);
    // A fresh ear for each case, as the fail button gives (the component keeps no won flag).
    GameControll::Instance(s.h.engine)->stop = false;
    GlobalEvent::of(s.h.engine).onReset.raise(0);
    s.control->over = false;
    a.startVe = c.needle;
    // The disc is put at 60, where the material is opaque. A win moves it to -100, a distance of
    // 160, so alpha drops to 0 and the two outcomes are easy to tell apart.
    a.startMoon = 60;
    GlobalEvent::of(s.h.engine).onDragValue.raise(0);
    EXPECT_EQ(s.control->over, c.wins);
    EXPECT_EQ(a.startMoon, c.wins ? -100.0f : 60.0f);
    EXPECT_EQ(s.material().color.a, c.wins ? 0.0f : 1.0f);
  }
  // From the dial: 5.4 turned by +6 reads back 5, inside the window.
  GameControll::Instance(s.h.engine)->stop = false;
  GlobalEvent::of(s.h.engine).onReset.raise(0);
  s.control->over = false;
  // Starts outside the window, so the win has to come from the turn itself: the angle is changed
  // first and tested afterwards.
  a.startVe = 5.4f;
  GlobalEvent::of(s.h.engine).onDragValue.raise(6);
  EXPECT_TRUE(s.control->over && s.control->won);
}

TEST(ResultAnimationLevelBirthday, AWonLevelShowsTheWinAnimation) {
  LevelScene s("ResultAnimationLevelBirthday");
  s.h.frame();
  s.anim->PlayAnim(true, {});
  EXPECT_TRUE(s.part("Win").activeInHierarchy());
  // One second is longer than the 0.75 s of "all", so by then the queued loop must have taken
  // over.
  s.h.runUntil(s.h.time() + 1);
  const auto& win = s.skeleton("Win").AnimationState();
  EXPECT_EQ(win.current(0)->animation, "all_stand") << "after \"all\" (0.75 s) ran once";
  EXPECT_FALSE(s.errorsLogged());
}

TEST(ResultAnimationLevelBirthday, ADestroyedLevelNoLongerListensToTheDial) {
  LevelScene s("ResultAnimationLevelBirthday");
  s.h.frame();
  // Checked first, so that the empty list after the destruction shows a handler removed, and not
  // one that was never added.
  EXPECT_EQ(GlobalEvent::of(s.h.engine).onDragValue.count(), 1u);
  s.h.engine.world().destroy(s.level);
  s.h.frame();
  EXPECT_TRUE(GlobalEvent::of(s.h.engine).onDragValue.empty());
  GlobalEvent::of(s.h.engine).onDragValue.raise(6);  // nobody left to call
}

// --- Frults ---

TEST(ResultAnimationLevelFrults, AWonLevelMovesAsideTurnsRoundAndIsHappy) {
  LevelScene s("ResultAnimationLevelFrults", {2, 1, 0});
  s.h.frame();
  const double t0 = s.h.time();
  s.anim->PlayAnim(true, {});
  Transform& body = s.part("Character").transform();
  // Read without running a frame, so the half turn has to be set directly by the call. Only the
  // sideways move takes time.
  const glm::vec3 e = body.localEulerAngles();
  EXPECT_TRUE(angleNear(e.x, 0) && angleNear(e.y, 180) && angleNear(e.z, 0)) << "turned at once";
  s.h.runUntil(t0 + 0.25);
  // The way from 2 to -7.25 is 9.25 long. Three quarters of it is 6.9375, which puts the character
  // at -4.9375 after a quarter of a second; a linear move would be at -2.625.
  EXPECT_NEAR(body.localPosition().x, 2 - 9.25f * 0.75f, 1e-4) << "the default ease: three quarters at half time";
  s.h.runUntil(t0 + 0.5);
  // The move ends after half a second. The y of 1 is unchanged, so only x is driven to its target.
  EXPECT_EQ(body.localPosition(), glm::vec3(-7.25f, 1, 0));
  EXPECT_EQ(s.skeleton("Character").AnimationState().current(0)->animation, "happy");
}

}  // namespace
}  // namespace tinto
