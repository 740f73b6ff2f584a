// The one file writer: a file is replaced whole, or not at all, and nothing that is not a regular
// file (a folder, a pipe, a socket, a device, a link) is ever replaced or written through.
#include "engine/io/file_write.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using FileWrite = testing::TempFolderTest;

TEST_F(FileWrite, ReplacesAFileWholeKeepingItsPermissionsAndLeavesNothingElse) {
  const fs::path file = dir / "new" / "folder" / "a.txt";
  ASSERT_TRUE(writeFileAtomically(file, "first"));
  EXPECT_EQ(readText(file), "first");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(writeFileAtomically(file, std::string("se\0cond", 7)));
  EXPECT_EQ(readText(file), std::string("se\0cond", 7));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"a.txt"});
  const std::string longest(255, 'n');  // the longest name a Linux folder takes
  ASSERT_TRUE(writeFileAtomically(dir / longest, "long"));
  EXPECT_EQ(readText(dir / longest), "long");
}

// Whatever stands in the target's place that is not a regular file is named in the error and left
// exactly as it was: nothing is created beside it either.
TEST_F(FileWrite, RefusesToReplaceWhatIsNotARegularFile) {
  const fs::path folder = dir / "folder", fifo = dir / "pipe", socket = dir / "socket", victim = dir / "victim.txt",
                 link = dir / "link.png", dangling = dir / "dangling.png";
  fs::create_directory(folder);
  std::ofstream(folder / "inside.txt") << "kept";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, link);
  fs::create_symlink(dir / "nowhere", dangling);
  struct Case {
    fs::path target;
    const char* kind;
  };
  const Case cases[] = {{folder, "a folder"}, {fifo, "a named pipe"}, {socket, "a socket"}, {link, "a link"},
                        {dangling, "a link"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    const auto r = writeFileAtomically(c.target, "PNG bytes");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.target.string() + " is " + c.kind + ", not a regular file; it was left as it is");
  }
  ::close(sock);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_socket(socket));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_EQ(readText(victim), "precious");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"inside.txt"});
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"dangling.png", "folder", "link.png", "pipe", "socket",
                                                    "victim.txt"}));
  // Devices are refused the same way (only asked here: a test never writes near /dev).
  EXPECT_EQ(unreplaceableReason("/dev/null"), "/dev/null is a device, not a regular file; it was left as it is");
  EXPECT_EQ(unreplaceableReason(victim), "");
  EXPECT_EQ(unreplaceableReason(dir / "absent"), "");
}

// Links planted where a writer with a fixed temporary name would open its file redirect nothing.
TEST_F(FileWrite, APlantedLinkBesideTheTargetIsNeverFollowed) {
  const fs::path victim = dir / "victim.txt", target = dir / "s.png";
  std::ofstream(victim) << "precious";
  for (const char* planted : {"s.png.tmp", ".s.png.tmp", "s.png~"}) fs::create_symlink(victim, dir / planted);
  ASSERT_TRUE(writeFileAtomically(target, "picture"));
  EXPECT_EQ(readText(target), "picture");
  EXPECT_EQ(readText(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(dir / "s.png.tmp"));
}

// Many processes saving one file at once: every save succeeds, the file always holds one whole
// save, and no temporary file is left behind.
TEST_F(FileWrite, ConcurrentWritersEachReplaceTheFileWhole) {
  const fs::path file = dir / "prefs.json";
  constexpr int kWriters = 8, kWrites = 150;
  const auto content = [](int writer, int n) {
    return "writer " + std::to_string(writer) + " save " + std::to_string(n) + " " +
           std::string(static_cast<std::size_t>(3000 + writer * 100), static_cast<char>('a' + writer));
  };
  // A first save before the fork: the children start with the same state of the name generator.
  ASSERT_TRUE(writeFileAtomically(file, content(0, -1)));
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failed = 0;
      for (int n = 0; n < kWrites; ++n) failed += writeFileAtomically(file, content(w, n)) ? 0 : 1;
      ::_exit(failed == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // Meanwhile every read sees one writer's whole save.
  std::vector<int> statuses(children.size(), -1);
  for (bool running = true; running;) {
    const std::string seen = readText(file);
    if (!seen.empty()) {
      const int w = seen[7] - '0';
      ASSERT_TRUE(w >= 0 && w < kWriters) << seen.substr(0, 40);
      const int n = std::stoi(seen.substr(seen.find("save ") + 5));
      ASSERT_EQ(seen, content(w, n));
    }
    running = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (statuses[i] == -1 && ::waitpid(children[i], &statuses[i], WNOHANG) == 0) statuses[i] = -1;
      running = running || statuses[i] == -1;
    }
  }
  for (const int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer's save failed";
  const std::string last = readText(file);
  EXPECT_EQ(last, content(last[7] - '0', kWrites - 1));
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"prefs.json"});
}

