// The game in another language, played headless: settings.json's "language" (or the system's
// locale) turns what the Texts show into the string table's translation, while the dump keeps
// their English source text; a bad setting or a missing table is an error and the game shows English.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/texture.h"
#include "engine/io/image_io.h"
#include "support/harness.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::readText;

// The runs see no locale of the machine's unless a test gives one.
constexpr const char* kNoLocale = "env -u LC_ALL -u LC_MESSAGES -u LANG";

// Each run gets a folder under the test's temporary one, so settings, progress and logs never pass
// from run to run. Languages are then compared by screenshot, since the dump shows the source text
// in either language.
class Language : public testing::TempFolderTest {
 protected:
  // A run in a data folder of its own whose settings.json is `settings` ("" for none).
  Outcome play(const std::string& name, const std::string& settings, const std::string& args,
               const std::string& env = kNoLocale) {
    const fs::path data = dir / name;
    fs::create_directories(data);
    // With no settings text the file is not written at all, which leaves the choice to the locale
    // variables in env.
    if (!settings.empty()) std::ofstream(data / "settings.json") << settings;
    return testing::runTinto(data, "run --headless --data-dir " + data.string() + " " + args, env);
  }
  // Gives the first object with that path, or a JSON null when there is none, so callers check
  // is_null before they read its fields.
  static nlohmann::json object(const fs::path& dump, const std::string& path) {
    std::ifstream in(dump);
    const nlohmann::json d = nlohmann::json::parse(in);
    for (const auto& o : d["objects"])
      if (o["path"] == path) return o;
    return nullptr;
  }
  // A picture that fails to load is recorded as a test failure here and comes back as null.
  static std::shared_ptr<Texture> shot(const fs::path& file) {
    auto png = loadPng(file);
    EXPECT_TRUE(png) << png.error();
    return png ? *png : nullptr;
  }
};

// The loops below stop before x1 and y1, so {0, 0, width, height} covers a whole picture and an
// empty rect counts nothing.
struct Rect {
  int x0, y0, x1, y1;
};
Rect rectOf(const nlohmann::json& o) {
  const auto& r = o["screenRect"];
  return {r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>()};
}
// Pixels of the rect that differ between two screenshots, and those of `a` as dark as text.
int differing(const Texture& a, const Texture& b, Rect r) {
  // Both pictures are read at the same coordinates, so the runs being compared must be drawn at
  // the same size.
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) n += !(a.getPixel(x, y) == b.getPixel(x, y));
  return n;
}
int inked(const Texture& t, Rect r, int darkerThan) {
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const Color32 c = t.getPixel(x, y);
      // The three channels are summed and compared strictly: at a limit of 300, (120, 90, 60)
      // makes 270 and counts, while (100, 100, 100) makes 300 and does not.
      n += c.r + c.g + c.b < darkerThan;
    }
  return n;
}

TEST_F(Language, TheShadowModesHintShowsInChineseAndTheDumpKeepsTheEnglish) {
  // The string ends at "1:" so that each run can append its own picture path, and anything else
  // must follow that path.
  const std::string args = "--scene 8 --seconds 1 --screenshot 1:" ;
  Outcome en = play("en", "", args + (dir / "en.png").string() + " --dump 1:" + (dir / "en.json").string());
  ASSERT_EQ(en.status, 0) << en.err;
  Outcome zh = play("zh", R"({"language": "zh-Hans"})", args + (dir / "zh.png").string() + " --dump 1:" + (dir / "zh.json").string());
  ASSERT_EQ(zh.status, 0) << zh.err;
  // A missing or damaged table is reported on stderr, so an empty one shows the Chinese table was
  // read without complaint.
  EXPECT_EQ(zh.err, "");
  const nlohmann::json hint = object(dir / "zh.json", "Level/Canvas/Hint");
  ASSERT_FALSE(hint.is_null());
  EXPECT_EQ(hint["fields"][0]["text"], "Shine the light on the grapes for the fox!") << "the dump keeps the source text";
  // The whole object is compared, its screenRect included, so the one rect taken below fits both
  // pictures.
  EXPECT_EQ(object(dir / "en.json", "Level/Canvas/Hint"), hint) << "the dumps are the same";
  const auto a = shot(dir / "zh.png"), b = shot(dir / "en.png");
  ASSERT_TRUE(a && b);
  const Rect r = rectOf(hint);
  // The Chinese has ink in the hint's box (the text is dark brown on the lit page), and it is not the English.
  EXPECT_GT(inked(*a, r, 300), 2000);
  EXPECT_GT(differing(*a, *b, r), 2000);
  // Outside the hint the page is the same.
  EXPECT_EQ(differing(*a, *b, {0, 0, a->width(), r.y0 - 20}), 0);
}

