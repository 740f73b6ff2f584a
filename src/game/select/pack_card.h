// A level card (or the gallery's button) whose pictures are not here yet (the page downloads each level's pack when needed).
// Without a word a child could not read, the card shows it: its picture greyed, its own colours
// coming back round it clockwise as the pack comes in, breathing gently; a card the child pressed
// breathes larger, and a pack that cannot be fetched now shows a slowly turning "again" arrow over
// a dimmer picture. Once the pack is here the card is as any other and this component goes; a
// press on it meanwhile asks for the pack first (AssetPacks::want). Locked cards never get one.
#pragma once

#include <string>

#include "engine/core/fields.h"
#include "engine/runtime/script.h"

namespace tinto {

class AssetPacks;

class PackCard : public Script {
  TINTO_COMPONENT(PackCard)
 public:
  std::int32_t level = 0;
  std::string pack;
  // Run-time state, for the dump.
  float progress = 0;   // as last read from the packs
  float shown = 0;      // the part of the picture in colour: eases towards progress
  bool failing = false;
  bool asked = false;   // pressed: the pack was asked for

  /// Puts one on a level card whose pack is not here (and nothing on one whose pack is), set up
  /// at once so that the card's first picture shows it; the card's picture is its RawImage's.
  static PackCard* putOn(GameObject& card, int level, const AssetPacks& packs);
  /// The same for a card that waits for `pack` and opens no level (level stays 0).
  static PackCard* putOn(GameObject& card, const std::string& pack, const AssetPacks& packs);

  void describe(FieldVisitor& v) override;
  void describeState(FieldVisitor& v) override;
  void onUpdate() override;

  /// The card was pressed (and its pack asked for): shows that it is on its way.
  void ask();
  /// True when the pack is here: nothing to wait for.
  static bool here(const AssetPacks& packs, const std::string& pack);

 private:
  void build();
  void show(const AssetPacks& packs);
  ObjectRef colour_;   // the picture in colour, filled round by `shown`
  ObjectRef waiting_;  // the "again" arrow while the pack cannot be fetched
  float since_ = 0;    // seconds since the card started, for the breathing
};

}  // namespace tinto
