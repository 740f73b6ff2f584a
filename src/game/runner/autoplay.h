// The scripted player: plays the colouring game the way a child would, through pointer input
// only. On the level select it presses the current level; in the play scene it rubs the grey of
// the step under way, stroke by stroke, where that layer still has grey; on the finish panel it
// presses next once the button has appeared; in the shadow mode's scenes the shadow player plays
// (shadow_player.h). Tests, the headless runner's --autoplay and the demo use it; it reads the
// scene, never the game's private state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/runner/shadow_player.h"

namespace tinto {

class Engine;
class GameObject;

class AutoPlayer {
 public:
  /// Stops after finishing this many pictures (0: keep playing).
  explicit AutoPlayer(int pictures = 0, int loseShadowLevel = -1) : pictures_(pictures), shadow_(loseShadowLevel) {}
  /// On the level select, presses the pictures in turn (1, 2, ... 5, then 1 again, each once it is
  /// unlocked) instead of always the newest unlocked one, so that a long run colours all five
  /// round and round.
  void playInTurn() { inTurn_ = true; }
  /// Queues this frame's pointer input; call before every Engine::frame.
  void beforeFrame(Engine& engine);
  /// Pictures finished (next or menu pressed on a finish panel).
  int finished() const { return finished_; }
  bool done() const { return pictures_ > 0 && finished_ >= pictures_; }
  /// What it did, one line per action, for logs and tests: the latest kActionsKept of them.
  const std::vector<std::string>& actions() const { return actions_; }
  static constexpr std::size_t kActionsKept = 10000;
  /// The shadow mode's player (scenes with a shadow-mode controller).
  const ShadowPlayer& shadow() const { return shadow_; }
  /// Every point it pressed or moved to in the colouring game (the shadow mode's: shadow().aims()).
  const Aims& aims() const { return aims_; }

 private:
  void onSelect(Engine& engine);
  void onPlay(Engine& engine);
  bool rub(Engine& engine, GameObject& layer);
  void tap(Engine& engine, glm::vec2 at, const std::string& what);

  void act(std::string what);

  int pictures_;
  bool inTurn_ = false;
  int finished_ = 0;
  int scene_ = -1;
  double sceneSince_ = 0;
  double waitUntil_ = 0;
  std::vector<std::string> actions_;
  ShadowPlayer shadow_;
  Aims aims_;
  // The mask's count when a band was last rubbed: a band whose stroke changed nothing is done
  // (its grey lies where the brush cannot reach). Masks live in one scene: forgotten at a change.
  std::map<std::pair<std::uint64_t, int>, float> rubbed_;
};

}  // namespace tinto