TEST_F(Language, TheSystemsLocalePicksTheLanguageAndTheSettingOverridesIt) {
  // Every run here uses the same size and moment, so two runs in the same language must match
  // pixel for pixel.
  const std::string args = "--scene 8 --seconds 0.5 --size 960x540 --screenshot 0.5:";
  ASSERT_EQ(play("en", "", args + (dir / "en.png").string()).status, 0);
  ASSERT_EQ(play("zh", R"({"language": "zh-Hans"})", args + (dir / "zh.png").string()).status, 0);
  ASSERT_EQ(play("es", R"({"language": "es"})", args + (dir / "es.png").string()).status, 0);
  // env takes the -u options first and the assignments after them, so the child sees just the
  // locale given here.
  Outcome lang = play("lang", "", args + (dir / "lang.png").string(), std::string(kNoLocale) + " LANG=zh_CN.UTF-8");
  ASSERT_EQ(lang.status, 0) << lang.err;
  // The two variables disagree on purpose: Spanish in LC_ALL and Chinese in LANG, so the picture
  // tells which one was followed.
  Outcome all = play("all", "", args + (dir / "all.png").string(), std::string(kNoLocale) + " LANG=zh_CN.UTF-8 LC_ALL=es_ES.UTF-8");
  ASSERT_EQ(all.status, 0) << all.err;
  Outcome posix = play("posix", "", args + (dir / "posix.png").string(), std::string(kNoLocale) + " LANG=C");
  ASSERT_EQ(posix.status, 0) << posix.err;
  // An explicit "en" is set against a Chinese locale; without the setting this run would match
  // lang.png.
  Outcome over = play("over", R"({"language": "en"})", args + (dir / "over.png").string(), std::string(kNoLocale) + " LANG=zh_CN.UTF-8");
  ASSERT_EQ(over.status, 0) << over.err;
  const auto en = shot(dir / "en.png"), zh = shot(dir / "zh.png"), es = shot(dir / "es.png");
  ASSERT_TRUE(en && zh && es);
  const Rect all_{0, 0, en->width(), en->height()};
  // The three references must differ from one another first, or the zero differences below would
  // not tell one language from another.
  EXPECT_GT(differing(*en, *zh, all_), 1000);
  EXPECT_GT(differing(*en, *es, all_), 1000);
  EXPECT_GT(differing(*es, *zh, all_), 1000);
  EXPECT_EQ(differing(*shot(dir / "lang.png"), *zh, all_), 0) << "LANG=zh_CN.UTF-8 is Chinese";
  EXPECT_EQ(differing(*shot(dir / "all.png"), *es, all_), 0) << "LC_ALL comes before LANG";
  EXPECT_EQ(differing(*shot(dir / "posix.png"), *en, all_), 0) << "LANG=C is English";
  EXPECT_EQ(differing(*shot(dir / "over.png"), *en, all_), 0) << "the setting comes before the system";
}

