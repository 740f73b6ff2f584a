/*
 * Checks how Settings combines built-in JSON values with an optional file, and how its typed
 * getters convert what they find. The fixture gives each test a fresh temporary directory, a file
 * path that stays absent until write() is called, and a Log. Tests write the file first, then
 * construct a Settings on it and compare its values and the logged messages. The last test builds
 * Settings from JSON directly, with neither file nor log.
 */
#include "engine/core/log.h"
#include "engine/io/settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tinto {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const json kDefaults = {{"appToken", "built-in"}, {"sampleRate", 0.5}, {"maxPages", 12}, {"sound", true}};

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tinto_settings_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and the path is usable
    // only after the call. A fatal failure here makes gtest skip the test body.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ / "settings.json";
    log_.setEchoErrors(false);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a Settings reads it. Binary mode keeps the bytes exactly as given, and each call
  // replaces the earlier content.
  void write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const Log::Entry& e : log_.entries()) out.push_back(e.message);
    return out;
  }

  fs::path dir_;
  fs::path file_;
  Log log_;
};

TEST_F(SettingsFile, DefaultsAloneAndAMissingFileAreSilent) {
  const Settings builtIn(kDefaults);
  EXPECT_EQ(builtIn.all(), kDefaults);
  const Settings s(file_, kDefaults, &log_);
  EXPECT_EQ(s.all(), kDefaults);
  EXPECT_TRUE(log_.entries().empty());
  EXPECT_FALSE(fs::exists(file_)) << "settings are never written";
  EXPECT_EQ(s.getString("appToken"), "built-in");
  EXPECT_EQ(s.getInt("maxPages"), 12);
  EXPECT_EQ(s.getDouble("sampleRate"), 0.5);
  EXPECT_TRUE(s.getBool("sound"));
}

TEST_F(SettingsFile, TheFileOverridesMatchingTypesAndAddsNewKeys) {
  write(R"({"appToken": "abc123", "sampleRate": 1, "maxPages": 20.0, "sound": false, "extra": [1, 2]})");
  const Settings s(file_, kDefaults, &log_);
  // The streamed message is evaluated only when the expectation fails, so index 0 is read only
  // when there is an entry.
  EXPECT_TRUE(log_.entries().empty()) << errors()[0];
  EXPECT_EQ(s.getString("appToken"), "abc123");
  EXPECT_EQ(s.getDouble("sampleRate"), 1.0);  // an integer where a float was expected is fine
  EXPECT_EQ(s.getInt("maxPages"), 20);        // and the other way round
  EXPECT_FALSE(s.getBool("sound"));
  EXPECT_EQ(s.get("extra"), json::array({1, 2}));
}

TEST_F(SettingsFile, AByteOrderMarkAtTheStartIsAccepted) {
  write("\xef\xbb\xbf" R"({"appToken": "abc123"})");
  const Settings s(file_, kDefaults, &log_);
  EXPECT_TRUE(log_.entries().empty()) << errors()[0];
  EXPECT_EQ(s.getString("appToken"), "abc123");
}

TEST_F(SettingsFile, AMistypedOverrideKeepsTheDefault) {
  write(R"({"appToken": 42, "sampleRate": "fast", "maxPages": 30, "sound": "yes"})");
  const Settings s(file_, kDefaults, &log_);
  EXPECT_EQ(s.getString("appToken"), "built-in");
  EXPECT_EQ(s.getDouble("sampleRate"), 0.5);
  EXPECT_EQ(s.getInt("maxPages"), 30) << "good keys still apply beside bad ones";
  EXPECT_TRUE(s.getBool("sound"));
  // Fatal, because the lines below index three entries. The valid "maxPages" adds none.
  ASSERT_EQ(errors().size(), 3u);
  const std::string prefix = "settings file " + file_.string() + ": ";
  EXPECT_EQ(errors()[0], prefix + "\"appToken\" should be a string but is a number; keeping the default");
  EXPECT_EQ(errors()[1], prefix + "\"sampleRate\" should be a number but is a string; keeping the default");
  EXPECT_EQ(errors()[2], prefix + "\"sound\" should be a boolean but is a string; keeping the default");
}

TEST_F(SettingsFile, AMalformedFileMeansDefaults) {
  struct Case {
    std::string text;
    std::string fault;
  };
  // Byte positions count from 1: the first text has 18 characters, so its missing brace is noticed
  // at byte 19, and an empty file fails at byte 1.
  const Case cases[] = {
      {"{\"appToken\": \"abc\"", "is damaged (parse error at byte 19)"},
      {"", "is damaged (parse error at byte 1)"},
      {"[\"appToken\"]", "is not a JSON object but an array"},
      {"\"abc\"", "is not a JSON object but a string"},
      // A number too large for a double: well-formed text, but the parser refuses it.
      {"{\"appToken\": 33e33333}", "is damaged (a number too large at line 1, column 14 (\"33e33333\"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // All cases share the fixture's log, so without clearing it the count of one would fail from
    // the second case on.
    log_.clear();
    write(c.text);
    const Settings s(file_, kDefaults, &log_);
    EXPECT_EQ(s.all(), kDefaults);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "settings file " + file_.string() + " " + c.fault + "; using the built-in settings");
  }
}

TEST(Settings, UnknownKeysAndOtherTypesReadAsNeutralValues) {
  // 18446744073709551615 is 2^64 - 1, which a plain cast to a signed type would turn into -1; the
  // getter must clamp it instead. Likewise -2.5 must give -3, where a cast would truncate to -2.
  const Settings s(json{{"text", "7"}, {"big", 1e12}, {"neg", -2.5}, {"huge", 18446744073709551615ull}});
  EXPECT_TRUE(s.get("nothing").is_null());
  EXPECT_EQ(s.getString("nothing"), "");
  EXPECT_EQ(s.getInt("text"), 0);
  EXPECT_EQ(s.getDouble("text"), 0.0);
  EXPECT_FALSE(s.getBool("text"));
  EXPECT_EQ(s.getInt("big"), INT_MAX);
  EXPECT_EQ(s.getInt("huge"), INT_MAX);
  EXPECT_EQ(s.getInt("neg"), -3);
  EXPECT_EQ(s.getString("text"), "7");
}

}  // namespace
}  // namespace tinto
