/*
 * Checks the coroutine scheduler by running small routines that append to a log, then comparing
 * that log with the exact order expected. Starting a routine runs it up to its first suspension,
 * update calls resume it, and stopping it or destroying the scheduler destroys its suspended frame
 * along with its locals. Most cases share a fixture whose clock moves one frame at a time; the
 * rest make their own scheduler or none. The coroutines keep references to the log and the
 * scheduler across suspensions, so both must outlive them.
 */
#include "engine/core/routine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tinto {
namespace {

// The expected times rely on whole frames adding up exactly: 1.5 s has to equal 90 of these.
constexpr Ticks kFrame = kTicksPerSecond / 60;
using Lines = std::vector<std::string>;

// Cleanup that must run however the routine ends: the reason guards exist.
struct Guard {
  Lines& lines;
  std::string name;
  ~Guard() { lines.push_back(name + " cleanup"); }
};

// The logged time is that of the update that resumed the routine, which can be later than the
// moment the wait ran out.
Routine waitThenLog(Lines& lines, RoutineScheduler& s, float seconds) {
  lines.push_back("first part");
  co_await Wait{seconds};
  lines.push_back("resumed at " + std::to_string(s.now()));
}

// The name is taken by value so that the coroutine frame owns a copy; a reference to the caller's
// temporary would dangle after the first suspension.
Routine guardedWait(Lines& lines, std::string name, float seconds) {
  // Constructed before the wait, so it lives in the suspended frame and its cleanup is logged
  // whether the routine finishes or is stopped.
  Guard guard{lines, name};
  lines.push_back(name + " waits");
  co_await Wait{seconds};
  lines.push_back(name + " after wait");
}

// An await follows the last line too, so the routine outlives its final log entry by one update:
// with a count of 2 it logs in start and in the first update, and ends in the second.
Routine steps(Lines& lines, std::string name, int count) {
  for (int i = 1; i <= count; ++i) {
    lines.push_back(name + std::to_string(i));
    co_await NextFrame{};
  }
}

class RoutineTest : public ::testing::Test {
 protected:
  /// Advances one 1/60 s frame and updates the scheduler.
  void frame() {
    // The clock moves before the update, so the first update comes at one frame, not at zero.
    now += kFrame;
    scheduler.update(now);
  }

