#include "engine/core/log.h"
#include "engine/io/prefs.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/in_the_way.h"
#include "support/kill_mid_work.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two stores hold the same keys with the same typed values (floats compared bit for bit).
void expectSameContents(const Prefs& a, const Prefs& b) {
  ASSERT_EQ(a.keys(), b.keys());
  for (const std::string& k : a.keys()) {
    SCOPED_TRACE(k);
    EXPECT_EQ(a.getInt(k, -7), b.getInt(k, -7));
    EXPECT_TRUE(sameBits(a.getFloat(k, -7.5f), b.getFloat(k, -7.5f)));
    EXPECT_EQ(a.getString(k, "<none>"), b.getString(k, "<none>"));
  }
}

class PrefsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tinto_prefs_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ / "prefs.json";
    log_.setEchoErrors(false);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const Log::Entry& e : log_.entries()) {
      if (e.level == Log::Level::Error) out.push_back(e.message);
    }
    return out;
  }

  fs::path dir_;
  fs::path file_;
  Log log_;
};

TEST_F(PrefsFile, KeepsEveryTypeAcrossAReopen) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<float> floats = {0.1f, 1.0f, -0.0f, 3.4028235e38f, 1e-45f, 16777216.0f, -2.5f, 1.0f / 3.0f};
  {
    Prefs p(file_, &log_);
    EXPECT_FALSE(fs::exists(file_)) << "opening an absent store must not create it";
    p.setInt("level", 3);
    p.setInt("min", kMin);
    p.setInt("max", kMax);
    p.setInt("zero", 0);
    for (std::size_t i = 0; i < floats.size(); ++i) p.setFloat("f" + std::to_string(i), floats[i]);
    p.setString("empty", "");
    p.setString("name", "Zoë \"the\" painter\n\t\\ 🎨");
  }
  Prefs q(file_, &log_);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(q.getInt("level"), 3);
  EXPECT_EQ(q.getInt("min"), kMin);
  EXPECT_EQ(q.getInt("max"), kMax);
  EXPECT_TRUE(q.hasKey("zero"));
  for (std::size_t i = 0; i < floats.size(); ++i) {
    EXPECT_TRUE(sameBits(q.getFloat("f" + std::to_string(i), 99.0f), floats[i])) << floats[i];
  }
  EXPECT_TRUE(q.hasKey("empty"));
  EXPECT_EQ(q.getString("empty", "x"), "");
  EXPECT_EQ(q.getString("name"), "Zoë \"the\" painter\n\t\\ 🎨");

  // The JSON types on disk are what other tools would expect: whole floats stay floats.
  const json doc = json::parse(readBytes(file_));
  EXPECT_TRUE(doc["level"].is_number_integer());
  EXPECT_TRUE(doc["f1"].is_number_float());
  EXPECT_EQ(doc["f0"].dump(), "0.1");
  EXPECT_TRUE(doc["name"].is_string());
}

