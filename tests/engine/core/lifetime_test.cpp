// Lifetimes across callbacks: what a callback destroys at once, an event whose owner dies in its own
// raise, a tween whose target goes, and handles that outlive their world. Each case here read freed
// memory before the engine made it safe by construction, so the sanitizer build is the real check.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/tweens.h"
#include "engine/core/event.h"
#include "engine/core/log.h"
#include "engine/core/tween.h"
#include "engine/ui/ui.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;
using testing::Probe;

int errorsMentioning(const Log& log, const std::string& word) {
  int n = 0;
  for (const Log::Entry& e : log.entries()) n += e.level == Log::Level::Error && e.message.find(word) != std::string::npos;
  return n;
}

// Destroys its own object at once from one of its callbacks, then touches itself.
struct Wrecker : Script {
  TINTO_COMPONENT(Wrecker)
 public:
  enum class When { Update, Disable, Destroy };
  When when = When::Update;
  int* destroyed = nullptr;
  int wrecks = 0;

  void wreck(When now) {
    if (now != when) return;
    world().destroyImmediate(&gameObject());
    ++wrecks;  // still this component's memory: the destroy must not have happened yet
  }
  void onUpdate() override { wreck(When::Update); }
  void onDisable() override { wreck(When::Disable); }
  void onDestroy() override {
    ++*destroyed;
    wreck(When::Destroy);
  }
};

