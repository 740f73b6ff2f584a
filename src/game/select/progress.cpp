#include "game/select/progress.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/decimal.h"
#include "engine/io/prefs.h"

namespace tinto::record {

namespace {

constexpr const char* kKeys[] = {kTotalLevel, kIsFirst, kUserLevel, kLevelCount, kFinishAllLevel, kShunxu};

}  // namespace

std::optional<int> readInt(const Prefs& p, const char* key) {
  const Prefs::Value* v = p.find(key);
  if (v == nullptr) return std::nullopt;
  if (const auto* i = std::get_if<std::int32_t>(v)) return *i;
  if (const auto* f = std::get_if<float>(v)) return wholeNumber(static_cast<double>(*f));
  return wholeNumber(std::get<std::string>(*v));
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