TEST_F(PrefsFile, WritesSortedPrettyJson) {
  Prefs p(file_);
  p.setString("b", "x");
  p.setFloat("c", 2.0f);
  p.setInt("a", 7);
  EXPECT_EQ(readBytes(file_), "{\n  \"a\": 7,\n  \"b\": \"x\",\n  \"c\": 2.0\n}\n");
  EXPECT_EQ(p.keys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST_F(PrefsFile, AKeyOfAnotherTypeReadsAsTheDefault) {
  Prefs p;
  p.setInt("i", 4);
  p.setFloat("f", 4.5f);
  p.setString("s", "4");
  EXPECT_EQ(p.getInt("f", -1), -1);
  EXPECT_EQ(p.getInt("s", -1), -1);
  EXPECT_EQ(p.getFloat("i", -1), -1);
  EXPECT_EQ(p.getString("i", "d"), "d");
  EXPECT_EQ(p.getInt("missing", 9), 9);
  p.setString("i", "now text");  // a key may change type
  EXPECT_EQ(p.getInt("i", -1), -1);
  EXPECT_EQ(p.getString("i"), "now text");
  EXPECT_TRUE(p.file().empty());
}

TEST_F(PrefsFile, EveryWriteIsOnDiskAtOnce) {
  Prefs writer(file_, &log_);
  const std::vector<std::function<void()>> steps = {
      [&] { writer.setInt("stars", 1); },
      [&] { writer.setInt("stars", 2); },
      [&] { writer.setFloat("volume", 0.75f); },
      [&] { writer.setString("last_page", "owl"); },
      [&] { writer.setString("stars", "type changed"); },
      [&] { writer.deleteKey("volume"); },
      [&] { writer.deleteKey("never_there"); },
      [&] { writer.deleteAll(); },
      [&] { writer.setInt("after_clear", 5); },
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    steps[i]();
    const Prefs reader(file_, &log_);
    expectSameContents(writer, reader);
  }
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(Prefs(file_).keys(), std::vector<std::string>{"after_clear"});
}

TEST_F(PrefsFile, ReadsHandWrittenFilesAtTheLimits) {
  writeBytes(file_, R"({"max": 2147483647, "min": -2147483648, "exp": 1e3, "neg": -0.5, "s": "x", "dup": 1, "dup": 2})");
  Prefs p(file_, &log_);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(p.getInt("max"), 2147483647);
  EXPECT_EQ(p.getInt("min"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(p.getFloat("exp"), 1000.0f);
  EXPECT_EQ(p.getFloat("neg"), -0.5f);
  EXPECT_EQ(p.getInt("dup"), 2);
  EXPECT_FALSE(p.damagedCopy());
}

TEST_F(PrefsFile, AByteOrderMarkAtTheStartIsAccepted) {
  writeBytes(file_, "\xef\xbb\xbf{\"UserLevel\": 3}\n");
  const Prefs p(file_, &log_);
  EXPECT_TRUE(errors().empty()) << errors()[0];
  EXPECT_EQ(p.getInt("UserLevel"), 3);
  EXPECT_FALSE(fs::exists(file_.string() + ".damaged-1"));
}

TEST_F(PrefsFile, SetsAsideADamagedFileAndStartsEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;  // part of the message that says what is wrong
  };
  const Case cases[] = {
      {"garbage bytes", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11), "parse error at byte 1"},
      {"truncated", R"({"level": 3, "name": "Zo)", "parse error at byte"},
      {"empty file", "", "parse error at byte"},
      {"array", "[1, 2, 3]", "not a JSON object but an array"},
      {"string", "\"level\"", "not a JSON object but a string"},
      // Beyond a double, the JSON library's own exception: said in our words, with its place.
      {"number beyond double", "{\"level\": 3,\n \"v\": 1e400}", "a number too large at line 2, column 7 (\"1e400\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    fs::remove(dir_ / "prefs.json.damaged-1");
    writeBytes(file_, c.bytes);

    Prefs p(file_, &log_);
    EXPECT_TRUE(p.keys().empty());
    const fs::path copy = dir_ / "prefs.json.damaged-1";
    ASSERT_EQ(errors().size(), 1u);
    const std::string msg = errors()[0];
    EXPECT_NE(msg.find("preferences file " + file_.string() + " is damaged"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.fault), std::string::npos) << msg;
    EXPECT_NE(msg.find("kept it as " + copy.string()), std::string::npos) << msg;
    EXPECT_EQ(p.lastError(), msg);
    ASSERT_EQ(p.damagedCopy(), copy);
    EXPECT_EQ(readBytes(copy), c.bytes);

    p.setInt("level", 1);
    log_.clear();
    const Prefs again(file_, &log_);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(again.getInt("level"), 1);
    EXPECT_FALSE(again.damagedCopy());
  }
}

// A value the store cannot hold costs its own key only: the file is kept aside as it was, the
// error names the key, and every other key is read and saved again.
TEST_F(PrefsFile, AnOddValueCostsOnlyItsOwnKey) {
  struct Case {
    const char* value;
    const char* fault;  // what the message says of it
  };
  const Case values[] = {
      {"null", "is null"},
      {"{\"id\": 2}", "is an object"},
      {"[4]", "is an array"},
      {"[]", "is an array"},
      {"true", "is a boolean"},
      {"false", "is a boolean"},
      {"2147483648", "2147483648 is beyond the 32-bit integer range"},
      {"-2147483649", "-2147483649 is beyond the 32-bit integer range"},
      {"18446744073709551615", "is beyond the 32-bit integer range"},
      {"1e300", "1e+300 is beyond the float range"},
  };
  const std::string rest = R"("IsFirst": 1, "LevelCount": 3, "UserLevel": 4, "name": "Ana", "shunxu": 2, "volume": 0.5)";
  for (const char* key : {"UserLevel", "Keep"}) {
    for (const Case& c : values) {
      SCOPED_TRACE(std::string(key) + ": " + c.value);
      log_.clear();
      fs::remove(dir_ / "prefs.json.damaged-1");
      // The odd key first, last and in the middle of the file alike: keys are read one by one.
      const std::string bytes = std::string("{") + rest + ", \"" + key + "\": " + c.value + "}";
      writeBytes(file_, bytes);

      const Prefs p(file_, &log_);
      const fs::path copy = dir_ / "prefs.json.damaged-1";
      ASSERT_EQ(errors().size(), 1u);
      const std::string msg = errors()[0];
      EXPECT_NE(msg.find("value of \"" + std::string(key) + "\" "), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.fault), std::string::npos) << msg;
      EXPECT_NE(msg.find("kept it as " + copy.string()), std::string::npos) << msg;
      EXPECT_EQ(readBytes(copy), bytes) << "the file as it was, before anything was rewritten";
      EXPECT_FALSE(p.hasKey(key));
      const int level = std::string(key) == "UserLevel" ? -1 : 4;
      EXPECT_EQ(p.getInt("UserLevel", -1), level);
      EXPECT_EQ(p.getInt("IsFirst"), 1);
      EXPECT_EQ(p.getInt("LevelCount"), 3);
      EXPECT_EQ(p.getInt("shunxu"), 2);
      EXPECT_EQ(p.getString("name"), "Ana");
      EXPECT_EQ(p.getFloat("volume"), 0.5f);

      log_.clear();
      const Prefs again(file_, &log_);
      EXPECT_TRUE(errors().empty()) << "the rest is saved again, whole";
      expectSameContents(p, again);
    }
  }
}

TEST_F(PrefsFile, ValuesTheGameCannotUseAreKeptAsideBeforeTheRestIsSavedAgain) {
  const std::string original = "{\"UserLevel\": \"four\", \"IsFirst\": 1}";
  std::ofstream(file_) << original;
  Prefs p(file_, &log_);
  ASSERT_TRUE(p.lastError().empty()) << "the store itself reads";
  p.keepAsideDamaged("\"UserLevel\" holds \"four\"", {"UserLevel"});
  const fs::path copy = fs::path(file_.string() + ".damaged-1");
  ASSERT_EQ(p.damagedCopy(), copy);
  std::ifstream kept(copy);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), original);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("\"UserLevel\" holds \"four\"; kept the file as " + copy.string()), std::string::npos)
      << errors()[0];
  Prefs again(file_, &log_);
  EXPECT_EQ(again.keys(), std::vector<std::string>{"IsFirst"}) << "the sound keys are on disk again";
}

