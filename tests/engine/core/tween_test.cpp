/*
 * Checks the easing curves and the tween engine's timing, callbacks, owners and ids, with time
 * passed in by the tests as ticks and no real clock involved. The curve tests call evaluateEase
 * directly. The engine tests start tweens, drive update with a rising time, and let the apply and
 * completion callbacks write into locals that the assertions then read. Expected results come
 * mostly from counting 1/60 s frames, so 0.3 s means 18 updates. Start order matters too, because
 * tweens are expected to run in the order they were started within one update.
 */
#include "engine/core/tween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/ease.h"

namespace tinto {
namespace {

constexpr Ticks kFrame = kTicksPerSecond / 60;
// Relies on InOutBounce being the last enumerator and on the values running from zero without
// gaps. An ease appended after it would be left out of the loops below.
constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// --- eases -----------------------------------------------------------------------------------

TEST(Ease, EveryCurveStartsAndEndsExactlyAndRoundTripsItsName) {
  std::set<std::string> names;
  for (int i = 0; i < kEaseCount; ++i) {
    const auto ease = static_cast<Ease>(i);
    SCOPED_TRACE(easeName(ease));
    EXPECT_EQ(evaluateEase(ease, 0.0f), 0.0f);
    EXPECT_EQ(evaluateEase(ease, 1.0f), 1.0f);
    // Input outside 0..1 is clamped, so a progress that runs past the end still gives exactly 1.
    EXPECT_EQ(evaluateEase(ease, -0.5f), 0.0f);
    EXPECT_EQ(evaluateEase(ease, 2.0f), 1.0f);
    EXPECT_EQ(easeFromName(easeName(ease)), ease);
    names.insert(easeName(ease));
  }
  // A set drops duplicates, so a full-sized set proves that no two eases share a name, which
  // easeFromName needs to be unambiguous.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kEaseCount));
  EXPECT_EQ(easeFromName("OutQuad"), Ease::OutQuad);
  EXPECT_EQ(easeFromName("Nope"), std::nullopt);
  EXPECT_EQ(easeFromName(""), std::nullopt);
  EXPECT_EQ(kDefaultEase, Ease::OutQuad);
}

TEST(Ease, KnownValues) {
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // The expected values are worked out by hand from the curve formulas. For example InOutQuad at
  // 0.25 is 2 * 0.25 * 0.25 = 0.125, and OutQuart at 0.5 is 1 - 0.5^4 = 0.9375.
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.25f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InQuint, 0.5f, 0.03125f},
      {Ease::InSine, 0.5f, 1.0f - std::sqrt(0.5f)},
      {Ease::InOutSine, 0.25f, 0.5f - 0.5f * std::sqrt(0.5f)},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::InOutExpo, 0.5f, 0.5f},
      {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
      {Ease::InBack, 0.5f, 0.25f * (2.70158f * 0.5f - 1.70158f)},  // dips below zero
      {Ease::OutBack, 0.5f, 1.0f + 0.25f * (1.70158f - 2.70158f * 0.5f)},  // overshoots one
      {Ease::InElastic, 0.5f, -0.015625f},  // the 0.3 period puts t = 0.5 on a trough
      {Ease::OutElastic, 0.5f, 1.015625f},
      {Ease::InOutElastic, 0.25f, 0.0119694f},  // in-out uses 1.5 times the period
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::OutBounce, 0.9f, 0.988125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(easeName(c.ease)) + " at " + std::to_string(c.t));
    EXPECT_NEAR(evaluateEase(c.ease, c.t), c.expected, 1e-5f);
  }
}

