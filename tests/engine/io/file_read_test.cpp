// The one file reader: only a regular file is read, never more than its limit, and whatever else
// is in its place is named and left as it was, without waiting on it.
#include "engine/io/file_read.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/in_the_way.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

using FileRead = testing::TempFolderTest;

// A broken reader waits for ever on a pipe: the alarm ends the test instead.
struct Alarm {
  explicit Alarm(unsigned seconds) { ::alarm(seconds); }
  ~Alarm() { ::alarm(0); }
};

TEST_F(FileRead, RefusesWhatIsNotARegularFileAndLeavesItAsItWas) {
  const Alarm alarm(20);
  std::string skipped;
  for (const auto& thing : testing::thingsInTheWay()) {
    SCOPED_TRACE(thing.name);
    const fs::path path = dir / thing.name;
    if (const std::string why = testing::putInTheWay(thing.name, path); !why.empty()) {
      if (std::string(thing.name) != "socket") ADD_FAILURE() << "could not make the case: " << why;
      skipped = why;
      continue;
    }
    const std::string before = testing::stateOf(path);
    const auto whole = readRegularFile(path, readLimit::kStore);
    ASSERT_FALSE(whole) << "read " << whole->size() << " bytes";
    EXPECT_EQ(whole.error(), path.string() + " " + thing.says);
    const auto present = readRegularFileIfPresent(path, readLimit::kStore);
    ASSERT_FALSE(present) << "something in the way is not an absent file";
    EXPECT_EQ(present.error(), whole.error());
    EXPECT_EQ(readRegularFileBytes(path, readLimit::kStore).error(), whole.error());
    EXPECT_EQ(readRegularFileHead(path, 24).error(), whole.error());
    EXPECT_EQ(testing::stateOf(path), before);
  }
  if (!skipped.empty()) GTEST_SKIP() << "the socket case: " << skipped;
}

// A pipe with a writer at its other end would give bytes: it is refused all the same, and what
// was written is still there to read.
TEST_F(FileRead, APipeWithAWriterIsNotReadEither) {
  const Alarm alarm(20);
  const fs::path fifo = dir / "fed";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "{}", 2), 2);
  const auto r = readRegularFile(fifo, readLimit::kStore);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fifo.string() + " is a named pipe, not a regular file");
  char got[3] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 2);
  ::close(writer);
  ::close(reader);
}

TEST_F(FileRead, ReadsRegularFilesAndLinksToThemUpToTheLimit) {
  const std::string bytes = std::string("head\0tail", 9) + std::string(100000, 'x');
  std::ofstream(dir / "a.bin", std::ios::binary) << bytes;
  fs::create_symlink("a.bin", dir / "link.bin");
  for (const char* name : {"a.bin", "link.bin"}) {
    SCOPED_TRACE(name);
    const fs::path path = dir / name;
    auto text = readRegularFile(path, bytes.size());
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, bytes) << "exactly at the limit";
    auto raw = readRegularFileBytes(path, readLimit::kPicture);
    ASSERT_TRUE(raw) << raw.error();
    EXPECT_EQ(std::string(raw->begin(), raw->end()), bytes);
    const auto over = readRegularFile(path, bytes.size() - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), path.string() + " is too large: " + std::to_string(bytes.size()) +
                                " bytes, over the limit of " + std::to_string(bytes.size() - 1) + " bytes");
    EXPECT_EQ(readRegularFileHead(path, 4).value(), "head");
    EXPECT_EQ(readRegularFileHead(path, 1000000).value(), bytes) << "a head longer than the file is the file";
  }
  std::ofstream(dir / "empty.txt");
  EXPECT_EQ(readRegularFile(dir / "empty.txt", 0).value(), "");
}

// A file larger than its limit is refused by its size alone: a sparse 64 GB file takes no time.
TEST_F(FileRead, AHugeFileIsRefusedWithoutBeingRead) {
  const fs::path bomb = dir / "bomb.json";
  std::ofstream(bomb) << "[";
  fs::resize_file(bomb, 64ull << 30);
  const auto r = readRegularFile(bomb, readLimit::kScene);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), bomb.string() + " is too large: 68719476736 bytes, over the limit of 67108864 bytes");
  EXPECT_EQ(readRegularFileHead(bomb, 1).value(), "[") << "only the head is asked for";
}

// Files whose size says nothing of their length (those of /proc say 0) are read to their end, and
// still refused past the limit.
TEST_F(FileRead, AFileLongerThanItsSizeSaysIsReadToItsEndWithinTheLimit) {
  const fs::path status = "/proc/self/status";
  if (!fs::exists(status)) GTEST_SKIP() << "no /proc here";
  const auto whole = readRegularFile(status, readLimit::kStore);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_NE(whole->find("Name:"), std::string::npos);
  EXPECT_GT(whole->size(), 100u);
  const auto cut = readRegularFile(status, 10);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), status.string() + " is too large: more than the limit of 10 bytes");
}

TEST_F(FileRead, NothingThereIsAnErrorOrNothingAsAsked) {
  std::ofstream(dir / "file") << "x";
  for (const fs::path& absent : {dir / "absent.json", dir / "file" / "below.json", dir / "no" / "such.json"}) {
    SCOPED_TRACE(absent.string());
    const auto present = readRegularFileIfPresent(absent, readLimit::kStore);
    ASSERT_TRUE(present) << present.error();
    EXPECT_FALSE(*present);
    const auto whole = readRegularFile(absent, readLimit::kStore);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().rfind(absent.string() + ": cannot open (", 0), 0u) << whole.error();
  }
}

}  // namespace
}  // namespace tinto
