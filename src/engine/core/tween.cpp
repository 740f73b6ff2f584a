/*
 * Runs timed callbacks from a list that those callbacks may change. start() appends a tween and
 * ties it to a slot, and ids resolve through the slot to the tween's current place in the list.
 * update() either passes eased progress to a tween or finishes it. Ended tweens are only marked
 * dead, and compact() removes them when no update is running, so indices hold while callbacks run.
 */
#include "engine/core/internal/slots.h"
#include "engine/core/tween.h"

#include <algorithm>
#include <utility>

namespace tinto {

bool TweenEngine::Owners::add(OwnerKey key) {
  // 0 marks a free inline place, so it cannot be stored as a key.
  if (key == 0) return false;
  if (has(key)) return true;
  for (OwnerKey& k : inline_) {
    if (k == 0) {
      k = key;
      return true;
    }
  }
  more.push_back(key);
  return true;
}

bool TweenEngine::Owners::has(OwnerKey key) const {
  return std::find(inline_.begin(), inline_.end(), key) != inline_.end() ||
         std::find(more.begin(), more.end(), key) != more.end();
}

TweenId TweenEngine::start(Ticks now, float duration, Apply apply, std::initializer_list<OwnerKey> owners) {
  const std::uint32_t slot = takeSlot(slots_, freeSlots_);
  Tween t;
  t.apply = std::move(apply);
  t.startedAt = now;
  t.begin = now;
  // A negative duration becomes 0, and such a tween finishes in the first update that reaches its
  // begin.
  t.duration = std::max<Ticks>(0, toTicks(static_cast<double>(duration)));
  t.slot = slot;
  for (OwnerKey key : owners) t.owners.add(key);
  tweens_.push_back(std::move(t));

  Slot& s = slots_[slot];
  s.used = true;
  s.tween = static_cast<std::uint32_t>(tweens_.size() - 1);
  ++activeCount_;
  // The index is the slot plus one, which keeps 0 for an id that names no tween.
  return {slot + 1, s.generation};
}

TweenEngine::Tween* TweenEngine::find(TweenId id) {
  return const_cast<Tween*>(std::as_const(*this).find(id));
}

const TweenEngine::Tween* TweenEngine::find(TweenId id) const {
  if (id.index == 0 || id.index > slots_.size()) return nullptr;
  const Slot& s = slots_[id.index - 1];
  if (!s.used || s.generation != id.generation) return nullptr;
  return &tweens_[s.tween];
}

bool TweenEngine::setEase(TweenId id, Ease ease) {
  Tween* t = find(id);
  if (t == nullptr) return false;
  t->ease = ease;
  return true;
}

bool TweenEngine::setDelay(TweenId id, float seconds) {
  Tween* t = find(id);
  if (t == nullptr) return false;
  // Counted from startedAt, so a second call replaces the earlier delay instead of adding to it.
  t->begin = t->startedAt + std::max<Ticks>(0, toTicks(static_cast<double>(seconds)));
  return true;
}

bool TweenEngine::setOnComplete(TweenId id, Completion onComplete) {
  Tween* t = find(id);
  if (t == nullptr) return false;
  t->onComplete = std::move(onComplete);
  return true;
}

bool TweenEngine::addOwner(TweenId id, OwnerKey owner) {
  Tween* t = find(id);
  return t != nullptr && t->owners.add(owner);
}

bool TweenEngine::isActive(TweenId id) const { return find(id) != nullptr; }

bool TweenEngine::kill(TweenId id, bool complete) {
  Tween* t = find(id);
  if (t == nullptr) return false;
  const std::size_t i = slots_[id.index - 1].tween;
  if (!complete) {
    markDead(i);
  } else if (t->running) {
    // Its apply is on the stack; the update finishes it as soon as that call returns.
    t->completeAfterRun = true;
  } else {
    finish(i);
  }
  return true;
}

void TweenEngine::update(Ticks now) {
  ++updateDepth_;
  const std::size_t count = tweens_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Tween& t = tweens_[i];
    // The running test matters when an apply calls update() itself: its callable is then moved out
    // of the list.
    if (!t.alive || t.running || now < t.begin) continue;
    const Ticks elapsed = now - t.begin;
    // A zero duration always lands here, so the division below never sees it. With a duration of
    // 400 ticks, 100 elapsed give a progress of 0.25.
    if (elapsed >= t.duration) {
      finish(i);
    } else {
      const auto progress = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(t.duration));
      runApply(i, evaluateEase(t.ease, progress));
    }
  }
  // A nested update leaves the list alone, because the outer loop still relies on its indices.
  if (--updateDepth_ == 0 && deadCount_ > 0) compact();
}

void TweenEngine::killOwner(OwnerKey key) {
  // Without this, 0 would match the free inline places and kill tweens that have fewer than two
  // owners.
  if (key == 0) return;
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    if (tweens_[i].alive && tweens_[i].owners.has(key)) markDead(i);
  }
  if (updateDepth_ == 0 && deadCount_ > 0) compact();
}

void TweenEngine::killAll() {
  for (std::size_t i = 0; i < tweens_.size(); ++i) markDead(i);
  if (updateDepth_ == 0) compact();
}

// The slot is given back at once, so the id stops resolving, while the entry itself stays in the
// list until compact(). A second call for the same tween does nothing, which keeps both counts
// right.
void TweenEngine::markDead(std::size_t i) {
  Tween& t = tweens_[i];
  if (!t.alive) return;
  t.alive = false;
  Slot& s = slots_[t.slot];
  s.used = false;
  releaseSlot(slots_, freeSlots_, t.slot);
  --activeCount_;
  ++deadCount_;
}

void TweenEngine::runApply(std::size_t i, float eased) {
  if (!tweens_[i].apply) return;
  // The callback may start tweens and so move the list: call a local, and look the tween up
  // again by index afterwards (indices are stable until the outermost update compacts).
  Apply apply = std::move(tweens_[i].apply);
  tweens_[i].running = true;
  apply(eased);
  Tween& t = tweens_[i];
  // Put back even if the tween was killed meanwhile; the entry is still there, since no compaction
  // happens during an update.
  t.apply = std::move(apply);
  t.running = false;
  // A plain kill during the apply clears alive and so overrides a completion asked for earlier.
  if (t.alive && t.completeAfterRun) finish(i);
}

void TweenEngine::finish(std::size_t i) {
  // Dead before its callbacks run, so nothing they do can finish it a second time.
  Apply apply = std::move(tweens_[i].apply);
  // Both callables are moved to locals because apply may start tweens and reallocate the list; the
  // index is not used after markDead.
  Completion done = std::move(tweens_[i].onComplete);
  markDead(i);
  if (apply) apply(1.0f);
  if (done) done();
}

void TweenEngine::compact() {
  std::size_t out = 0;
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    if (!tweens_[i].alive) continue;
    if (out != i) tweens_[out] = std::move(tweens_[i]);
    // Survivors keep their start order, and each slot must follow its tween to the new position or
    // ids would reach the wrong one.
    slots_[tweens_[out].slot].tween = static_cast<std::uint32_t>(out);
    ++out;
  }
  tweens_.erase(tweens_.begin() + static_cast<std::ptrdiff_t>(out), tweens_.end());
  deadCount_ = 0;
}

}  // namespace tinto
