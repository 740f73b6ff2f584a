// The generic tween engine: a tween calls its `apply` with the eased progress once per update, lands
// on the end value (apply(1)) in the first update at or after start + duration, then runs its
// completion. Object-aware tweens (position, scale, alpha...) are thin wrappers that capture a safe
// handle in `apply`; the engine itself knows nothing about objects.
//
// Callbacks may start, kill or kill-by-owner any tween, the running one included. So the update
// walks by index up to the count it saw on entry (tweens started meanwhile first run next update),
// never holds a reference into the list across a callback, and only marks killed tweens dead; the
// list is compacted once the outermost update is over. Ids carry a slot generation, so a stale id
// never reaches a newer tween that reuses its slot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/ease.h"

namespace tinto {

/// The component or object that pending work belongs to; 0 means no owner.
using OwnerKey = std::uint64_t;

struct TweenId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return index != 0 || generation != 0; }
  friend bool operator==(const TweenId&, const TweenId&) = default;
};

class TweenBuilder;

class TweenEngine {
 public:
  using Apply = std::function<void(float eased)>;
  using Completion = std::function<void()>;

  /// Starts a tween at `now` lasting `duration` seconds, calling `apply` with the eased progress each update.
  TweenId start(Ticks now, float duration, Apply apply, std::initializer_list<OwnerKey> owners = {});
  /// Changes the ease (the default is kDefaultEase); false for a finished or unknown tween.
  bool setEase(TweenId id, Ease ease);
  /// Holds the tween back `seconds` after its start; its duration counts from then on.
  bool setDelay(TweenId id, float seconds);
  /// Sets the action run once, right after the end value is applied.
  bool setOnComplete(TweenId id, Completion onComplete);
  /// Adds an owner whose destruction kills the tween (0 is ignored and gives false).
  bool addOwner(TweenId id, OwnerKey owner);
  /// Kills a tween; with `complete` it first applies the end value and runs its completion.
  bool kill(TweenId id, bool complete = false);
  /// True while the tween has not finished and was not killed.
  bool isActive(TweenId id) const;
  /// A fluent helper to set up the tween `id`.
  TweenBuilder configure(TweenId id);

  /// Advances every tween started before this call to time `now`.
  void update(Ticks now);
  /// Kills every tween that has this owner, without running completions.
  void killOwner(OwnerKey key);
  /// Kills every tween, without running completions.
  void killAll();
  /// How many tweens are active.
  std::size_t activeCount() const { return activeCount_; }

 private:
  // Most tweens have one or two owners (the starting component, the tweened object); more spill
  // into a vector that is only allocated when someone needs it.
  struct Owners {
    std::array<OwnerKey, 2> inline_{};
    std::vector<OwnerKey> more;
    bool add(OwnerKey key);
    bool has(OwnerKey key) const;
  };
  struct Tween {
    Apply apply;
    Completion onComplete;
    Ticks startedAt = 0;
    Ticks begin = 0;  // startedAt plus the delay
    Ticks duration = 0;
    Owners owners;
    std::uint32_t slot = 0;
    Ease ease = kDefaultEase;
    bool alive = true;
    bool running = false;         // inside its own apply
    bool completeAfterRun = false;  // kill(id, true) arrived while it was running
  };
  struct Slot {
    std::uint32_t generation = 1;
    std::uint32_t tween = 0;  // position in tweens_
    bool used = false;
  };

  Tween* find(TweenId id);
  const Tween* find(TweenId id) const;
  void markDead(std::size_t i);
  void runApply(std::size_t i, float eased);
  void finish(std::size_t i);
  void compact();

  std::vector<Tween> tweens_;  // in start order
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> freeSlots_;
  std::size_t activeCount_ = 0;
  std::size_t deadCount_ = 0;
  int updateDepth_ = 0;
};

/// Chains the setters on one tween: `engine.configure(engine.start(...)).ease(Ease::Linear).onComplete(f)`.
class TweenBuilder {
 public:
  TweenBuilder(TweenEngine& engine, TweenId id) : engine_(engine), id_(id) {}
  /// Sets the ease.
  TweenBuilder& ease(Ease e) { engine_.setEase(id_, e); return *this; }
  /// Sets the delay before the tween begins.
  TweenBuilder& delay(float seconds) { engine_.setDelay(id_, seconds); return *this; }
  /// Sets the completion.
  TweenBuilder& onComplete(TweenEngine::Completion f) { engine_.setOnComplete(id_, std::move(f)); return *this; }
  /// Adds an owner.
  TweenBuilder& owner(OwnerKey key) { engine_.addOwner(id_, key); return *this; }
  /// The tween being set up.
  TweenId id() const { return id_; }
  operator TweenId() const { return id_; }  // NOLINT: hands the id back at the end of a chain

 private:
  TweenEngine& engine_;
  TweenId id_;
};

inline TweenBuilder TweenEngine::configure(TweenId id) { return TweenBuilder(*this, id); }

}  // namespace tinto
