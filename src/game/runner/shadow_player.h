// The scripted player of the shadow mode: plays its levels the way a child would, through pointer
// input only. It looks at the current level (GameControll::Instance's level) and plays it by what
// the level holds: it drags the lamp's handle until the beam reaches the shape that wins, turns the
// dial until the needle points the right way, moves the basket under the falling fruit, taps the
// tree for balls, carries the bird into its house and out again; on the win menu it presses next,
// on the fail menu it presses the retry button. While play is stopped it keeps its hands off.
//
// `loseOnce` names a level index that it first plays wrong on purpose (the lamp's beam to the
// shape that loses), to show the retry; -1: none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/runner/aims.h"

namespace tinto {

class Engine;
class GameObject;
class LevelControl;

class ShadowPlayer {
 public:
  explicit ShadowPlayer(int loseOnce = -1) : loseOnce_(loseOnce) {}
  /// Queues this frame's pointer input; call before every Engine::frame.
  void beforeFrame(Engine& engine);
  /// Levels whose win menu's next button it pressed.
  int won() const { return won_; }
  /// A moment of this frame worth a picture ("level-2": a level in play; "level-2-won": its win
  /// panel), each once; empty for most frames.
  const std::string& moment() const { return moment_; }
  const std::vector<std::string>& actions() const { return actions_; }
  /// Every point it pressed or moved to.
  const Aims& aims() const { return aims_; }

 private:
  void press(Engine& engine, glm::vec2 at);
  void moveTo(Engine& engine, glm::vec2 at);
  void release(Engine& engine);
  void tap(Engine& engine, glm::vec2 at, const std::string& what);
  bool menus(Engine& engine);
  void playLight(Engine& engine, LevelControl& level);
  void playDial(Engine& engine, LevelControl& level);
  void playCatch(Engine& engine, LevelControl& level);
  void playBears(Engine& engine, LevelControl& level);
  void playBird(Engine& engine, LevelControl& level);
  void note(Engine& engine, const std::string& what);

  int loseOnce_;
  Aims aims_;
  bool lostOnce_ = false;
  bool losing_ = false;  // this drag goes to the shape that loses
  int won_ = 0;
  std::string moment_;
  int pictured_ = -1;  // the last level index pictured in play
  bool held_ = false;
  glm::vec2 at_{0};
  double waitUntil_ = 0;
  double menuSince_ = -1;
  bool menuPictured_ = false;
  std::uint64_t level_ = 0;  // the level being played (its owner key), to start each one afresh
  double levelSince_ = 0;
  int phase_ = 0;            // a level's own progress (the bird's trips)
  std::vector<std::string> actions_;
};

}  // namespace tinto
