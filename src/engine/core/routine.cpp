#include "engine/core/internal/slots.h"
#include "engine/core/routine.h"

#include <cassert>
#include <limits>

namespace tinto {

Routine::promise_type::Awaiter Routine::promise_type::await_transform(Wait wait) const noexcept {
  assert(scheduler != nullptr);
  return {scheduler->now() + toTicks(static_cast<double>(wait.seconds))};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(NextFrame) const noexcept {
  // Any time will do: the scheduler never resumes a routine in the update it suspended in.
  return {std::numeric_limits<Ticks>::min()};
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    reset();
    frame_ = std::exchange(other.frame_, {});
  }
  return *this;
}

void Routine::reset() {
  if (frame_) std::exchange(frame_, {}).destroy();
}

RoutineScheduler::Busy::~Busy() {
  if (--s_.busy_ == 0 && s_.deadCount_ > 0) s_.compact();
}

RoutineScheduler::~RoutineScheduler() {
  assert(busy_ == 0 && "a scheduler must not be destroyed from inside one of its routines");
  stopAll();
}

RoutineId RoutineScheduler::start(OwnerKey owner, Routine routine, Ticks now) {
  const Routine::Handle frame = routine.release();
  if (!frame) return {};
  Busy busy(*this);
  frame.promise().scheduler = this;

  const std::uint32_t slot = takeSlot(slots_, freeSlots_);
  Entry e;
  e.frame = frame;
  e.owner = owner;
  e.slot = slot;
  entries_.push_back(e);
  Slot& s = slots_[slot];
  s.used = true;
  s.entry = static_cast<std::uint32_t>(entries_.size() - 1);
  ++count_;
  const RoutineId id{slot + 1, s.generation};

  // The first part sees the caller's time; a start() from inside a routine returns to that
  // routine's time afterwards.
  const Ticks outer = now_;
  now_ = now;
  resume(entries_.size() - 1);
  now_ = outer;
  return id;
}

void RoutineScheduler::update(Ticks now) {
  Busy busy(*this);
  ++updateSerial_;
  now_ = now;
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Entry& e = entries_[i];
    if (!e.alive || e.executing || e.lastRun == updateSerial_) continue;
    if (now < e.frame.promise().resumeAt) continue;
    resume(i);
  }
}

bool RoutineScheduler::stop(RoutineId id) {
  Busy busy(*this);
  const std::size_t i = find(id);
  if (i == kNone) return false;
  retire(i);
  return true;
}

void RoutineScheduler::stopOwner(OwnerKey key) {
  if (key == 0) return;
  Busy busy(*this);
  // Re-read the size: destructors in the frames we destroy may start routines of their own.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].alive && entries_[i].owner == key) retire(i);
  }
}

void RoutineScheduler::stopAll() {
  Busy busy(*this);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].alive) retire(i);
  }
}

std::size_t RoutineScheduler::find(RoutineId id) const {
  if (id.index == 0 || id.index > slots_.size()) return kNone;
  const Slot& s = slots_[id.index - 1];
  if (!s.used || s.generation != id.generation) return kNone;
  return s.entry;
}

void RoutineScheduler::resume(std::size_t i) {
  // Only the handle is copied out: the routine may start routines and so move the entries. Not
  // const: the web toolchain's coroutine handles resume and destroy only through a mutable one.
  Routine::Handle frame = entries_[i].frame;
  entries_[i].executing = true;
  frame.resume();
  Entry& e = entries_[i];
  e.executing = false;
  e.lastRun = updateSerial_;
  if (e.alive && frame.done()) retire(i);
  else if (!e.alive) {
    // Stopped while it was executing: now that it has suspended, its frame can go.
    e.frame = {};
    frame.destroy();
  }
}

void RoutineScheduler::retire(std::size_t i) {
  Entry& e = entries_[i];
  Slot& s = slots_[e.slot];
  s.used = false;
  releaseSlot(slots_, freeSlots_, e.slot);
  e.alive = false;
  --count_;
  ++deadCount_;
  if (e.executing) return;  // resume() destroys the frame once the routine suspends
  // Destroying runs the locals' destructors, which may call back into the scheduler: the entry
  // is already settled and no reference into the list is used after this point.
  Routine::Handle frame = std::exchange(e.frame, {});
  frame.destroy();
}

void RoutineScheduler::compact() {
  std::size_t out = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].alive) continue;
    entries_[out] = entries_[i];
    slots_[entries_[out].slot].entry = static_cast<std::uint32_t>(out);
    ++out;
  }
  entries_.resize(out);
  deadCount_ = 0;
}

}  // namespace tinto