TEST(Ease, OutMirrorsInAndInOutIsPointSymmetric) {
  // The enum lists Linear, then each family as In, Out, InOut. A formula typo in one of the
  // three breaks these identities.
  for (int family = 0; family < (kEaseCount - 1) / 3; ++family) {
    // Value 0 is Linear, so family 0 takes the values 1, 2 and 3, family 1 takes 4, 5 and 6, and
    // so on.
    const auto in = static_cast<Ease>(1 + 3 * family);
    const auto out = static_cast<Ease>(2 + 3 * family);
    const auto inOut = static_cast<Ease>(3 + 3 * family);
    SCOPED_TRACE(easeName(in));
    for (float t = 0.05f; t < 1.0f; t += 0.05f) {
      EXPECT_NEAR(evaluateEase(out, t), 1.0f - evaluateEase(in, 1.0f - t), 2e-5f) << "t=" << t;
      // At t = 0.5 both sides use the same point, so the identity also forces every in-out curve
      // through 0.5 there.
      EXPECT_NEAR(evaluateEase(inOut, t), 1.0f - evaluateEase(inOut, 1.0f - t), 2e-5f) << "t=" << t;
    }
  }
}

// --- tweens ----------------------------------------------------------------------------------

class TweenTest : public ::testing::Test {
 protected:
  /// Advances one 1/60 s frame and updates the engine.
  void frame() {
    // Time moves before the update, so the first update of a test happens at kFrame and not at 0.
    now += kFrame;
    engine.update(now);
  }

  TweenEngine engine;
  // Passed as the start time of new tweens, so a tween started between two frames begins at the
  // time of the last update.
  Ticks now = 0;
};

TEST_F(TweenTest, CompletesInTheFirstFrameAtOrAfterTheEnd) {
  struct Case {
    Ticks startAt;
    float duration;
    int completionFrame;  // frames are at k / 60 s
  };
  // Zero and negative durations both finish in the first update. The last case starts at frame 5
  // and lasts 18 frames, which gives 23.
  const Case cases[] = {
      {0, 0.3f, 18},                // exactly 0.3 s
      {toTicks(0.31), 0.3f, 37},    // 0.61 s falls between frames 36 (0.600) and 37 (0.617)
      {0, 1.0f, 60},
      {0, 0.0f, 1},
      {0, -2.0f, 1},
      {kFrame * 5, 0.3f, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.startAt) + " duration " + std::to_string(c.duration));
    TweenEngine e;
    std::vector<float> applied;
    int completedAt = -1;
    int completions = 0;
    int frameIndex = 0;
    TweenId id;
    // The id is assigned here, before the completion is registered, and the completion captures it
    // by reference to test its own tween from inside the callback.
    id = e.start(c.startAt, c.duration, [&](float v) { applied.push_back(v); });
    e.setOnComplete(id, [&] {
      // frameIndex is captured by reference, so this reads the loop counter at the moment of
      // completion.
      completedAt = frameIndex;
      ++completions;
      ASSERT_FALSE(applied.empty());
      EXPECT_EQ(applied.back(), 1.0f);  // the end value lands before the completion runs
      // Already finished: neither a kill nor a kill-and-complete can run it a second time.
      EXPECT_FALSE(e.isActive(id));
      EXPECT_FALSE(e.kill(id, true));
    });
    // Runs well past the latest expected completion, frame 60, so that a second completion or a
    // late apply would show up in the counts.
    for (frameIndex = 1; frameIndex <= 100; ++frameIndex) {
      const Ticks t = frameIndex * kFrame;
      // Updates before the start time are skipped while the frame number keeps counting, so
      // completionFrame is measured from time 0 and not from the start of the tween.
      if (t >= c.startAt) e.update(t);
    }
    EXPECT_EQ(completedAt, c.completionFrame);
    EXPECT_EQ(completions, 1);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back(), 1.0f);
    // One exact 1.0 means the end value is applied once and no apply follows it. The loop below
    // adds that the earlier values stay under 1.
    EXPECT_EQ(std::count(applied.begin(), applied.end(), 1.0f), 1);
    for (std::size_t i = 0; i + 1 < applied.size(); ++i) EXPECT_LT(applied[i], 1.0f);
    EXPECT_FALSE(e.isActive(id));
    EXPECT_EQ(e.activeCount(), 0u);
  }
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndCanBeChanged) {
  float outQuad = -1;
  float linear = -1;
  engine.start(0, 1.0f, [&](float v) { outQuad = v; });
  const TweenId lin = engine.start(0, 1.0f, [&](float v) { linear = v; });
  // The ease is changed after start but before the first update, so the whole run uses Linear.
  EXPECT_TRUE(engine.setEase(lin, Ease::Linear));
  // One update may jump straight to the middle. Half way through, OutQuad gives 1 - 0.5 * 0.5 =
  // 0.75 and Linear gives 0.5.
  engine.update(toTicks(0.5));
  EXPECT_FLOAT_EQ(outQuad, 0.75f);
  EXPECT_FLOAT_EQ(linear, 0.5f);
}