TEST_F(PrefsFile, DamagedCopiesNeverOverwriteEarlierOnes) {
  writeBytes(dir_ / "prefs.json.damaged-1", "first");
  writeBytes(dir_ / "prefs.json.damaged-3", "third");
  writeBytes(file_, "second");
  const Prefs p(file_, &log_);
  EXPECT_EQ(p.damagedCopy(), dir_ / "prefs.json.damaged-2");
  EXPECT_EQ(readBytes(dir_ / "prefs.json.damaged-1"), "first");
  EXPECT_EQ(readBytes(dir_ / "prefs.json.damaged-2"), "second");
  EXPECT_EQ(readBytes(dir_ / "prefs.json.damaged-3"), "third");
}

// What stands in the store's place and cannot be read as one (a pipe, a device with endless bytes,
// a folder, a socket, a link to a folder or to nothing, a file far larger than any store) is named
// once and left exactly as it was: never renamed as damaged, never written over; the game goes on
// with the store in memory.
TEST_F(PrefsFile, WhatCannotBeReadAsAStoreIsNamedOnceAndLeftAlone) {
  ::alarm(30);  // a store that waits on the pipe ends the test instead of hanging it
  std::vector<testing::InTheWay> things = testing::thingsInTheWay();
  things.push_back({"too-large", "is too large: 1048577 bytes, over the limit of 1048576 bytes"});
  for (const auto& thing : things) {
    SCOPED_TRACE(thing.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_.clear();
    if (std::string(thing.name) == "too-large") {
      writeBytes(file_, "{\"UserLevel\": 3}");
      fs::resize_file(file_, 1024 * 1024 + 1);
    } else if (const std::string why = testing::putInTheWay(thing.name, file_); !why.empty()) {
      if (std::string(thing.name) != "socket") ADD_FAILURE() << why;
      continue;
    }
    const std::string before = testing::stateOf(file_);
    Prefs p(file_, &log_);
    p.setInt("UserLevel", 2);
    p.deleteKey("IsFirst");
    EXPECT_EQ(p.getInt("UserLevel"), 2) << "kept in memory";
    ASSERT_EQ(errors().size(), 2u) << "said on opening, and the refused save once, not at every save";
    EXPECT_EQ(errors()[0], file_.string() + " " + thing.says + "; it is left as it is, and nothing is saved over it");
    EXPECT_EQ(testing::stateOf(file_), before);
    EXPECT_EQ(testing::namesWith(dir_, "damaged"), std::vector<std::string>{});
    EXPECT_EQ(testing::namesWith(dir_, ".tmp"), std::vector<std::string>{});
  }
  ::alarm(0);
}

// Only a regular file is ever kept aside as damaged: a damaged store reached through a link is
// read, but neither the link nor the file it leads to is moved or written over.
TEST_F(PrefsFile, ADamagedStoreBehindALinkIsLeftWhereItIs) {
  const fs::path real = dir_ / "elsewhere.json";
  writeBytes(real, "{\"UserLevel\": ");
  fs::create_symlink(real.filename(), file_);
  Prefs p(file_, &log_);
  p.setInt("UserLevel", 1);
  ASSERT_EQ(errors().size(), 1u) << errors().back();
  EXPECT_NE(errors()[0].find("is damaged (parse error"), std::string::npos) << errors()[0];
  EXPECT_NE(errors()[0].find(file_.string() + " is a link, not a regular file; it was left as it is"), std::string::npos)
      << errors()[0];
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(readBytes(real), "{\"UserLevel\": ");
  EXPECT_EQ(testing::namesWith(dir_, "damaged"), std::vector<std::string>{});
  FilePrefsStorage folder(dir_);
  const auto aside = folder.keepAside();
  ASSERT_FALSE(aside);
  EXPECT_NE(aside.error().find(dir_.string() + " is a folder"), std::string::npos) << aside.error();
  EXPECT_TRUE(fs::is_directory(dir_));
}

// A store that is there but cannot be read may well be the child's progress: it is never taken for
// damage. The game plays on in memory and saves nothing over it; once it reads again, the saves
// merge into it.
TEST_F(PrefsFile, AStoreThatCannotBeReadIsLeftAsItIs) {
  const std::string progress = "{\"IsFirst\": 1, \"UserLevel\": 4}";
  writeBytes(file_, progress);
  ::chmod(file_.c_str(), 0);
  if (::access(file_.c_str(), R_OK) == 0) {
    ::chmod(file_.c_str(), 0644);
    GTEST_SKIP() << "the permissions do not bite (root reads any file)";
  }
  Prefs p(file_, &log_);
  p.mergeAs("UserLevel", Prefs::Merge::Furthest, [](const Prefs::Value& v) -> std::optional<int> {
    const auto* i = std::get_if<std::int32_t>(&v);
    return i != nullptr ? std::optional<int>(*i) : std::nullopt;
  });
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find(file_.string() + ": cannot open (" + std::strerror(EACCES) + ")"),
            std::string::npos)
      << errors()[0];
  EXPECT_NE(errors()[0].find("left as it is"), std::string::npos) << errors()[0];
  EXPECT_FALSE(p.damagedCopy());
  p.setInt("LevelCount", 2);
  p.setInt("UserLevel", 1);
  EXPECT_EQ(p.getInt("LevelCount"), 2) << "the game plays on in memory";
  EXPECT_EQ(errors().size(), 2u) << "the refused save is said once";
  EXPECT_NE(errors()[1].find("could not save preferences file " + file_.string()), std::string::npos) << errors()[1];
  ::chmod(file_.c_str(), 0644);
  EXPECT_EQ(readBytes(file_), progress);
  EXPECT_FALSE(fs::exists(dir_ / "prefs.json.damaged-1"));

  // Readable again: the next save merges with what is there, and the progress is never lowered.
  p.setInt("shunxu", 3);
  const Prefs reader(file_, &log_);
  EXPECT_EQ(reader.getInt("UserLevel"), 4);
  EXPECT_EQ(reader.getInt("IsFirst"), 1);
  EXPECT_EQ(reader.getInt("LevelCount"), 2);
  EXPECT_EQ(reader.getInt("shunxu"), 3);
}

