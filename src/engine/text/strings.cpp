/*
 * Looks up translations of the game's texts in a JSON table and decides which language to use. A
 * caller turns the player's setting and the locale from the environment into a language tag, and
 * that tag names the table file to load. Lookups are keyed by the source text itself, so a text
 * without an entry is shown unchanged.
 */
#include "engine/text/strings.h"

#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/printable.h"
#include "engine/io/file_read.h"

namespace tinto {

Result<Strings> Strings::load(const std::filesystem::path& file, std::string language) {
  const std::string name = "string table " + file.string();
  auto read = readRegularFile(file, readLimit::kStore);
  if (!read) return Error{"string table " + read.error()};
  const std::string text = std::move(*read);
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // Parse errors are caught before their base class, so the byte position can be reported.
    return Error{name + " is damaged (parse error at byte " + std::to_string(e.byte) + ")"};
  } catch (const nlohmann::json::exception&) {
    return Error{name + " is damaged"};
  }
  if (!doc.is_object()) return Error{name + " is not a JSON object of texts"};
  Strings out;
  out.language_ = std::move(language);
  for (auto& [key, value] : doc.items()) {
    if (!value.is_string()) return Error{name + ": the translation of \"" + key + "\" is not a string"};
    out.table_.emplace(key, value.get<std::string>());
  }
  return out;
}

Result<Strings> Strings::forLanguage(const std::filesystem::path& assets, const std::string& language) {
  const std::filesystem::path file = assets / "strings" / (language + ".json");
  std::error_code ec;
  // Only English may lack a file: its empty table makes `shown` return each text as it is. Any
  // other language goes on to `load`, which reports the missing file.
  if (language == "en" && !std::filesystem::exists(file, ec)) return Strings();
  return load(file, language);
}

// The pointer leads into the table, so it must not outlive this object.
const std::string* Strings::find(std::string_view text) const {
  if (table_.empty()) return nullptr;
  const auto it = table_.find(text);
  return it == table_.end() ? nullptr : &it->second;
}

std::string Strings::shown(std::string_view text) const {
  if (table_.empty() || text.empty()) return std::string(text);
  // An exact entry wins over the counter rule below.
  if (const std::string* t = find(text)) return *t;
  // A counter after a space: the words before it are translated, the number kept.
  std::size_t digits = text.size();
  while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
  // "Level 12" leaves `digits` at 6, looks up "Level" and appends " 12". At least 2 is needed so
  // that a word stands before the space.
  if (digits < text.size() && digits >= 2 && text[digits - 1] == ' ')
    if (const std::string* t = find(text.substr(0, digits - 1))) return *t + std::string(text.substr(digits - 1));
  return std::string(text);
}

// A new language also needs a case in `languageOfLocale`.
const std::vector<std::string>& supportedLanguages() {
  static const std::vector<std::string> kLanguages = {"en", "es", "zh-Hans"};
  return kLanguages;
}

std::optional<std::string> languageOfLocale(std::string_view locale) {
  // "es_MX.UTF-8" is cut to "es"; without a separator the whole string is kept.
  const std::size_t end = locale.find_first_of("_-.@");
  std::string primary(locale.substr(0, end));
  for (char& c : primary)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (primary == "zh") return "zh-Hans";
  if (primary == "es") return "es";
  if (primary == "en") return "en";
  return std::nullopt;
}

std::string systemLanguage(const std::function<const char*(const char*)>& env) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = env ? env(name) : std::getenv(name);
    // The first variable that is set decides, even if unsupported: LC_ALL=fr_FR gives "en"
    // whatever LANG says.
    if (value != nullptr && *value != '\0') return languageOfLocale(value).value_or("en");
  }
  return "en";
}

// A setting containing blanks must match exactly, since cutting "es-MX or en" at the hyphen would
// pass it as Spanish.
LanguageChoice chooseLanguage(std::string_view setting, const std::string& system) {
  if (setting.empty()) return {system, ""};
  for (const std::string& l : supportedLanguages())
    if (setting == l) return {l, ""};
  // A tag of one of them in another spelling ("zh-CN", "ES") is taken too.
  if (setting.find_first_of(" \t\n") == std::string_view::npos)
    if (auto l = languageOfLocale(setting)) return {*l, ""};
  std::string known;
  for (const std::string& l : supportedLanguages()) known += (known.empty() ? "" : ", ") + l;
  return {system, "\"language\" is \"" + printable(setting) + "\", which is none of the game's languages (" + known +
                      "); using the system's language (" + system + ")"};
}

}  // namespace tinto