TEST_F(Language, ABadSettingOrAMissingTableIsAnErrorAndTheGameShowsEnglish) {
  const std::string args = "--scene 8 --seconds 0.5 --size 960x540 --screenshot 0.5:";
  // This run has neither a setting nor a locale, and its picture is the English reference for the
  // four faulty runs.
  ASSERT_EQ(play("en", "", args + (dir / "en.png").string()).status, 0);
  // The value is a string but names no known language; the later run with 7 has the wrong JSON
  // type and gets a different message.
  Outcome bad = play("bad", R"({"language": "klingon"})", args + (dir / "bad.png").string());
  EXPECT_EQ(bad.status, 0) << "a bad setting never stops the game";
  EXPECT_NE(bad.err.find("\"language\" is \"klingon\""), std::string::npos) << bad.err;
  const std::string log = readText(dir / "bad" / "log.txt");
  // The error goes to the log in the run's data folder as well as to stderr, with the path of the
  // settings file.
  EXPECT_NE(log.find("ERROR settings file " + (dir / "bad" / "settings.json").string()), std::string::npos) << log;
  Outcome wrong = play("wrong", R"({"language": 7})", args + (dir / "wrong.png").string());
  EXPECT_EQ(wrong.status, 0);
  EXPECT_NE(wrong.err.find("\"language\" should be a string"), std::string::npos) << wrong.err;

  // The assets with no Chinese table (every other entry a link to the real one).
  const fs::path assets = dir / "assets";
  fs::create_directories(assets / "strings");
  for (const auto& e : fs::directory_iterator(testing::sourceDir() / "assets"))
    if (e.path().filename() != "strings") fs::create_symlink(e.path(), assets / e.path().filename());
  // This is a copy and not a link because the test overwrites it further down, and writing through
  // a link would change the source tree's own table.
  fs::copy_file(testing::sourceDir() / "assets/strings/es.json", assets / "strings/es.json");
  // The --assets option comes before args because args ends in the unfinished --screenshot value.
  Outcome missing = play("missing", R"({"language": "zh-Hans"})",
                         "--assets " + assets.string() + " " + args + (dir / "missing.png").string());
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.err.find((assets / "strings/zh-Hans.json").string()), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("the texts show in English"), std::string::npos) << missing.err;
  // Opening the stream empties the copied table, and the new text breaks off where a value should
  // be, so it is not valid JSON. The temporary stream is closed at the end of the statement,
  // before the run starts.
  std::ofstream(assets / "strings/es.json") << "{\"Well done!\": ";
  Outcome damaged = play("damaged", R"({"language": "es"})", "--assets " + assets.string() + " " + args + (dir / "damaged.png").string());
  EXPECT_EQ(damaged.status, 0);
  EXPECT_NE(damaged.err.find((assets / "strings/es.json").string() + " is damaged"), std::string::npos) << damaged.err;

  const auto en = shot(dir / "en.png");
  ASSERT_TRUE(en);
  const Rect all{0, 0, en->width(), en->height()};
  // No pixel may differ from the reference, so a text left blank or half translated would fail as
  // well.
  for (const char* name : {"bad.png", "wrong.png", "missing.png", "damaged.png"})
    EXPECT_EQ(differing(*shot(dir / name), *en, all), 0) << name << " shows English";
}

// The colouring game's finish panel: "Saved!" under the camera button shows in Chinese.
TEST_F(Language, TheColouringFinishSaysSavedInChinese) {
  // Autoplay has to bring the colouring to its finish panel before 24.8 s, when the button is
  // tapped. The picture and dump at 24.95 s come 0.15 s later, while the note is up.
  std::ofstream(dir / "camera.txt") << "24.8 tap Canvas/FinishPanel/CameraBtn\n";
  const std::string args = "--scene 0 --autoplay --input " + (dir / "camera.txt").string() + " --seconds 25 --screenshot 24.95:";
  Outcome en = play("en", "", args + (dir / "en.png").string());
  ASSERT_EQ(en.status, 0) << en.err;
  Outcome zh = play("zh", R"({"language": "zh-Hans"})", args + (dir / "zh.png").string() + " --dump 24.95:" + (dir / "zh.json").string());
  ASSERT_EQ(zh.status, 0) << zh.err;
  const nlohmann::json word = object(dir / "zh.json", "Canvas/FinishPanel/CameraBtn/Saved/Word");
  ASSERT_FALSE(word.is_null());
  EXPECT_EQ(word["fields"][0]["text"], "Saved!");
  // The object could be in the dump and still be faded out, so its alpha is checked before its
  // pixels are counted.
  EXPECT_GT(word["alpha"].get<double>(), 0.9) << "the note shows";
  const auto a = shot(dir / "zh.png"), b = shot(dir / "en.png");
  ASSERT_TRUE(a && b);
  // Only the Chinese run makes a dump, and its rect is used on both pictures.
  const Rect r = rectOf(word);
  EXPECT_GT(inked(*a, r, 300), 800);
  EXPECT_GT(differing(*a, *b, r), 800);
  // The data folder is named after the run, so this is the Chinese run's own pictures folder.
  // is_empty throws when the folder does not exist, which fails the test too.
  EXPECT_FALSE(fs::is_empty(dir / "zh" / "pictures")) << "the picture was kept";
}

}  // namespace
}  // namespace tinto