TEST_F(PrefsFile, AFolderInThePlaceOfTheStoreIsLeftAsItIs) {
  // Even root cannot read a folder as a store.
  fs::create_directory(file_);
  writeBytes(file_ / "inside", "x");
  Prefs p(file_, &log_);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find(file_.string() + " is a folder, not a regular file"), std::string::npos) << errors()[0];
  EXPECT_FALSE(fs::exists(dir_ / "prefs.json.damaged-1"));
  p.setInt("level", 2);
  EXPECT_EQ(p.getInt("level"), 2);
  EXPECT_EQ(readBytes(file_ / "inside"), "x");
  fs::remove_all(file_);
  p.setInt("stars", 1);
  EXPECT_EQ(Prefs(file_).getInt("level"), 2) << "what was kept in memory is saved once the way is clear";
}

TEST_F(PrefsFile, CreatesItsFolderOnTheFirstWrite) {
  const fs::path nested = dir_ / "a" / "b" / "prefs.json";
  Prefs p(nested, &log_);
  EXPECT_FALSE(fs::exists(dir_ / "a"));
  p.setInt("level", 1);
  EXPECT_EQ(Prefs(nested).getInt("level"), 1);
  EXPECT_TRUE(errors().empty());
}

TEST_F(PrefsFile, AFailedWriteKeepsTheValueAndLaterWritesTryAgain) {
  // A folder in the place of the file makes every write fail, whoever runs the test.
  Prefs p(file_, &log_);
  fs::create_directory(file_);
  p.setInt("level", 4);
  p.setString("name", "Ana");
  EXPECT_EQ(p.getInt("level"), 4);
  EXPECT_EQ(p.getString("name"), "Ana");
  EXPECT_TRUE(fs::is_empty(file_)) << "the folder is left as it was";
  ASSERT_EQ(errors().size(), 1u) << "a lasting fault is logged once, not on every write";
  const std::string msg = errors()[0];
  EXPECT_NE(msg.find(file_.string() + " is a folder"), std::string::npos) << msg;
  EXPECT_EQ(p.lastError(), msg);

  fs::remove(file_);
  p.setInt("stars", 1);
  const Prefs reader(file_, &log_);
  expectSameContents(p, reader);
  EXPECT_EQ(errors().size(), 1u);

  // After a good write, a new fault is worth saying again.
  fs::remove(file_);
  fs::create_directory(file_);
  p.setInt("stars", 2);
  EXPECT_EQ(errors().size(), 2u);
}

