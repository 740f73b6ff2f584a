/*
 * Applies the rules for starting, unlocking and advancing the progress record directly to the
 * store.
 */
#include "select/progress.h"

namespace tinto::record {

void firstRun(Prefs& p) {
  if (isFirst(p) != 0) return;
  p.setInt(kIsFirst, 1);
  p.setInt(kUserLevel, 1);
}

int unlockAfter(Prefs& p, int level) {
  int next = level + 1;
  // Replaying level 2 with UserLevel 4 gives 3, raised back to 4.
  if (next <= userLevel(p)) next = userLevel(p);
  if (next > totalLevel(p)) next = kLastLevel;
  p.setInt(kUserLevel, next);
  return next;
}

int advance(Prefs& p) {
  const int next = levelCount(p) + 1;
  if (next >= kLastLevel + 1) {
    p.setInt(kFinishAllLevel, 1);
    return 1;
  }
  p.setInt(kLevelCount, next);
  return 2;
}

}  // namespace tinto::record