TEST(Lifetime, ImmediateDestroyInsideACallbackWaitsForTheFlushPoint) {
  struct Case {
    const char* name;
    Wrecker::When when;
  };
  for (const Case& c : {Case{"from onUpdate", Wrecker::When::Update}, Case{"from onDisable", Wrecker::When::Disable},
                        Case{"from onDestroy, inside an immediate destroy", Wrecker::When::Destroy}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    World& w = h.engine.world();
    GameObject* root = w.createObject("root");
    w.createObject("child", root)->addComponent<Probe>();
    int destroyed = 0;
    auto* wrecker = root->addComponent<Wrecker>();
    wrecker->when = c.when;
    wrecker->destroyed = &destroyed;
    const ObjectRef ref(root);
    h.frame();  // starts and the first update
    if (c.when == Wrecker::When::Disable) root->setActive(false);
    if (c.when == Wrecker::When::Destroy) w.destroyImmediate(root);
    h.frame();
    EXPECT_FALSE(ref) << "gone at the flush point";
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(errorsMentioning(h.engine.log(), "destroyImmediate"), 1) << "the misuse is reported";
  }
}

// A walk over the scene (between frames, as the debug dump and the canvas fitting make) whose
// callback destroys an object at once and then goes on reading the object it was handed.
TEST(Lifetime, ImmediateDestroyFromASceneWalkWaitsForTheFlushPoint) {
  struct Case {
    const char* name;
    const char* visiting;  // the object whose visit destroys
    const char* doomed;    // the object it destroys
    std::vector<std::string> gone;
  };
  for (const Case& c : {Case{"a later object", "a", "b", {"b"}}, Case{"the object being visited", "b", "b", {"b"}},
                        Case{"a parent whose children are still to come", "a", "a", {"a", "a1", "a2"}}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    World& w = h.engine.world();
    GameObject* a = w.createObject("a");
    w.createObject("a1", a);
    w.createObject("a2", a);
    w.createObject("b");
    const std::vector<std::string> all{"a", "a1", "a2", "b"};
    std::vector<std::string> visited;
    w.forEach([&](GameObject& o) {
      if (o.name() == c.visiting) w.destroyImmediate(w.find(c.doomed));
      visited.push_back(o.name());
    });
    EXPECT_EQ(visited, all) << "what is doomed is still visited in the walk that doomed it";
    EXPECT_EQ(errorsMentioning(h.engine.log(), "destroyImmediate"), 1) << "the misuse is reported";
    h.frame();
    for (const std::string& name : all) {
      const bool gone = std::find(c.gone.begin(), c.gone.end(), name) != c.gone.end();
      EXPECT_EQ(w.find(name) == nullptr, gone) << name;
    }
  }
}

TEST(Lifetime, ImmediateSceneLoadInsideACallbackWaitsForTheEndOfTheFrame) {
  Harness h;
  ASSERT_TRUE(h.engine.loadSceneNow(0));
  GameObject* o = h.engine.world().createObject("loader");
  auto* p = o->addComponent<Probe>();
  bool loadedAtOnce = true;
  Button* button = o->addComponent<Button>();
  button->onClick.add(p, [&] { loadedAtOnce = static_cast<bool>(h.engine.loadSceneNow(1)); });
  button->press();
  EXPECT_FALSE(loadedAtOnce);
  EXPECT_EQ(h.engine.sceneIndex(), 0) << "the button that asked is still standing";
  h.frame();
  EXPECT_EQ(h.engine.sceneIndex(), 1);
}

TEST(Lifetime, ARaiseSurvivesTheDeathOfItsEvent) {
  struct Holder {
    Event<int> changed;
  };
  auto holder = std::make_unique<Holder>();
  int first = 0, later = 0;
  holder->changed.add(&first, [&](int) {
    ++first;
    holder.reset();  // the event goes with its owner, in the middle of its own raise
  });
  holder->changed.add(&later, [&](int) { ++later; });
  holder->changed.raise(1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(later, 0) << "the handlers of a destroyed event are removed with it";
}

// Destroys its own object at once when the pointer is released over it.
struct Trapdoor : Script, PointerUpHandler {
  TINTO_COMPONENT(Trapdoor)
 public:
  void onPointerUp(const PointerEvent&) override { world().destroyImmediate(&gameObject()); }
};

TEST(Lifetime, AControlThatDestroysItselfAtOnceIsDestroyedAtTheEndOfTheFrame) {
  struct Case {
    const char* name;
    bool button;  // a button whose click destroys it, or a release handler that does
    bool tap;     // through the event system in a frame, or the button pressed by code
  };
  for (const Case& c : {Case{"button, pressed by code", true, false}, Case{"button, tapped", true, true},
                        Case{"release handler, tapped", false, true}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    World& w = h.engine.world();
    GameObject* canvas = w.createObject("Canvas");
    canvas->addComponent<Canvas>();
    GameObject* o = w.createObject("Control", canvas);
    o->transform().setHasRect(true);
    o->transform().setSize({400, 400});
    o->addComponent<Image>();
    int clicks = 0;
    if (c.button) {
      auto* b = o->addComponent<Button>();
      b->onClick.add(&clicks, [&] {
        ++clicks;
        w.destroyImmediate(o);
      });
      b->onClick.add(&canvas, [&] { ++clicks; });  // runs: the button stands until the flush point
    } else {
      o->addComponent<Trapdoor>();
      o->addComponent<Button>()->onClick.add(&clicks, [&] { ++clicks; });
    }
    const ObjectRef ref(o);
    h.frame();  // fits the canvas to the screen: the control sits in the middle
    if (c.tap) {
      h.engine.pointerDown({960, 540});
      h.engine.pointerUp({960, 540});
    } else {
      o->getComponent<Button>()->press();
    }
    h.frame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(clicks, c.button ? 2 : 1);
  }
}

TEST(Lifetime, ATweenOfAnotherComponentsFieldStopsWhenThatComponentGoes) {
  Harness h;
  World& w = h.engine.world();
  auto* owner = w.createObject("owner")->addComponent<Probe>();
  GameObject* holder = w.createObject("holder");
  auto* target = holder->addComponent<Probe>();
  bool completed = false;
  const TweenId id = tweenFloat(*owner, *target, &Probe::value, 10, 1).ease(Ease::Linear).onComplete([&] { completed = true; });
  h.runUntil(0.5);
  EXPECT_NEAR(target->value, 5, 0.2);
  w.destroy(target);  // the component goes; its object stays
  h.runUntil(2);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(h.engine.tweens().isActive(id));
  EXPECT_NE(holder->getComponent<Probe>(), target);
}

TEST(Lifetime, AHandleNamesItsWorld) {
  // A handle that outlives its world reads as empty.
  ObjectRef object;
  Ref<Probe> component;
  {
    World w;
    GameObject* o = w.createObject("o");
    object = o;
    component = o->addComponent<Probe>();
    EXPECT_TRUE(object && component);
  }
  EXPECT_FALSE(object);
  EXPECT_FALSE(component);

  // Nor does it reach a later world built in the same place, with the same slots.
  std::optional<World> place;
  place.emplace();
  const ObjectRef first(place->createObject("first"));
  place.reset();
  place.emplace();
  GameObject* second = place->createObject("second");
  EXPECT_EQ(second->id().index, first.id().index);
  EXPECT_FALSE(first);
  EXPECT_NE(first, ObjectRef(second));

  // Two live worlds: a slot of one is not a slot of the other.
  World a, b;
  GameObject* inA = a.createObject("x");
  GameObject* inB = b.createObject("x");
  EXPECT_NE(ObjectRef(inA), ObjectRef(inB));
  EXPECT_EQ(b.objectAt(inA->id()), nullptr);
  EXPECT_EQ(a.objectAt(inA->id()), inA);
}

}  // namespace
}  // namespace tinto
