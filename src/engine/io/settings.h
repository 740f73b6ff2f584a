// Deployment settings: the few knobs a build or an installation may change without a new binary
// (service tokens, feature switches). The code carries the defaults; `settings.json` in the data
// folder may override any of them. A broken or mistyped override is reported and the default is
// kept, so a bad edit never stops the game; the file is read once and never written.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace tinto {

class Settings {
 public:
  /// The built-in defaults only (a JSON object).
  explicit Settings(nlohmann::json defaults);
  /// The defaults, overridden by the JSON object in `file` (absent: defaults, silently); faults go to `log`.
  Settings(const std::filesystem::path& file, nlohmann::json defaults, Log* log = nullptr);

  /// The string under `key`; "" when unknown or not a string.
  std::string getString(const std::string& key) const;
  /// The number under `key`, rounded to the nearest int and clamped to its range; 0 when unknown or not a number.
  int getInt(const std::string& key) const;
  /// The number under `key`; 0 when unknown or not a number.
  double getDouble(const std::string& key) const;
  /// The bool under `key`; false when unknown or not a bool.
  bool getBool(const std::string& key) const;
  /// The value under `key`; null when unknown.
  const nlohmann::json& get(const std::string& key) const;
  /// Every setting, defaults and overrides merged.
  const nlohmann::json& all() const { return values_; }

 private:
  nlohmann::json values_;
};

}  // namespace tinto
