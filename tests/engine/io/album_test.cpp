// The album names a kept picture after its title and the moment, and never lets one picture
// take another's place.
#include "engine/io/album.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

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
