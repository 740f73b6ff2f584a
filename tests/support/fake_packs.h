// Asset packs a test moves along by hand: every pack is here unless the test says how far it came
// or that it is failing; what the game asked for is kept in order.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/io/packs.h"

namespace tinto::testing {

class FakePacks final : public AssetPacks {
 public:
  std::map<std::string, double> progressOf;  // a pack not named is here
  std::set<std::string> failingOnes;
  std::vector<std::string> wanted;

  double progress(const std::string& pack) const override {
    auto it = progressOf.find(pack);
    return it == progressOf.end() ? 1 : it->second;
  }
  void want(const std::string& pack) override { wanted.push_back(pack); }
  bool failing(const std::string& pack) const override { return failingOnes.count(pack) > 0; }
};

}  // namespace tinto::testing