TEST_F(PrefsFile, AFolderThatCannotBeCreatedIsReported) {
  writeBytes(dir_ / "not_a_folder", "x");
  const fs::path file = dir_ / "not_a_folder" / "prefs.json";
  Prefs p(file, &log_);
  EXPECT_TRUE(errors().empty()) << "a store that cannot exist yet is simply empty";
  p.setInt("level", 1);
  EXPECT_EQ(p.getInt("level"), 1);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find(file.string()), std::string::npos) << errors()[0];
  EXPECT_NE(errors()[0].find("cannot create folder"), std::string::npos) << errors()[0];
}

TEST_F(PrefsFile, AWriteIntoAReadOnlyFolderIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can write into any folder";
  Prefs p(file_, &log_);
  p.setInt("level", 1);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  p.setInt("level", 2);
  EXPECT_EQ(p.getInt("level"), 2);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find(std::strerror(EACCES)), std::string::npos) << errors()[0];
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(Prefs(file_).getInt("level"), 1) << "the old file must be intact";
}

TEST_F(PrefsFile, RefusesValuesThatJsonCannotHold) {
  Prefs p(file_, &log_);
  p.setFloat("volume", 0.5f);
  p.setFloat("volume", std::numeric_limits<float>::quiet_NaN());
  p.setFloat("volume", std::numeric_limits<float>::infinity());
  p.setString("name", "\xff\xfe");
  p.setInt("\xc3", 1);
  EXPECT_EQ(p.getFloat("volume"), 0.5f);
  EXPECT_FALSE(p.hasKey("name"));
  EXPECT_EQ(p.keys(), std::vector<std::string>{"volume"});
  EXPECT_EQ(errors().size(), 4u);
  const Prefs reader(file_, &log_);
  EXPECT_EQ(reader.getFloat("volume"), 0.5f);
  EXPECT_EQ(errors().size(), 4u);
}