TEST_F(TweenTest, DelayHoldsTheTweenBack) {
  std::vector<float> applied;
  bool done = false;
  engine.configure(engine.start(0, 0.5f, [&](float v) { applied.push_back(v); }))
      .ease(Ease::Linear)
      .delay(0.25f)
      .onComplete([&] { done = true; });
  for (int i = 0; i < 15; ++i) frame();  // 0.25 s
  // No apply happens while the delay lasts. Frame 15 is exactly 0.25 s, where the tween begins and
  // applies 0. The assertion also guards the index on the next line.
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], 0.0f);
  // Reaches frame 44, about 0.733 s, one frame short of the end at 0.25 + 0.5 = 0.75 s.
  for (int i = 0; i < 29; ++i) frame();
  EXPECT_FALSE(done);
  frame();  // 0.75 s
  EXPECT_TRUE(done);
}

TEST_F(TweenTest, TweenStartedFromACompletionFirstRunsNextUpdate) {
  std::vector<std::string> calls;
  TweenId second;
  const TweenId first = engine.start(now, 0.0f, [&](float) { calls.push_back("first"); });
  engine.setOnComplete(first, [&] {
    calls.push_back("first done");
    // A zero duration means this tween is already due in the running update. Holding it until the
    // next one keeps a chain of such tweens from looping inside a single update.
    second = engine.start(now, 0.0f, [&](float) { calls.push_back("second"); });
    engine.setOnComplete(second, [&] { calls.push_back("second done"); });
  });
  frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "first done"}));
  EXPECT_TRUE(engine.isActive(second));
  frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "first done", "second", "second done"}));
  EXPECT_EQ(engine.activeCount(), 0u);
}

TEST_F(TweenTest, ApplyThatStartsManyTweensWhileRunning) {
  // Enough new tweens to move the list while the apply is still on the stack. The callback is one
  // pointer, small enough to live inside the stored function: if the engine called it in place,
  // the sanitizer would catch it reading its capture from the moved-away list.
  struct Context {
    TweenEngine& engine;
    Ticks now;
    int own = 0;
    int spawned = 0;
  } context{engine, now};
  engine.start(now, 1.0f, [c = &context](float) {
    // Spawns on the first call only. Without this check the 200 tweens would be added again on
    // every frame.
    if (++c->own > 1) return;
    for (int i = 0; i < 200; ++i) c->engine.start(c->now, 1.0f, [c](float) { ++c->spawned; });
  });
  frame();
  EXPECT_EQ(context.own, 1);
  EXPECT_EQ(context.spawned, 0);
  // The original tween plus the 200 it started. They count as active at once, although none has
  // been applied yet.
  EXPECT_EQ(engine.activeCount(), 201u);
  frame();
  EXPECT_EQ(context.own, 2);
  EXPECT_EQ(context.spawned, 200);
}

