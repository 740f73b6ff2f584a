/*
 * Both levels pass through write(), which stamps and stores a message before the sink and standard
 * error get it; queries scan the stored entries.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>

namespace tinto {

bool Log::contains(const std::string& message) const { return count(message) > 0; }

int Log::count(const std::string& message) const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& e) { return e.message == message; }));
}

std::string Log::format(const Entry& e) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.3f", e.time);
  return std::string(stamp) + (e.level == Level::Debug ? " DEBUG " : " ERROR ") + e.message;
}

void Log::write(Level level, std::string message) {
  // With kept_ at 0 the newest entry still stays; the empty check guards the first erase.
  if (entries_.size() >= kept_ && !entries_.empty()) entries_.erase(entries_.begin());
  entries_.push_back({time_, level, std::move(message)});
  const Entry& e = entries_.back();
  // e refers into entries_, so a sink must not write to or clear this log.
  if (sink_) sink_(e);
  if (level == Level::Error && echoErrors_) std::fprintf(stderr, "error: %s\n", e.message.c_str());
}

}  // namespace tinto
