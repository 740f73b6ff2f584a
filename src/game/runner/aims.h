// The points a scripted player aims at, each held against the screen: a player that finds its
// targets through the scene stays on the screen whatever its size, and a test can ask it.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace tinto {

class Engine;

class Aims {
 public:
  /// Counts `p` (screen pixels) and returns it; a point off the screen is kept with its time.
  glm::vec2 at(const Engine& engine, glm::vec2 p);
  int total() const { return total_; }
  /// "T s (x, y)" for each point that was off the screen (the first 100 of them).
  const std::vector<std::string>& offScreen() const { return offScreen_; }

 private:
  int total_ = 0;
  std::vector<std::string> offScreen_;
};

}  // namespace tinto