TEST_F(TweenTest, CallbacksThatKillOtherTweensMidUpdate) {
  // a completes and kills c (not updated yet in this update) and b (already updated); d, after
  // them, must still run exactly once. Nothing may run twice or be skipped by the removal.
  int aApplied = 0, bApplied = 0, cApplied = 0, dApplied = 0;
  int bDone = 0, cDone = 0;
  // Start order is b, a, c, d, which puts one victim before the killer and one after it in the
  // update.
  const TweenId b = engine.start(now, 1.0f, [&](float) { ++bApplied; });
  TweenId c;
  const TweenId a = engine.start(now, 0.0f, [&](float) { ++aApplied; });
  c = engine.start(now, 1.0f, [&](float) { ++cApplied; });
  engine.start(now, 1.0f, [&](float) { ++dApplied; });
  engine.setOnComplete(b, [&] { ++bDone; });
  engine.setOnComplete(c, [&] { ++cDone; });
  engine.setOnComplete(a, [&] {
    EXPECT_TRUE(engine.kill(c));
    EXPECT_TRUE(engine.kill(b));
  });
  frame();
  EXPECT_EQ(aApplied, 1);
  EXPECT_EQ(bApplied, 1);
  EXPECT_EQ(cApplied, 0);
  EXPECT_EQ(dApplied, 1);
  // With the first frame this makes 71 frames. The tween counted by dApplied ends at frame 60, so
  // 60 applies show that it lost none and gained none.
  for (int i = 0; i < 70; ++i) frame();
  EXPECT_EQ(bApplied, 1);
  EXPECT_EQ(cApplied, 0);
  EXPECT_EQ(bDone + cDone, 0);
  EXPECT_EQ(dApplied, 60);
  EXPECT_EQ(engine.activeCount(), 0u);
}

TEST_F(TweenTest, TweenThatKillsItselfFromItsApply) {
  int applied = 0;
  int done = 0;
  TweenId self;
  // The lambda needs the id that start has yet to return, so it captures the variable by reference
  // and reads it when a frame runs the apply.
  self = engine.start(now, 1.0f, [&](float) {
    if (++applied == 3) {
      EXPECT_TRUE(engine.kill(self));
    }
  });
  engine.setOnComplete(self, [&] { ++done; });
  // 80 frames go past the natural end at frame 60, so a completion that survived the kill would
  // have had time to run.
  for (int i = 0; i < 80; ++i) frame();
  EXPECT_EQ(applied, 3);
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(engine.isActive(self));
}

TEST_F(TweenTest, KillWithCompleteLandsOnTheEndValueOnce) {
  std::vector<float> applied;
  int done = 0;
  TweenId outside = engine.start(now, 1.0f, [&](float v) { applied.push_back(v); });
  engine.setOnComplete(outside, [&] { ++done; });
  frame();
  // The end value and the completion both run inside this call, since the next lines check them
  // without another update.
  EXPECT_TRUE(engine.kill(outside, true));
  EXPECT_EQ(applied.back(), 1.0f);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(engine.kill(outside, true));

  // The same from inside its own apply: the completion still runs once, after the apply returns.
  applied.clear();
  TweenId inside;
  inside = engine.start(now, 1.0f, [&](float v) {
    applied.push_back(v);
    // The kill leads to one more apply with 1.0. The check keeps that last apply from calling kill
    // again.
    if (v < 1.0f) engine.kill(inside, true);
  });
  engine.setOnComplete(inside, [&] { ++done; });
  for (int i = 0; i < 80; ++i) frame();
  // One value from the first frame and then the final 1.0. The done count goes on from the first
  // half of the test, hence 2.
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[1], 1.0f);
  EXPECT_EQ(done, 2);
}

