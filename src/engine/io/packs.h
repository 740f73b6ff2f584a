// The groups the game's data files come in, and whether each is here yet. On the desktop and
// headless every file is on disk from the start; the page downloads each group when it is first
// needed (the level select's card shows it coming), and the game sees that through this service.
// A pack's files are read as any other file once its progress is 1; before that they may be
// missing.
#pragma once

#include <string>

namespace tinto {

class AssetPacks {
 public:
  virtual ~AssetPacks() = default;
  /// How much of the pack is here, from 0 to 1 (1: every file of it can be read now).
  virtual double progress(const std::string& pack) const = 0;
  /// Asks for the pack to come first, before the packs fetched ahead. Nothing when it is here.
  virtual void want(const std::string& pack) = 0;
  /// True while the pack cannot be fetched (no connection); it is tried again by itself.
  virtual bool failing(const std::string& pack) const = 0;
};

/// Every pack is here: the desktop and headless.
class LocalPacks final : public AssetPacks {
 public:
  double progress(const std::string&) const override { return 1; }
  void want(const std::string&) override {}
  bool failing(const std::string&) const override { return false; }
};

/// The pack holding level n's pictures ("level-1" ... "level-5").
inline std::string levelPack(int level) { return "level-" + std::to_string(level); }
/// The pack holding what only the shadow mode shows.
inline const char* const kShadowPack = "shadow";

}  // namespace tinto
