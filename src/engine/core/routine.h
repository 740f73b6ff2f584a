// Timed routines as C++20 coroutines. A routine is a member function returning `Routine` that
// waits with `co_await Wait(1.5f)` or `co_await NextFrame()`; the scheduler runs its first part at
// once in start() and resumes it from the frame loop once its wait is over.
//
// Routines belong to an owner and die with it. A stopped routine never runs another line; its frame
// is destroyed (so its locals' destructors run: put cleanup in a guard object) as soon as it is not
// executing, which for a routine that stops itself means at its next co_await. As with tweens, the
// update walks by index up to the count it saw on entry and compacts only when the outermost call
// into the scheduler returns, so routines may start and stop routines, themselves included.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/coro.h"
#include "engine/core/tween.h"

namespace tinto {

class RoutineScheduler;

/// Resume in the first update at or after the time of the co_await plus `seconds`.
struct Wait {
  constexpr explicit Wait(float s) : seconds(s) {}  // so that `Wait(1.5f)` reads the same on every compiler
  float seconds;
};

/// Resume in the next update.
struct NextFrame {};

struct RoutineId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return index != 0 || generation != 0; }
  friend bool operator==(const RoutineId&, const RoutineId&) = default;
};

/// The return type of a routine. Until it is handed to a scheduler it owns the (not yet run) frame.
class Routine {
 public:
  struct promise_type;
  using Handle = coro::coroutine_handle<promise_type>;

  struct promise_type {
    // Set by the scheduler before the first resume; the awaiters read the current time through it.
    RoutineScheduler* scheduler = nullptr;
    Ticks resumeAt = 0;

    struct Awaiter {
      Ticks resumeAt;
      bool await_ready() const noexcept { return false; }
      void await_suspend(Handle frame) const noexcept { frame.promise().resumeAt = resumeAt; }
      void await_resume() const noexcept {}
    };

    Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
    Awaiter await_transform(Wait wait) const noexcept;
    Awaiter await_transform(NextFrame) const noexcept;
  };

  Routine(Routine&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  /// True while it holds a frame that no scheduler has taken yet.
  explicit operator bool() const { return static_cast<bool>(frame_); }

 private:
  friend class RoutineScheduler;
  explicit Routine(Handle frame) : frame_(frame) {}
  Handle release() { return std::exchange(frame_, {}); }
  void reset();

  Handle frame_;
};

class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;
  ~RoutineScheduler();

  /// Registers `routine` under `owner` (0: none) and runs its first part, up to its first co_await, at once.
  RoutineId start(OwnerKey owner, Routine routine, Ticks now);
  /// Resumes, once each, the routines whose wait is over and that did not suspend in this update.
  void update(Ticks now);
  /// Stops a routine for good; false if it had already finished or was stopped.
  bool stop(RoutineId id);
  /// Stops every routine of this owner.
  void stopOwner(OwnerKey key);
  /// Stops every routine.
  void stopAll();
  /// True until the routine finishes or is stopped.
  bool isRunning(RoutineId id) const { return find(id) != kNone; }
  /// How many routines are running.
  std::size_t count() const { return count_; }
  /// The time of the update or start() now running; the awaiters measure their waits from it.
  Ticks now() const { return now_; }

 private:
  struct Entry {
    Routine::Handle frame;  // null once destroyed
    OwnerKey owner = 0;
    std::uint64_t lastRun = 0;  // the update in which it last ran
    std::uint32_t slot = 0;
    bool alive = true;
    bool executing = false;
  };
  struct Slot {
    std::uint32_t generation = 1;
    std::uint32_t entry = 0;
    bool used = false;
  };
  // Marks a call into the scheduler; the outermost one compacts the entries on its way out.
  class Busy {
   public:
    explicit Busy(RoutineScheduler& s) : s_(s) { ++s_.busy_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    ~Busy();

   private:
    RoutineScheduler& s_;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::size_t find(RoutineId id) const;
  void resume(std::size_t i);
  void retire(std::size_t i);
  void compact();

  std::vector<Entry> entries_;  // in start order
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> freeSlots_;
  std::size_t count_ = 0;
  std::size_t deadCount_ = 0;
  std::uint64_t updateSerial_ = 0;
  Ticks now_ = 0;
  int busy_ = 0;
};

}  // namespace tinto