TEST_F(TweenTest, KillOwnerNeverRunsTheCompletion) {
  constexpr OwnerKey kComponent = 11, kObject = 12, kOther = 13;
  int done = 0;
  int otherDone = 0;
  // Owners can be given as a list at start or added later with addOwner. Both ways must be found
  // by killOwner.
  const TweenId byList = engine.start(now, 0.5f, [](float) {}, {kComponent, kObject});
  const TweenId byAdd = engine.start(now, 0.5f, [](float) {});
  EXPECT_TRUE(engine.addOwner(byAdd, kOther));
  EXPECT_TRUE(engine.addOwner(byAdd, kObject));
  EXPECT_TRUE(engine.addOwner(byAdd, 21));  // spills past the inline owners
  // Zero is not a valid owner key: adding it is refused, and killOwner(0) below must leave tweens
  // without owners alone.
  EXPECT_FALSE(engine.addOwner(byAdd, 0));
  const TweenId kept = engine.start(now, 0.5f, [](float) {}, {kComponent});
  engine.setOnComplete(byList, [&] { ++done; });
  engine.setOnComplete(byAdd, [&] { ++done; });
  engine.setOnComplete(kept, [&] { ++otherDone; });
  frame();

  engine.killOwner(0);
  EXPECT_EQ(engine.activeCount(), 3u);
  // Key 21 was the last one added, so this covers the lookup among the spilled owners. The next
  // killOwner then matches byList through the second key of its list.
  engine.killOwner(21);
  EXPECT_FALSE(engine.isActive(byAdd));
  engine.killOwner(kObject);
  EXPECT_FALSE(engine.isActive(byList));
  EXPECT_TRUE(engine.isActive(kept));
  // 41 frames in all go past the 30 that a 0.5 s tween needs, so the surviving tween completes
  // while the killed ones stay silent.
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_EQ(done, 0);
  EXPECT_EQ(otherDone, 1);
}

TEST_F(TweenTest, KillOwnerFromACompletionStopsLaterTweensOfThatOwner) {
  constexpr OwnerKey kOwner = 5;
  int laterApplied = 0;
  int laterDone = 0;
  const TweenId first = engine.start(now, 0.0f, [](float) {});
  engine.setOnComplete(first, [&] { engine.killOwner(kOwner); });
  // It has zero duration as well, so it would apply and complete in the same update if the owner
  // kill from the earlier completion did not reach it first.
  const TweenId later = engine.start(now, 0.0f, [&](float) { ++laterApplied; }, {kOwner});
  engine.setOnComplete(later, [&] { ++laterDone; });
  frame();
  frame();
  EXPECT_EQ(laterApplied, 0);
  EXPECT_EQ(laterDone, 0);
  EXPECT_EQ(engine.activeCount(), 0u);
}

TEST_F(TweenTest, SeveralTimerTweensOnOneValueEachFireOnceInStartOrder) {
  // The game's timer pattern: tweens of one float towards 1, each with its delayed action.
  float timeCount = 0;
  std::vector<std::string> fired;
  const auto timer = [&](float seconds, std::string name) {
    const float from = timeCount;
    // Four tweens write to the same float, and each completion depends on its own tween's time,
    // not on the value. The start value and the name are captured by copy because they are gone
    // once timer returns.
    const TweenId id = engine.start(now, seconds, [&timeCount, from](float e) { timeCount = from + (1 - from) * e; });
    engine.setOnComplete(id, [&fired, name] { fired.push_back(name); });
  };
  timer(0.3f, "a");
  timer(0.1f, "b");
  timer(0.3f, "c");
  timer(0.4f, "d");
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_EQ(fired, (std::vector<std::string>{"b"}));
  // Frame 18 is 0.3 s, when a and c are both due. They fire in the order they were started.
  for (int i = 0; i < 12; ++i) frame();
  EXPECT_EQ(fired, (std::vector<std::string>{"b", "a", "c"}));
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(fired, (std::vector<std::string>{"b", "a", "c", "d"}));
  EXPECT_EQ(timeCount, 1.0f);
}