// The child keeps saving progress until it is killed; whatever moment the kill lands, the file
// must hold a whole store whose counter is one the child had reached.
TEST_F(PrefsFile, SurvivesBeingKilledInTheMiddleOfAWrite) {
  {
    Prefs seed(file_);
    seed.setInt("counter", 0);
    seed.setString("name", "player-0");
    seed.setString("journal", "a");
  }
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> delayMs(1, 25);
  std::int32_t lastSeen = 0;
  int lastName = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The kill comes a random while after the child's first completed write of the round, so
    // every round kills a writer that is under way, however slow a loaded machine makes it.
    const auto reported = testing::killMidWork(
        [&](int report) {
          Prefs p(file_);
          std::int32_t c = p.getInt("counter", -1000000);
          for (int i = 0; i < 100000; ++i) {
            ++c;
            p.setInt("counter", c);
            // Reported only once the call has returned, so the parent knows it was completed.
            if (!testing::reportDone(report, c)) ::_exit(2);
            p.setString("name", "player-" + std::to_string(c));
            // A longer value widens the window in which a kill lands mid-write.
            p.setString("journal", std::string(static_cast<std::size_t>(2000 + c % 1000), static_cast<char>('a' + c % 26)));
          }
        },
        std::chrono::milliseconds(delayMs(rng)));
    ASSERT_TRUE(reported) << "the child wrote nothing";
    const std::int32_t completed = reported->back();

    log_.clear();
    const Prefs p(file_, &log_);
    ASSERT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(testing::namesWith(dir_, ".tmp"), std::vector<std::string>{}) << "the next start removes what the kill left";
    ASSERT_EQ(p.keys(), (std::vector<std::string>{"counter", "journal", "name"}));
    const std::int32_t counter = p.getInt("counter", -1);
    // The kill may land after the rename of the next value but before the child reported it.
    EXPECT_TRUE(counter == completed || counter == completed + 1) << counter << " vs completed " << completed;
    EXPECT_GE(counter, lastSeen);
    // Each name is written after its counter, so it never runs ahead of it, nor goes back.
    const std::string name = p.getString("name");
    ASSERT_EQ(name.rfind("player-", 0), 0u) << name;
    const int nameNumber = std::stoi(name.substr(7));
    EXPECT_LE(nameNumber, counter);
    EXPECT_GE(nameNumber, lastName);
    lastName = nameNumber;
    const std::string journal = p.getString("journal");
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.find_first_not_of(journal[0]), std::string::npos);
    lastSeen = counter;
  }
  EXPECT_GE(lastSeen, 20) << "every round's child completed a write before the kill";
}

// The store through a storage other than a file: what it writes, what it reopens, and the same
// fault handling (a failed write leaves the old bytes, damaged bytes are kept aside).
struct InMemory : ::testing::Test {
  void SetUp() override { log.setEchoErrors(false); }
  std::unique_ptr<Prefs> open(std::optional<std::string> bytes = std::nullopt) {
    auto owned = std::make_unique<MemoryPrefsStorage>();
    owned->bytes = std::move(bytes);
    storage = owned.get();
    return std::make_unique<Prefs>(std::move(owned), &log);
  }
  std::size_t errorCount() const {
    std::size_t n = 0;
    for (const Log::Entry& e : log.entries()) n += e.level == Log::Level::Error ? 1u : 0u;
    return n;
  }
  Log log;
  MemoryPrefsStorage* storage = nullptr;
};

TEST_F(InMemory, BytesThatCannotBeKeptAsideAreNotWrittenOver) {
  auto p = open();
  p->setInt("IsFirst", 1);
  p->setInt("UserLevel", 2);
  const std::string stored = *storage->bytes;
  storage->failKeepAsideWith = "the storage is read-only";
  const int writes = storage->writes;
  p->keepAsideDamaged("\"IsFirst\" is odd", {"IsFirst"});
  EXPECT_EQ(storage->writes, writes);
  EXPECT_NE(p->lastError().find("the storage is read-only"), std::string::npos) << p->lastError();
  EXPECT_NE(p->lastError().find("the file is left as it is"), std::string::npos) << p->lastError();
  EXPECT_FALSE(p->hasKey("IsFirst")) << "in memory the key reads as absent";
  p->setInt("LevelCount", 1);
  EXPECT_EQ(*storage->bytes, stored) << "no later save writes over it either";

  // Once the bytes can be kept aside, the next save does so, then saves the rest.
  storage->failKeepAsideWith.reset();
  p->setInt("LevelCount", 2);
  ASSERT_EQ(storage->keptAside, std::vector<std::string>{stored});
  EXPECT_EQ(nlohmann::json::parse(*storage->bytes), nlohmann::json({{"LevelCount", 2}, {"UserLevel", 2}}));
}

