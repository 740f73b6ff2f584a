#include "engine/core/event.h"

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "support/harness.h"

namespace tinto {
namespace {

// A handler that can remove itself or others from the event while it runs.
struct Listener {
  Event<int>* event = nullptr;
  int calls = 0;
  int sum = 0;
  Listener* victim = nullptr;  // removed when this handler runs
  bool removeSelf = false;
  Listener* recruit = nullptr;  // added when this handler runs

  void On(int v) {
    ++calls;
    sum += v;
    if (removeSelf) event->remove<&Listener::On>(this);
    if (victim) event->remove<&Listener::On>(victim);
    if (recruit) event->add<&Listener::On>(recruit);
  }
  void Other(int) { ++calls; }
};

TEST(Event, HandlersRunOnceEachInOrderWhileTheListChanges) {
  struct Case {
    const char* name;
    int actor;    // which of a, b, c, d acts when it runs
    int action;   // 0 removes itself, 1 removes the handler after it, 2 removes the one before, 3 adds a new one
    std::vector<int> expect;  // calls of a, b, c, d, and the recruit for the first raise
    std::vector<int> expectSecond;
  };
  const std::vector<Case> cases = {
      {"first removes itself", 0, 0, {1, 1, 1, 1, 0}, {1, 2, 2, 2, 0}},
      {"middle removes itself", 1, 0, {1, 1, 1, 1, 0}, {2, 1, 2, 2, 0}},
      {"last removes itself", 3, 0, {1, 1, 1, 1, 0}, {2, 2, 2, 1, 0}},
      {"removes one not yet called", 1, 1, {1, 1, 0, 1, 0}, {2, 2, 0, 2, 0}},
      {"removes one already called", 2, 2, {1, 1, 1, 1, 0}, {2, 1, 2, 2, 0}},
      {"adds one during the raise", 0, 3, {1, 1, 1, 1, 0}, {2, 2, 2, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Event<int> ev;
    Listener l[5];
    for (auto& x : l) x.event = &ev;
    for (int i = 0; i < 4; ++i) ev.add<&Listener::On>(&l[i]);
    Listener& actor = l[c.actor];
    if (c.action == 0) actor.removeSelf = true;
    if (c.action == 1) actor.victim = &l[c.actor + 1];
    if (c.action == 2) actor.victim = &l[c.actor - 1];
    if (c.action == 3) actor.recruit = &l[4];
    ev.raise(1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(l[i].calls, c.expect[static_cast<std::size_t>(i)]) << "handler " << i;
    actor.removeSelf = false;
    actor.victim = nullptr;
    actor.recruit = nullptr;
    ev.raise(1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(l[i].calls, c.expectSecond[static_cast<std::size_t>(i)]) << "handler " << i;
  }
}

TEST(Event, IdentityIsObjectAndMemberFunction) {
  Event<int> ev;
  Listener a, b;
  ev.add<&Listener::On>(&a);
  ev.add<&Listener::Other>(&a);
  ev.add<&Listener::On>(&b);
  ev.remove<&Listener::On>(&a);  // leaves a's other handler and b's handler
  ev.raise(5);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.sum, 0);
  EXPECT_EQ(b.sum, 5);
  ev.remove<&Listener::On>(&a);  // removing what is not there is harmless
  EXPECT_EQ(ev.count(), 2u);

  ev.add<&Listener::On>(&b);  // added twice: called twice, removed one at a time
  ev.raise(1);
  EXPECT_EQ(b.sum, 7);
  ev.remove<&Listener::On>(&b);
  ev.raise(1);
  EXPECT_EQ(b.sum, 8);
}

TEST(Event, EmptyEventAndLambdaHandlers) {
  Event<> ev;
  ev.raise();  // nothing happens
  EXPECT_TRUE(ev.empty());
  int n = 0;
  int key = 0;
  ev.add(&key, [&] { ++n; });
  ev.raise();
  ev.remove(&key);
  ev.raise();
  EXPECT_EQ(n, 1);
}

struct Hearer : Component {
  TINTO_COMPONENT(Hearer)
 public:
  int heard = 0;
  void Hear() { ++heard; }
};

TEST(Event, ComponentDestroyedWithoutUnsubscribingIsSkipped) {
  World world;
  GameObject* o = world.createObject("o");
  auto* h = o->addComponent<Hearer>();
  Event<> ev;
  ev.add<&Hearer::Hear>(h);
  ev.raise();
  EXPECT_EQ(h->heard, 1);
  world.destroy(o);
  ev.raise();  // destroy is deferred: still heard this frame
  EXPECT_EQ(h->heard, 2);
  world.flushDestroys();
  ev.raise();  // would be a use after free without the handle check
  EXPECT_TRUE(ev.empty());
}

// A lambda that uses the component it is added with: once that component is gone it is skipped, as
// the component's member functions are, whether it went between raises or earlier in the same one.
TEST(Event, ALambdaAddedWithItsComponentIsSkippedOnceTheComponentIsGone) {
  for (const bool inTheRaise : {false, true}) {
    SCOPED_TRACE(inTheRaise ? "destroyed at once by an earlier handler of the raise" : "destroyed between raises");
    World world;
    GameObject* o = world.createObject("o");
    auto* h = o->addComponent<Hearer>();
    const ObjectRef ref(o);
    Event<> ev;
    int key = 0, heard = 0;
    ev.add(&key, [&] {
      if (inTheRaise) world.destroyImmediate(ref.get());
    });
    ev.add(h, [h, &heard] {
      h->Hear();  // the component's own memory
      ++heard;
    });
    if (!inTheRaise) {
      ev.raise();
      world.destroy(o);
      ev.raise();  // the destroy is deferred: still heard this frame
      EXPECT_EQ(heard, 2);
      world.flushDestroys();
      heard = 0;
    }
    ev.raise();
    EXPECT_FALSE(ref);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(ev.count(), 1u) << "the handler without an owner stays";
  }
}

TEST(Event, ALambdaAddedWithItsComponentIsRemovedByThatComponent) {
  World world;
  auto* h = world.createObject("o")->addComponent<Hearer>();
  Event<> ev;
  int lambdaCalls = 0;
  ev.add(h, [&] { ++lambdaCalls; });
  ev.add<&Hearer::Hear>(h);
  ev.remove(h);  // the lambda, not the member function
  ev.raise();
  EXPECT_EQ(lambdaCalls, 0);
  EXPECT_EQ(h->heard, 1);
  EXPECT_EQ(ev.count(), 1u);
}

}  // namespace
}  // namespace tinto