// A writer killed mid-write leaves its temporary file; the next start removes those of writers that
// have ended (or that are over an hour old) and nothing else: not a live writer's, not a link, not
// a file that only looks alike.
TEST_F(FileWrite, TemporariesOfKilledWritersAreRemovedAndNothingElse) {
  const fs::path file = dir / "prefs.json";
  std::ofstream(file) << "{}";
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const auto temp = [&](long pid, const char* hex) {
    return "." + file.filename().string() + "." + std::to_string(pid) + "-" + hex + ".tmp";
  };
  const std::string dead = temp(ended, "0123456789abcdef"), live = temp(::getpid(), "fedcba9876543210"),
                    oldLive = temp(::getpid(), "00000000000000aa"), link = temp(ended, "1111111111111111");
  for (const std::string& name : {dead, live, oldLive}) std::ofstream(dir / name) << "half a save";
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::minutes(61);
  fs::last_write_time(dir / oldLive, anHourAgo);
  fs::create_symlink(file, dir / link);
  const std::vector<std::string> lookAlike = {temp(ended, "0123"), ".other.json." + std::to_string(ended) + "-0123456789abcdef.tmp",
                                              temp(ended, "0123456789abcdeg"), "prefs.json.tmp"};
  for (const std::string& name : lookAlike) std::ofstream(dir / name) << "not ours";

  EXPECT_EQ(removeStaleTemporaries(file), 2);
  std::vector<std::string> kept = {"prefs.json", live, link};
  kept.insert(kept.end(), lookAlike.begin(), lookAlike.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(namesIn(dir), kept);
  EXPECT_EQ(readText(file), "{}");
}

// A writer that must not replace anything: a taken name is left exactly as it was (a file, a
// folder, a link and the file a link leads to), and of many processes racing for one free name
// exactly one gets it, whole.
TEST_F(FileWrite, ANewFileNeverReplacesWhatHasItsName) {
  const fs::path file = dir / "kept.png", victim = dir / "victim.txt", link = dir / "link.png";
  ASSERT_TRUE(writeNewFileAtomically(file, "first").value());
  auto again = writeNewFileAtomically(file, "second");
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again) << "the name is taken";
  EXPECT_EQ(readText(file), "first");
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, link);
  auto through = writeNewFileAtomically(link, "picture");
  ASSERT_FALSE(through);
  EXPECT_NE(through.error().find(link.string() + " is a link"), std::string::npos) << through.error();
  EXPECT_EQ(readText(victim), "precious");
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"kept.png", "link.png", "victim.txt"}));

  const fs::path raced = dir / "raced.png";
  constexpr int kWriters = 8;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto won = writeNewFileAtomically(raced, "writer " + std::to_string(w) + std::string(20000, 'x'));
      ::_exit(!won ? 2 : *won ? 0 : 1);
    }
    children.push_back(pid);
  }
  int winners = 0, losers = 0;
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    winners += WEXITSTATUS(status) == 0;
    losers += WEXITSTATUS(status) == 1;
  }
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(losers, kWriters - 1) << "the others are told the name is taken, none fails";
  const std::string won = readText(raced);
  EXPECT_EQ(won.size(), 8u + 20000u);
  EXPECT_EQ(won.rfind("writer ", 0), 0u);
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"kept.png", "link.png", "raced.png", "victim.txt"}));
}

}  // namespace
}  // namespace tinto
