// The progress record: six integer keys in the preferences store that carry a player's progress
// between scenes and runs. This is the one place that names them, their defaults and the rules
// that change them; there is no copy of the record anywhere: every access goes to the store.
//
// The record is the child's progress, so it is read generously: a whole number written as a float
// (4.0) or as decimal text ("4", " 4.0 ") is that number. Anything else under these keys (4.5,
// "four", a number past the 32-bit range) is damage: `check` keeps the store's file aside, naming
// the key, before anything is rewritten, and the key then reads as its default. Level 1 is never
// locked: UserLevel reads as at least 1.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/io/prefs.h"

namespace tinto::record {

inline constexpr const char* kTotalLevel = "TotalLevel";          // levels offered; default 5, never written
inline constexpr const char* kIsFirst = "IsFirst";                // 1 once the level select has started
inline constexpr const char* kUserLevel = "UserLevel";            // highest unlocked level
inline constexpr const char* kLevelCount = "LevelCount";          // the level chosen to be played
inline constexpr const char* kFinishAllLevel = "FinishAllLevel";  // 1 once next was pressed after the last level
inline constexpr const char* kShunxu = "shunxu";                  // the colouring step under way, from 1

/// The last level; the bound of the unlock and advance rules (not TotalLevel).
inline constexpr int kLastLevel = 5;

/// The whole number a stored value holds (as an int, a float or decimal text), or nullopt.
std::optional<int> wholeNumber(const Prefs::Value& v);
/// The whole number stored under `key`, or nullopt when the key is absent or holds something else.
std::optional<int> readInt(const Prefs& p, const char* key);
inline int readInt(const Prefs& p, const char* key, int def) { return readInt(p, key).value_or(def); }

inline int totalLevel(const Prefs& p) { return readInt(p, kTotalLevel, 5); }
inline int isFirst(const Prefs& p) { return readInt(p, kIsFirst, 0); }
inline int userLevel(const Prefs& p) { return std::max(1, readInt(p, kUserLevel, 0)); }
inline int levelCount(const Prefs& p) { return readInt(p, kLevelCount, 0); }
inline int finishAllLevel(const Prefs& p) { return readInt(p, kFinishAllLevel, 0); }
inline int shunxu(const Prefs& p) { return readInt(p, kShunxu, 1); }

/// Gives the record's keys their rules for merging with what other games on the same store saved
/// (see progress.cpp): whatever order games save in, the store keeps the furthest progress any of
/// them reached, and each game keeps its own place in play.
void mergeAsProgress(Prefs& p);

/// Looks at every key of the record before the game reads or writes it; keys that hold what is
/// not a whole number are reported as damage (see the top). Returns the keys found damaged.
std::vector<std::string> check(Prefs& p);

/// The first start of the level select: marks the record as started and unlocks level 1.
void firstRun(Prefs& p);
/// After finishing `level`: unlocks the next one (never lowering, never past 5); returns UserLevel.
int unlockAfter(Prefs& p, int level);
/// The next button's step: stores the next level and returns 2 (play it), or after the last level
/// sets FinishAllLevel and returns 1 (back to the level select).
int advance(Prefs& p);

}  // namespace tinto::record
