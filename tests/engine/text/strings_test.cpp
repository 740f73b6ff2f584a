// The string tables of assets/strings/ and the choice of language: every text a child sees has a
// translation in every table, every character of them has a glyph, each fits its box, and the
// language comes from the system's locale unless settings.json names one.
#include "engine/text/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/text/font.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kAssets = fs::path(TINTO_SOURCE_DIR) / "assets";
const std::vector<std::string> kLanguages = {"en", "es", "zh-Hans"};

// Texts the game's code sets on a Text, besides numbers (drag_trun_circle.cpp's dial label).
const std::vector<std::string> kTextsFromCode = {"enter"};

json readJson(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in);
}

// A Text of a scene or template: its English text, its box (the rect's size) and its size.
struct SeenText {
  std::string file, object, text;
  float width = 0, height = 0, fontSize = 48;
};

// Every Text with a text in the scenes and templates, and the texts that components put on a
// Text (ContactShow's inText and outText, with the counter after inText), by reading their files.
std::vector<SeenText> textsOfTheAssets() {
  std::vector<SeenText> out;
  std::vector<fs::path> files;
  for (const char* dir : {"scenes", "prefabs"})
    for (const auto& e : fs::recursive_directory_iterator(kAssets / dir))
      if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const json doc = readJson(file);
    const std::string name = fs::relative(file, kAssets).string();
    std::map<std::string, SeenText> byObject;  // the Texts of this file by object name
    std::vector<std::pair<std::string, std::vector<std::string>>> labels;  // ContactShow: label, its texts
    std::function<void(const json&)> walk = [&](const json& o) {
      if (!o.is_object()) return;
      for (const json& c : o.value("components", json::array())) {
        if (!c.is_object()) continue;
        const std::string type = c.value("type", "");
        if (type == "Text") {
          SeenText t{name, o.value("name", ""), c.value("text", ""), 0, 0, c.value("fontSize", 48.0f)};
          if (o.contains("rect") && o["rect"].contains("size")) {
            t.width = o["rect"]["size"][0].get<float>();
            t.height = o["rect"]["size"][1].get<float>();
          }
          byObject[t.object] = t;
          if (!t.text.empty()) out.push_back(t);
        }
        if (type == "ContactShow") {
          std::string label = c.value("label", "");
          label = label.substr(label.rfind('/') + 1);
          labels.push_back({label, {c.value("inText", "") + " 3", c.value("outText", "")}});
        }
      }
      for (const json& child : o.value("children", json::array())) walk(child);
    };
    if (doc.contains("objects"))
      for (const json& o : doc["objects"]) walk(o);
    else
      walk(doc);
    for (const auto& [label, texts] : labels)
      for (const std::string& text : texts) {
        SeenText t = byObject.count(label) ? byObject[label] : SeenText{name, label, "", 0, 0, 48};
        t.text = text;
        out.push_back(t);
      }
  }
  return out;
}

// What a table has to translate: each text above (a counter's number cut off), numbers apart.
std::set<std::string> keysWanted() {
  std::set<std::string> keys(kTextsFromCode.begin(), kTextsFromCode.end());
  for (const SeenText& t : textsOfTheAssets()) {
    std::string text = t.text;
    if (const std::size_t sp = text.rfind(' '); sp != std::string::npos && text.substr(sp + 1) == "3") text.resize(sp);
    if (text.find_first_not_of("0123456789") == std::string::npos) continue;
    keys.insert(text);
  }
  return keys;
}

std::map<std::string, std::string> table(const std::string& language) {
  std::map<std::string, std::string> out;
  const json doc = readJson(kAssets / "strings" / (language + ".json"));
  for (const auto& [k, v] : doc.items()) out[k] = v.get<std::string>();
  return out;
}

std::shared_ptr<Font> gameFont() {
  auto font = Font::load(kAssets / "fonts/Comfortaa-Bold.ttf");
  auto fallback = Font::load(kAssets / "fonts/NotoSansCJKsc-Bold-subset.otf");
  if (!font || !fallback) return nullptr;
  (*font)->setFallback(*fallback);
  return *font;
}

