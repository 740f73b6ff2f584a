// The texts a child sees, in the child's language. A string table is keyed the gettext way: the key
// is the English text as it stands in the scene or template (Text::text), the value what shows in
// its place, so the scenes, the templates and the dump keep the English source text and only what
// is drawn changes. A text the table does not have shows as it stands (numbers, empty strings); a
// text that ends in a number after a space ("The bird is home! Visits: 2") shows the translation of
// what comes before the number, then the number. Tables are `assets/strings/LANGUAGE.json`, one
// JSON object of strings each. The engine provides the table in use as a service (Strings).
//
// The language is the system's (LC_ALL, then LC_MESSAGES, then LANG; in the page the browser's
// navigator.language) unless settings.json's "language" names one; see chooseLanguage.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/result.h"

namespace tinto {

class Strings {
 public:
  /// English: every text shows as it stands.
  Strings() = default;
  /// The table of `file` for `language`: a JSON object of strings (a UTF-8 byte-order mark is
  /// skipped). A missing, unreadable or malformed file, or a value that is not a string, is one
  /// error naming the file.
  static Result<Strings> load(const std::filesystem::path& file, std::string language);
  /// The table of `language` in the assets folder `assets` (strings/LANGUAGE.json). English needs
  /// no file (its table, when present, may reword a text).
  static Result<Strings> forLanguage(const std::filesystem::path& assets, const std::string& language);

  /// What `text` shows: its translation, or the text itself.
  std::string shown(std::string_view text) const;
  /// The translation of exactly `text`, or nullptr.
  const std::string* find(std::string_view text) const;
  /// The language the table is for ("en", "es", "zh-Hans").
  const std::string& language() const { return language_; }
  std::size_t size() const { return table_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string language_ = "en";
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> table_;
};

/// The languages the game has tables for: "en" (the source texts), "es", "zh-Hans".
const std::vector<std::string>& supportedLanguages();

/// The supported language a locale or language tag names, by its language subtag: "zh_CN.UTF-8",
/// "zh-Hans", "zh-TW" -> "zh-Hans" (the one Chinese table); "es_ES@euro", "es-419" -> "es";
/// "en_GB" -> "en". nullopt for anything else ("C", "POSIX", "fr_FR", "").
std::optional<std::string> languageOfLocale(std::string_view locale);

/// The system's language: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
/// decides (read by `env`, getenv by default); "en" when none is, or it names no supported
/// language ("C", "POSIX", "fr_FR").
std::string systemLanguage(const std::function<const char*(const char*)>& env = {});

/// The language to show and, when the setting is bad, what is wrong with it.
struct LanguageChoice {
  std::string language;
  std::string error;  // empty when the setting was fine (or not given)
};
/// `setting` (settings.json's "language"; "" when not set) when it names a supported language, else
/// `system`; a setting that names none is an error (naming the value) and the system's is used.
LanguageChoice chooseLanguage(std::string_view setting, const std::string& system);

}  // namespace tinto