TEST_F(TweenTest, StaleIdsNeverReachANewerTween) {
  EXPECT_FALSE(TweenId{});
  EXPECT_FALSE(engine.isActive(TweenId{}));
  EXPECT_FALSE(engine.kill(TweenId{}));
  const TweenId old = engine.start(now, 0.0f, [](float) {});
  frame();
  const TweenId fresh = engine.start(now, 1.0f, [](float) {});
  // Without slot reuse the stale id checks below would prove little, since the old index would
  // point at nothing.
  EXPECT_EQ(fresh.index, old.index);  // the slot is reused...
  EXPECT_NE(fresh, old);              // ...under a new generation
  EXPECT_FALSE(engine.isActive(old));
  EXPECT_FALSE(engine.kill(old));
  EXPECT_FALSE(engine.setEase(old, Ease::Linear));
  EXPECT_FALSE(engine.setOnComplete(old, [] {}));
  EXPECT_FALSE(engine.addOwner(old, 3));
  EXPECT_TRUE(engine.isActive(fresh));
  // A live generation with an index that was not handed out here must be refused as well, so the
  // index needs its own check.
  EXPECT_FALSE(engine.isActive(TweenId{fresh.index + 7, fresh.generation}));
}

TEST_F(TweenTest, IdsStayValidAcrossCompaction) {
  // Kill scattered tweens so that compaction moves the survivors, then check every id still
  // drives its own tween.
  constexpr int kCount = 3000;
  std::vector<int> applied(kCount, 0);
  std::vector<TweenId> ids;
  for (int i = 0; i < kCount; ++i) {
    // Owner keys run from 1 to 7, so killOwner(2) below hits the tweens with i % 7 == 1.
    ids.push_back(engine.start(now, 1.0f, [&applied, i](float) { ++applied[static_cast<std::size_t>(i)]; },
                               {static_cast<OwnerKey>(1 + i % 7)}));
  }
  for (int i = 0; i < kCount; i += 3) engine.kill(ids[static_cast<std::size_t>(i)]);
  engine.killOwner(2);
  frame();
  std::size_t alive = 0;
  for (int i = 0; i < kCount; ++i) {
    const auto u = static_cast<std::size_t>(i);
    // Dead if killed by index or by owner. Some, such as 15, are hit by both, which must not upset
    // the active count. 1714 of the 3000 survive.
    const bool shouldLive = i % 3 != 0 && i % 7 != 1;
    EXPECT_EQ(engine.isActive(ids[u]), shouldLive) << i;
    EXPECT_EQ(applied[u], shouldLive ? 1 : 0) << i;
    alive += shouldLive ? 1 : 0;
  }
  EXPECT_EQ(engine.activeCount(), alive);
  // Some of these ids are dead, such as ids[1], which belonged to owner 2. setEase must ignore
  // them and not touch a tween that moved into their place.
  for (int i = 1; i < kCount; i += 3) engine.setEase(ids[static_cast<std::size_t>(i)], Ease::Linear);
  EXPECT_TRUE(engine.kill(ids[4]));
  EXPECT_FALSE(engine.isActive(ids[4]));
  EXPECT_TRUE(engine.isActive(ids[5]));
  engine.killAll();
  EXPECT_EQ(engine.activeCount(), 0u);
  EXPECT_FALSE(engine.isActive(ids[5]));
  frame();
  // The single apply from the first frame. The frame after killAll must add nothing.
  EXPECT_EQ(applied[5], 1);
}

TEST_F(TweenTest, KillAllDuringAnUpdate) {
  int after = 0;
  int done = 0;
  // The first apply empties the engine while update is still going through its tweens, including
  // the one that is running.
  engine.start(now, 1.0f, [&](float) { engine.killAll(); });
  const TweenId b = engine.start(now, 0.0f, [&](float) { ++after; });
  engine.setOnComplete(b, [&] { ++done; });
  frame();
  frame();
  EXPECT_EQ(after, 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(engine.activeCount(), 0u);
  // An engine emptied in the middle of an update must still accept new tweens.
  const TweenId again = engine.start(now, 0.0f, [](float) {});
  EXPECT_TRUE(engine.isActive(again));
}

}  // namespace
}  // namespace tinto