// A storage that fails to read (an I/O error, a browser that refuses its storage) is never taken
// for damage: nothing is kept aside and nothing written over it.
TEST_F(InMemory, AStorageThatCannotBeReadIsNeverWrittenOver) {
  const std::string progress = R"({"FinishAllLevel": 1, "UserLevel": 5})";
  storage = nullptr;
  auto owned = std::make_unique<MemoryPrefsStorage>();
  owned->bytes = progress;
  owned->failReadsWith = "Input/output error";
  MemoryPrefsStorage* s = owned.get();
  Prefs p(std::move(owned), &log);
  EXPECT_EQ(p.lastError(), "preferences in memory cannot be read: Input/output error; it is left as it is, and nothing is saved over it");
  p.setInt("UserLevel", 1);
  p.deleteAll();
  p.setInt("IsFirst", 1);
  EXPECT_EQ(s->writes, 0);
  EXPECT_TRUE(s->keptAside.empty());
  EXPECT_EQ(*s->bytes, progress);
  EXPECT_EQ(errorCount(), 2u) << "the refusal is said once, not at every save";
  s->failReadsWith.reset();
  p.setInt("LevelCount", 1);
  EXPECT_EQ(nlohmann::json::parse(*s->bytes), nlohmann::json({{"IsFirst", 1}, {"LevelCount", 1}}))
      << "the clear-all was this game's: its saves after it stand";
}

TEST_F(InMemory, EveryWriteReachesTheStorageAndReopensTheSame) {
  auto p = open();
  EXPECT_TRUE(p->file().empty()) << "not kept in a file";
  p->setInt("UserLevel", 3);
  p->setFloat("volume", 0.1f);
  p->setString("name", "Ana");
  p->deleteKey("volume");
  EXPECT_EQ(storage->writes, 4);
  ASSERT_TRUE(storage->bytes);
  EXPECT_EQ(nlohmann::json::parse(*storage->bytes), nlohmann::json({{"UserLevel", 3}, {"name", "Ana"}}));
  auto again = open(storage->bytes);
  expectSameContents(*p, *again);
  EXPECT_EQ(errorCount(), 0u);
}

TEST_F(InMemory, AFailedWriteLeavesTheOldBytesAndIsSaidOnce) {
  auto p = open();
  p->setInt("UserLevel", 1);
  const std::string before = *storage->bytes;
  storage->failWritesWith = "the quota is used up";
  p->setInt("UserLevel", 2);
  p->setInt("LevelCount", 2);
  EXPECT_EQ(*storage->bytes, before);
  EXPECT_EQ(p->getInt("UserLevel"), 2) << "kept in memory";
  EXPECT_EQ(p->lastError(), "could not save preferences in memory: the quota is used up; the change is kept in memory only");
  EXPECT_EQ(errorCount(), 1u);
  storage->failWritesWith.reset();
  p->setInt("shunxu", 1);
  EXPECT_EQ(nlohmann::json::parse(*storage->bytes), nlohmann::json({{"LevelCount", 2}, {"UserLevel", 2}, {"shunxu", 1}}));
}

TEST_F(InMemory, DamagedBytesAreKeptAsideAndTheStoreStartsEmpty) {
  auto p = open(std::string("{\"UserLevel\": 3,"));
  EXPECT_TRUE(p->keys().empty());
  EXPECT_EQ(storage->keptAside, std::vector<std::string>{"{\"UserLevel\": 3,"});
  EXPECT_FALSE(storage->bytes);
  EXPECT_EQ(p->damagedCopy(), fs::path("copy 1 in memory"));
  EXPECT_NE(p->lastError().find("preferences in memory is damaged (parse error"), std::string::npos) << p->lastError();
  EXPECT_NE(p->lastError().find("kept it as copy 1 in memory"), std::string::npos) << p->lastError();
  p->setInt("UserLevel", 1);
  EXPECT_EQ(storage->keptAside.size(), 1u) << "a new write never touches what was kept aside";
}

}  // namespace
}  // namespace tinto
