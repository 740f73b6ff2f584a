#include "game/select/progress.h"


#include "engine/core/decimal.h"
#include "engine/io/prefs.h"

namespace tinto::record {

namespace {

constexpr const char* kKeys[] = {kTotalLevel, kIsFirst, kUserLevel, kLevelCount, kFinishAllLevel, kShunxu};

}  // namespace

std::optional<int> wholeNumber(const Prefs::Value& v) {
  if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
  if (const auto* f = std::get_if<float>(&v)) return tinto::wholeNumber(static_cast<double>(*f));
  return tinto::wholeNumber(std::get<std::string>(v));
}

std::optional<int> readInt(const Prefs& p, const char* key) {
  const Prefs::Value* v = p.find(key);
  return v != nullptr ? wholeNumber(*v) : std::nullopt;
}

// How far each key has got, when two games on one store meet:
//   - UserLevel (levels unlocked), FinishAllLevel (0, then 1 once all are done) and IsFirst (0,
//     then 1 once started) only ever grow in play: the larger is further, and a game's save never
//     lowers what another reached. TotalLevel, the levels offered, is never written by the game;
//     more levels offered is further too.
//   - LevelCount (the level chosen) and shunxu (the step under way in it, from 1) are not how far
//     the child has got but where this game is: choosing level 1 again, or starting a level at step
//     1, is how a page is coloured once more, so no value is further than another, and another
//     game's place is not this one's. The store keeps the place of the game that moved last (a
//     start with no place of its own takes it), and a game that has chosen its own keeps reading
//     it: a window colouring level 2 goes on to level 3 and through its steps in order, whatever
//     level another window picks meanwhile.
// Clearing all progress (the level select's clear-all) is the one way back; it is the whole store's.
void mergeAsProgress(Prefs& p) {
  for (const char* key : {kUserLevel, kFinishAllLevel, kIsFirst, kTotalLevel}) p.mergeAs(key, Prefs::Merge::Furthest, wholeNumber);
  for (const char* key : {kLevelCount, kShunxu}) p.mergeAs(key, Prefs::Merge::Own);
}

std::vector<std::string> check(Prefs& p) {
  std::vector<std::string> damaged;
  std::string why;
  for (const char* key : kKeys) {
    if (!p.hasKey(key) || readInt(p, key)) continue;
    const Prefs::Value& v = *p.find(key);
    std::string shown;
    if (const auto* f = std::get_if<float>(&v)) {
      shown = shortestText(shortestDecimal(*f));
    } else {
      shown = "\"" + std::get<std::string>(v).substr(0, 40) + "\"";
    }
    why += std::string(why.empty() ? "" : ", ") + "\"" + key + "\" holds " + shown;
    damaged.emplace_back(key);
  }
  if (!damaged.empty())
    p.keepAsideDamaged("the progress record is damaged (" + why + ", not a whole number)", damaged);
  return damaged;
}

void firstRun(Prefs& p) {
  if (isFirst(p) != 0) return;
  p.setInt(kIsFirst, 1);
  p.setInt(kUserLevel, 1);
}

int unlockAfter(Prefs& p, int level) {
  int next = level + 1;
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