  Lines lines;  // declared before the scheduler so it outlives the frames' guards
  Ticks now = 0;
  RoutineScheduler scheduler;
};

TEST_F(RoutineTest, FirstPartRunsInsideStart) {
  const RoutineId id = scheduler.start(1, steps(lines, "s", 2), now);
  EXPECT_EQ(lines, (Lines{"s1"}));
  EXPECT_TRUE(id);
  EXPECT_TRUE(scheduler.isRunning(id));
  EXPECT_EQ(scheduler.count(), 1u);
  frame();
  EXPECT_EQ(lines, (Lines{"s1", "s2"}));
  frame();
  EXPECT_FALSE(scheduler.isRunning(id));
  EXPECT_EQ(scheduler.count(), 0u);
  frame();
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(RoutineTest, WaitsResumeInTheFirstFrameAtOrAfterTheirEnd) {
  struct Case {
    Ticks startAt;
    float seconds;
    Ticks resumedAt;
  };
  // Worked through for the third case: 0.31 + 0.3 = 0.61 s, which is 36.6 frames, so the routine
  // resumes at frame 37.
  const Case cases[] = {
      {0, 1.5f, toTicks(1.5)},             // exactly frame 90, not 89 or 91
      {kFrame * 10, 0.5f, kFrame * 40},    // measured from the time of the co_await
      {toTicks(0.31), 0.3f, kFrame * 37},  // 0.61 s falls between frames
      {0, 0.0f, kFrame},                   // no wait still yields to the next update
      {0, -1.0f, kFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.startAt) + " + " + std::to_string(c.seconds));
    Lines out;
    RoutineScheduler s;
    s.start(0, waitThenLog(out, s, c.seconds), c.startAt);
    EXPECT_EQ(out, (Lines{"first part"}));
    for (Ticks t = kFrame; t <= kTicksPerSecond * 3; t += kFrame) {
      // Updates begin strictly after the start time, so the scheduler's clock never runs
      // backwards; a start at frame 10 gets its first update at frame 11.
      if (t > c.startAt) s.update(t);
    }
    EXPECT_EQ(out, (Lines{"first part", "resumed at " + std::to_string(c.resumedAt)}));
  }
}

TEST_F(RoutineTest, WaitsChainFromEachResumption) {
  // Each wait counts from the update that resumed the routine, so the times add up exactly.
  struct Local {
    static Routine run(std::vector<Ticks>& times, RoutineScheduler& s) {
      co_await Wait{1.5f};
      times.push_back(s.now());
      co_await Wait{0.5f};
      times.push_back(s.now());
      co_await NextFrame{};
      times.push_back(s.now());
    }
  };
  std::vector<Ticks> times;
  scheduler.start(0, Local::run(times, scheduler), now);
  for (int i = 0; i < 200; ++i) frame();
  EXPECT_EQ(times, (std::vector<Ticks>{kFrame * 90, kFrame * 120, kFrame * 121}));
}

TEST_F(RoutineTest, NextFrameMeansTheNextUpdateCallEvenAtTheSameTime) {
  scheduler.start(0, steps(lines, "s", 3), now);
  // The time passed is unchanged, so only the call itself can release a NextFrame.
  scheduler.update(now);
  EXPECT_EQ(lines, (Lines{"s1", "s2"}));
  scheduler.update(now);
  EXPECT_EQ(lines, (Lines{"s1", "s2", "s3"}));
}

TEST_F(RoutineTest, StopOwnerRunsTheGuardButNeverTheLineAfterTheWait) {
  const RoutineId a = scheduler.start(7, guardedWait(lines, "a", 1.0f), now);
  const RoutineId b = scheduler.start(8, guardedWait(lines, "b", 1.0f), now);
  const RoutineId c = scheduler.start(0, guardedWait(lines, "c", 1.0f), now);
  frame();
  scheduler.stopOwner(0);  // no owner is nobody's routine
  EXPECT_TRUE(scheduler.isRunning(c));
  scheduler.stopOwner(7);
  EXPECT_EQ(lines, (Lines{"a waits", "b waits", "c waits", "a cleanup"}));
  EXPECT_FALSE(scheduler.isRunning(a));
  EXPECT_TRUE(scheduler.isRunning(b));
  EXPECT_EQ(scheduler.count(), 2u);
  // Two seconds of frames, well past the 1 s waits, so a stopped routine that was wrongly kept
  // would show up in the log.
  for (int i = 0; i < 120; ++i) frame();
  EXPECT_EQ(lines, (Lines{"a waits", "b waits", "c waits", "a cleanup", "b after wait", "b cleanup",
                          "c after wait", "c cleanup"}));
  EXPECT_FALSE(scheduler.stop(a));
}

// Stops its own owner, as a component destroying itself would, then keeps going to its next await.
Routine stopsItself(Lines& lines, RoutineScheduler& s, OwnerKey self, int framesFirst) {
  // With framesFirst at 0 the loop never suspends, and the stop happens inside start instead of
  // during an update.
  Guard guard{lines, "self"};
  for (int i = 0; i < framesFirst; ++i) co_await NextFrame{};
  // The coroutine is still executing here, so its frame has to survive this call: the next line
  // still uses its parameters.
  s.stopOwner(self);
  lines.push_back(s.count() == 0 ? "stopped, not counted" : "still counted");
  // Suspending is what lets the scheduler destroy the frame; the guard logs its cleanup then, and
  // the line below is not reached.
  co_await NextFrame{};
  lines.push_back("never");
}

TEST_F(RoutineTest, RoutineThatStopsItselfDuringAnUpdate) {
  const RoutineId id = scheduler.start(3, stopsItself(lines, scheduler, 3, 1), now);
  EXPECT_TRUE(lines.empty());
  frame();
  // The frame is destroyed once the routine suspends, not while it is executing.
  EXPECT_EQ(lines, (Lines{"stopped, not counted", "self cleanup"}));
  EXPECT_FALSE(scheduler.isRunning(id));
  frame();
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(RoutineTest, RoutineThatStopsItselfInItsFirstPart) {
  const RoutineId id = scheduler.start(3, stopsItself(lines, scheduler, 3, 0), now);
  EXPECT_EQ(lines, (Lines{"stopped, not counted", "self cleanup"}));
  // The id is non-empty even though the routine is already gone, so only isRunning tells whether
  // it is alive.
  EXPECT_TRUE(id);
  EXPECT_FALSE(scheduler.isRunning(id));
  frame();
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(RoutineTest, StoppingOthersMidUpdate) {
  // The first routine, when resumed, stops one that already ran this update and one that has
  // not yet; the third, after them, must still run exactly once.
  struct Local {
    // The ids are taken by reference because the later one is assigned only after this routine has
    // started; the await delays reading them until then.
    static Routine stopper(Lines& lines, RoutineScheduler& s, RoutineId& before, RoutineId& after) {
      co_await NextFrame{};
      lines.push_back("stopper");
      EXPECT_TRUE(s.stop(after));
      EXPECT_TRUE(s.stop(before));
    }
  };
  RoutineId before = scheduler.start(0, steps(lines, "b", 5), now);
  RoutineId after;
  scheduler.start(0, Local::stopper(lines, scheduler, before, after), now);
  after = scheduler.start(0, steps(lines, "a", 5), now);
  scheduler.start(0, steps(lines, "t", 5), now);
  // Drops the lines logged by the first parts, leaving just what the updates add.
  lines.clear();
  frame();
  EXPECT_EQ(lines, (Lines{"b2", "stopper", "t2"}));
  frame();
  EXPECT_EQ(lines, (Lines{"b2", "stopper", "t2", "t3"}));
  EXPECT_EQ(scheduler.count(), 1u);
}

TEST_F(RoutineTest, RoutineStartedFromAnotherRunsItsFirstPartAtOnceAndResumesNextUpdate) {
  struct Local {
    static Routine parent(Lines& lines, RoutineScheduler& s) {
      lines.push_back("parent 1");
      co_await NextFrame{};
      lines.push_back("parent 2");
      s.start(0, steps(lines, "child", 2), s.now());
      lines.push_back("parent 3");
      co_await NextFrame{};
      lines.push_back("parent 4");
    }
  };
  scheduler.start(0, Local::parent(lines, scheduler), now);
  frame();
  // The child's first line falls between two of the parent's because start runs it on the spot;
  // child2 is absent because the update in progress does not resume a routine started during it.
  EXPECT_EQ(lines, (Lines{"parent 1", "parent 2", "child1", "parent 3"}));
  EXPECT_EQ(scheduler.count(), 2u);
  frame();
  EXPECT_EQ(lines, (Lines{"parent 1", "parent 2", "child1", "parent 3", "parent 4", "child2"}));
  frame();
  EXPECT_EQ(scheduler.count(), 0u);
}

TEST_F(RoutineTest, StaleIdsNeverReachANewerRoutine) {
  EXPECT_FALSE(RoutineId{});
  EXPECT_FALSE(scheduler.isRunning(RoutineId{}));
  EXPECT_FALSE(scheduler.stop(RoutineId{}));
  const RoutineId old = scheduler.start(0, steps(lines, "old", 1), now);
  frame();
  const RoutineId fresh = scheduler.start(0, steps(lines, "new", 3), now);
  // The slot is reused, so the index alone cannot tell the two routines apart; the ids must still
  // differ.
  EXPECT_EQ(fresh.index, old.index);
  EXPECT_NE(fresh, old);
  EXPECT_FALSE(scheduler.isRunning(old));
  EXPECT_FALSE(scheduler.stop(old));
  EXPECT_TRUE(scheduler.isRunning(fresh));
  Routine spent = steps(lines, "spent", 1);
  // Moving takes the coroutine out of spent, and starting what remains yields the empty id.
  Routine taken = std::move(spent);
  EXPECT_EQ(scheduler.start(0, std::move(spent), now), RoutineId{});  // NOLINT: an empty routine on purpose
}

TEST_F(RoutineTest, CleanupThatStopsAnotherRoutine) {
  struct Local {
    struct StopOnExit {
      RoutineScheduler& s;
      // A reference, since the second routine's id is filled in after this object is built; the
      // destructor reads the current value.
      RoutineId& other;
      ~StopOnExit() { s.stop(other); }
    };
    static Routine run(RoutineScheduler& s, RoutineId& other) {
      StopOnExit exit{s, other};
      co_await Wait{10.0f};
    }
  };
  RoutineId second;
  const RoutineId first = scheduler.start(1, Local::run(scheduler, second), now);
  second = scheduler.start(2, guardedWait(lines, "second", 10.0f), now);
  // Destroying the first frame calls back into stop for the second while this call is still under
  // way, so the scheduler must cope with being re-entered.
  scheduler.stop(first);
  EXPECT_EQ(lines, (Lines{"second waits", "second cleanup"}));
  EXPECT_EQ(scheduler.count(), 0u);
}

TEST(RoutineLifetime, UnstartedRoutineFreesItsFrame) {
  auto token = std::make_shared<int>(0);
  struct Local {
    static Routine holds(std::shared_ptr<int> held) {
      ++*held;
      // With nothing to await, this keyword is what makes the function a coroutine, so calling it
      // does not run the increment.
      co_return;
    }
  };
  {
    Routine r = Local::holds(token);
    EXPECT_TRUE(r);
    EXPECT_EQ(token.use_count(), 2);  // the frame keeps its copy of the parameter
    Routine moved = std::move(r);
    EXPECT_FALSE(r);
    EXPECT_TRUE(moved);
  }
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(*token, 0);  // the body never ran
}

TEST(RoutineLifetime, DestroyingTheSchedulerDestroysSuspendedFrames) {
  // Declared outside the scheduler's scope because the guard writes here while the scheduler is
  // being destroyed.
  Lines lines;
  auto token = std::make_shared<int>(0);
  struct Local {
    static Routine holds(std::shared_ptr<int> held) {
      co_await Wait{100.0f};
      ++*held;
    }
  };
  {
    RoutineScheduler s;
    s.start(1, guardedWait(lines, "a", 5.0f), 0);
    s.start(2, steps(lines, "b", 10), 0);
    s.start(0, Local::holds(token), 0);
    s.update(kFrame);
    EXPECT_EQ(s.count(), 3u);
    EXPECT_EQ(token.use_count(), 2);
  }
  // Only the first routine holds a guard, hence the single cleanup line, and no line that follows
  // a pending await appears.
  EXPECT_EQ(lines, (Lines{"a waits", "b1", "b2", "a cleanup"}));
  // Back to one owner: the frame's copy of the pointer was released although its wait never ended.
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(*token, 0);
}

}  // namespace
}  // namespace tinto