TEST(StringTables, EveryTableTranslatesEveryTextAChildSeesAndNothingElse) {
  const std::set<std::string> wanted = keysWanted();
  ASSERT_GE(wanted.size(), 15u);
  EXPECT_TRUE(wanted.count("Shine the light on the grapes for the fox!"));
  EXPECT_TRUE(wanted.count("Let's try again!"));
  EXPECT_TRUE(wanted.count("Saved!"));
  EXPECT_TRUE(wanted.count("The bird is home! Visits:"));
  for (const std::string& language : kLanguages) {
    SCOPED_TRACE(language);
    const auto t = table(language);
    for (const std::string& key : wanted) EXPECT_TRUE(t.count(key)) << "no translation of \"" << key << "\"";
    for (const auto& [key, value] : t) {
      EXPECT_TRUE(wanted.count(key)) << "\"" << key << "\" is no text of the game's (a dead key)";
      EXPECT_FALSE(value.empty()) << "the translation of \"" << key << "\" is empty";
    }
    // Each table reads through the game's own reader.
    auto loaded = Strings::load(kAssets / "strings" / (language + ".json"), language);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->size(), t.size());
  }
  // English shows the scenes' own words.
  for (const auto& [key, value] : table("en")) EXPECT_EQ(key, value);
  EXPECT_EQ(table("zh-Hans").at("Well done!"), "真棒！");
}

TEST(StringTables, EveryCharacterOfEveryTranslationHasAGlyphInTheFontOrItsFallback) {
  const auto main = Font::load(kAssets / "fonts/Comfortaa-Bold.ttf");
  ASSERT_TRUE(main) << main.error();
  const std::shared_ptr<Font> font = gameFont();
  ASSERT_TRUE(font);
  for (const std::string& language : kLanguages)
    for (const auto& [key, value] : table(language))
      for (char32_t cp : decodeUtf8(value)) {
        EXPECT_TRUE(font->covers(cp)) << language << ": U+" << std::hex << static_cast<unsigned>(cp) << " of \"" << value
                                      << "\" has no glyph (run tools/fonts/subset_cjk.sh)";
      }
  // The Chinese comes from the fallback, the Latin letters of every language from the game's font.
  EXPECT_EQ((*main)->glyphIndex(U'棒'), 0u);
  EXPECT_TRUE(font->covers(U'棒'));
  for (char32_t cp : decodeUtf8("¡Prueba otra vez! ñáéíóú")) EXPECT_NE((*main)->glyphIndex(cp), 0u);
}

TEST(StringTables, EveryTranslationFitsItsBox) {
  const std::shared_ptr<Font> font = gameFont();
  ASSERT_TRUE(font);
  for (const std::string& language : kLanguages) {
    auto strings = Strings::forLanguage(kAssets, language);
    ASSERT_TRUE(strings) << strings.error();
    for (const SeenText& t : textsOfTheAssets()) {
      if (t.width <= 0) continue;
      const std::string shown = strings->shown(t.text);
      SCOPED_TRACE(language + ": " + t.file + " " + t.object + " \"" + shown + "\"");
      const std::vector<std::string_view> lines = font->breakLines(shown, t.fontSize, t.width);
      for (std::string_view line : lines) EXPECT_LE(font->lineWidth(line, t.fontSize), t.width + 0.5f) << line;
      const float block = font->capHeight(t.fontSize) + static_cast<float>(lines.size() - 1) * font->lineHeight(t.fontSize);
      EXPECT_LE(block, t.height) << lines.size() << " lines";
    }
  }
}

TEST(Strings, ShowsTheTranslationOrTheTextAsItStands) {
  const fs::path dir = fs::temp_directory_path() / "tinto_strings_test";
  fs::create_directories(dir / "strings");
  std::ofstream(dir / "strings" / "es.json") << "\xEF\xBB\xBF{\"Well done!\": \"¡Muy bien!\", \"Visits:\": \"Visitas:\"}";
  auto s = Strings::forLanguage(dir, "es");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->language(), "es");
  EXPECT_EQ(s->shown("Well done!"), "¡Muy bien!");
  EXPECT_EQ(s->shown("Not in it"), "Not in it");
  EXPECT_EQ(s->shown(""), "");
  EXPECT_EQ(s->shown("42"), "42");
  // A counter after the words: the words translated, the number kept.
  EXPECT_EQ(s->shown("Visits: 12"), "Visitas: 12");
  EXPECT_EQ(s->shown("Visits:12"), "Visits:12");
  // English needs no table; any other language does.
  auto en = Strings::forLanguage(dir, "en");
  ASSERT_TRUE(en) << en.error();
  EXPECT_EQ(en->shown("Well done!"), "Well done!");
  fs::remove_all(dir);
}

