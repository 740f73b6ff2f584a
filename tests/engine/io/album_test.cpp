// The album names a kept picture after its title and the moment, and never lets one picture
// take another's place.
#include "engine/io/album.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "support/in_the_way.h"
#include "support/kill_mid_work.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

using AlbumTest = testing::TempFolderTest;

TEST(AlbumNames, TitleThenMomentThenANumberFromTheSecondOn) {
  EXPECT_EQ(albumFileName("level-1", "2027-01-01-153012"), "level-1-2027-01-01-153012.png");
  EXPECT_EQ(albumFileName("level-1", "2027-01-01-153012", 2), "level-1-2027-01-01-153012-2.png");
  EXPECT_EQ(albumFileName("level-5", "2027-12-31-235959", 11), "level-5-2027-12-31-235959-11.png");
  EXPECT_TRUE(std::regex_match(localMomentNow(), std::regex(R"(\d{4}-\d{2}-\d{2}-\d{6})"))) << localMomentNow();
}

TEST_F(AlbumTest, AFolderAlbumAddsANumberRatherThanReplaceAPicture) {
  const auto moment = [] { return std::string("2027-01-01-153012"); };
  FolderAlbum album(dir / "pictures", moment);
  auto first = album.keep("level-1", "one");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, (dir / "pictures/level-1-2027-01-01-153012.png").string());
  // A picture of another run in the same second, and one the child put there herself.
  std::ofstream(dir / "pictures/level-1-2027-01-01-153012-2.png") << "theirs";
  auto third = album.keep("level-1", "three");
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(*third, (dir / "pictures/level-1-2027-01-01-153012-3.png").string());
  EXPECT_EQ(testing::readText(dir / "pictures/level-1-2027-01-01-153012.png"), "one");
  EXPECT_EQ(testing::readText(dir / "pictures/level-1-2027-01-01-153012-2.png"), "theirs");
  EXPECT_EQ(testing::readText(dir / "pictures/level-1-2027-01-01-153012-3.png"), "three");
  auto other = album.keep("level-2", "two");
  ASSERT_TRUE(other);
  EXPECT_EQ(fs::path(*other).filename(), "level-2-2027-01-01-153012.png");

  // A folder in a picture's place is named in the error and left alone.
  fs::create_directories(dir / "blocked/level-1-2027-01-01-153012.png");
  FolderAlbum blocked(dir / "blocked", moment);
  auto refused = blocked.keep("level-1", "png");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find((dir / "blocked/level-1-2027-01-01-153012.png").string() + " is a folder"),
            std::string::npos)
      << refused.error();
}

// The album's folder is a folder of its own: a link in its place (to another folder, or to
// nothing) or anything else that is not a folder is named and left as it is, and no picture goes
// through it.
TEST_F(AlbumTest, AFolderAlbumNeverKeepsPicturesThroughALinkOrInWhatIsNotAFolder) {
  const auto moment = [] { return std::string("2027-01-01-153012"); };
  fs::create_directories(dir / "elsewhere");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"link-to-folder", [&](const fs::path& p) { fs::create_symlink(dir / "elsewhere", p); }, "a link"},
      {"dangling-link", [&](const fs::path& p) { fs::create_symlink(dir / "nowhere", p); }, "a link"},
      {"file", [](const fs::path& p) { std::ofstream(p) << "not a folder"; }, "a regular file"},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a named pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pictures = dir / c.name / "pictures";
    fs::create_directories(pictures.parent_path());
    c.make(pictures);
    const std::string before = testing::stateOf(pictures);
    FolderAlbum album(pictures, moment);
    const auto kept = album.keep("level-1", "png");
    ASSERT_FALSE(kept) << *kept;
    EXPECT_EQ(kept.error(), "cannot keep the picture " + (pictures / "level-1-2027-01-01-153012.png").string() + ": " +
                                pictures.string() + " is " + c.says + ", not a folder; it was left as it is");
    EXPECT_EQ(testing::stateOf(pictures), before);
  }
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << "nothing went through the link";
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// A child keeps pictures until the game is killed; wherever the kill lands, every picture in the
// folder is whole, and the next start leaves no temporary file there.
TEST_F(AlbumTest, AKillMidPictureLeavesNoTemporaryFileAfterTheNextStart) {
  const fs::path pictures = dir / "pictures";
  std::mt19937 rng(20270101);
  std::uniform_int_distribution<int> delayMs(1, 20);
  const auto png = [](int n) { return std::string(1 << 21, static_cast<char>('a' + n % 26)); };
  int leftBehind = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto kept = testing::killMidWork(
        [&](int report) {
          int n = 0;
          FolderAlbum album(pictures, [&] { return "round-" + std::to_string(round) + "-" + std::to_string(n); });
          for (;; ++n)
            if (!album.keep("level-1", png(n)) || !testing::reportDone(report, n)) ::_exit(2);
        },
        std::chrono::milliseconds(delayMs(rng)));
    ASSERT_TRUE(kept) << "the child kept nothing";
    leftBehind += testing::namesWith(pictures, ".tmp").empty() ? 0 : 1;

    const FolderAlbum next(pictures);
    EXPECT_EQ(testing::namesWith(pictures, ".tmp"), std::vector<std::string>{});
    for (const auto& e : fs::directory_iterator(pictures)) {
      const std::string name = e.path().filename().string();
      const int n = std::stoi(name.substr(name.rfind('-') + 1));
      EXPECT_EQ(testing::readText(e.path()), png(n)) << name << " is whole";
    }
  }
  EXPECT_GT(leftBehind, 0) << "some kill landed in the middle of a picture";
}

TEST(MemoryAlbumTest, KeepsEachPictureUnderANameOfItsOwn) {
  MemoryAlbum album([] { return std::string("2027-01-01-000000"); });
  ASSERT_TRUE(album.keep("level-3", "a"));
  ASSERT_TRUE(album.keep("level-3", "b"));
  ASSERT_EQ(album.pictures().size(), 2u);
  EXPECT_EQ(album.pictures()[0].name, "level-3-2027-01-01-000000.png");
  EXPECT_EQ(album.pictures()[1].name, "level-3-2027-01-01-000000-2.png");
  EXPECT_EQ(album.pictures()[1].png, "b");
}

}  // namespace
}  // namespace tinto
