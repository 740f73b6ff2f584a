// The progress record: six integer keys in the preferences store that carry a player's progress
// between scenes and runs. This is the one place that names them, their defaults and the rules
// that change them; there is no copy of the record anywhere: every access goes to the store.
#pragma once

#include "platform/prefs.h"

namespace tinto::record {

inline constexpr const char* kTotalLevel = "TotalLevel";          // levels offered; default 5, never written
inline constexpr const char* kIsFirst = "IsFirst";                // 1 once the level select has started
inline constexpr const char* kUserLevel = "UserLevel";            // highest unlocked level
inline constexpr const char* kLevelCount = "LevelCount";          // the level chosen to be played
inline constexpr const char* kFinishAllLevel = "FinishAllLevel";  // 1 once next was pressed after the last level
inline constexpr const char* kShunxu = "shunxu";                  // the colouring step under way, from 1

/// The last level; the bound of the unlock and advance rules (not TotalLevel).
inline constexpr int kLastLevel = 5;

inline int totalLevel(const Prefs& p) { return p.getInt(kTotalLevel, 5); }
inline int isFirst(const Prefs& p) { return p.getInt(kIsFirst, 0); }
inline int userLevel(const Prefs& p) { return p.getInt(kUserLevel, 0); }
inline int levelCount(const Prefs& p) { return p.getInt(kLevelCount, 0); }
inline int finishAllLevel(const Prefs& p) { return p.getInt(kFinishAllLevel, 0); }
inline int shunxu(const Prefs& p) { return p.getInt(kShunxu, 1); }

/// The first start of the level select: marks the record as started and unlocks level 1.
void firstRun(Prefs& p);
/// After finishing `level`: unlocks the next one (never lowering, never past 5); returns UserLevel.
int unlockAfter(Prefs& p, int level);
/// The next button's step: stores the next level and returns 2 (play it), or after the last level
/// sets FinishAllLevel and returns 1 (back to the level select).
int advance(Prefs& p);

}  // namespace tinto::record