TEST(Strings, AMissingOrMalformedTableIsOneErrorNamingTheFile) {
  const fs::path dir = fs::temp_directory_path() / "tinto_strings_bad";
  fs::create_directories(dir / "strings");
  std::ofstream(dir / "strings" / "es.json") << "{\"Well done!\": ";
  std::ofstream(dir / "strings" / "en.json") << "[\"Well done!\"]";
  std::ofstream(dir / "strings" / "zh-Hans.json") << "{\"Well done!\": 3}";
  for (const std::string& language : kLanguages) {
    auto s = Strings::forLanguage(dir, language);
    ASSERT_FALSE(s) << language;
    EXPECT_NE(s.error().find((dir / "strings" / (language + ".json")).string()), std::string::npos) << s.error();
  }
  fs::remove_all(dir / "strings");
  auto missing = Strings::forLanguage(dir, "es");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("es.json"), std::string::npos) << missing.error();
  EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
  fs::remove_all(dir);
}

TEST(Language, TheLocaleNamesTheLanguageByItsFirstSubtag) {
  const std::map<std::string, std::optional<std::string>> cases = {
      {"zh_CN.UTF-8", "zh-Hans"}, {"zh_CN", "zh-Hans"},   {"zh", "zh-Hans"},      {"zh-Hans", "zh-Hans"},
      {"zh-Hans-CN", "zh-Hans"},  {"zh_TW.UTF-8", "zh-Hans"}, {"es_ES", "es"},     {"es_ES.UTF-8@euro", "es"},
      {"es-419", "es"},           {"ES", "es"},           {"en_GB.UTF-8", "en"},  {"en-US", "en"},
      {"C", std::nullopt},        {"C.UTF-8", std::nullopt}, {"POSIX", std::nullopt}, {"fr_FR.UTF-8", std::nullopt},
      {"", std::nullopt},         {"zhx", std::nullopt},  {"e", std::nullopt},
  };
  for (const auto& [locale, want] : cases) EXPECT_EQ(languageOfLocale(locale), want) << locale;
}

TEST(Language, TheSystemsIsTheFirstOfLcAllLcMessagesAndLangThatIsSet) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, "en"},
      {{{"LANG", "zh_CN.UTF-8"}}, "zh-Hans"},
      {{{"LANG", "es_ES"}}, "es"},
      {{{"LANG", "C"}}, "en"},
      {{{"LANG", "POSIX"}}, "en"},
      {{{"LANG", "de_DE.UTF-8"}}, "en"},
      {{{"LC_MESSAGES", "es_MX.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, "es"},
      {{{"LC_ALL", "zh_CN.UTF-8"}, {"LC_MESSAGES", "es_ES"}, {"LANG", "en_US"}}, "zh-Hans"},
      {{{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, "en"},  // LC_ALL=C means C, whatever LANG says
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "es_ES"}}, "es"},  // set but empty: passed over
  };
  for (const Case& c : cases) {
    const auto env = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    std::string shown;
    for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
    EXPECT_EQ(systemLanguage(env), c.want) << shown;
  }
}

TEST(Language, TheSettingOverridesTheSystemAndABadOneIsAnErrorNamingIt) {
  EXPECT_EQ(chooseLanguage("", "es").language, "es");
  EXPECT_EQ(chooseLanguage("", "es").error, "");
  for (const std::string& language : kLanguages) {
    const LanguageChoice c = chooseLanguage(language, "es");
    EXPECT_EQ(c.language, language);
    EXPECT_EQ(c.error, "");
  }
  EXPECT_EQ(chooseLanguage("zh-CN", "en").language, "zh-Hans");
  for (const std::string bad : {"klingon", "fr", "C", "zh Hans", "\x1b[31m"}) {
    const LanguageChoice c = chooseLanguage(bad, "es");
    EXPECT_EQ(c.language, "es") << bad;
    EXPECT_NE(c.error.find("\"language\""), std::string::npos) << c.error;
    EXPECT_NE(c.error.find("en, es, zh-Hans"), std::string::npos) << c.error;
    EXPECT_EQ(c.error.find('\x1b'), std::string::npos) << "escaped";
  }
  EXPECT_NE(chooseLanguage("klingon", "en").error.find("\"klingon\""), std::string::npos);
}

}  // namespace
}  // namespace tinto
