// Running the built `tinto` as a real process, the way scripts and CI use it: a fresh temporary
// folder per test, the command's exit status and its captured output.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

namespace tinto::testing {

struct Outcome {
  int status;
  std::string out, err;
};

/// A whole text file ("" when it cannot be read).
inline std::string readText(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

/// Runs `prefix tinto args` (prefix: e.g. "env -u DISPLAY") with its output captured under `dir`.
inline Outcome runTinto(const std::filesystem::path& dir, const std::string& args, const std::string& prefix = "") {
  const std::filesystem::path out = dir / "out.txt", err = dir / "err.txt";
  const std::string cmd = prefix + (prefix.empty() ? "" : " ") + std::string(TINTO_BINARY) + " " + args + " >" +
                          out.string() + " 2>" + err.string();
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(out), readText(err)};
}

/// Runs tinto with `args` as they are, each one argument whatever bytes it holds (no shell reads
/// them), with its output captured under `dir`.
inline Outcome runTintoArgs(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  const std::filesystem::path out = dir / "out.txt", err = dir / "err.txt";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = {TINTO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TINTO_BINARY, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  int raw = 0;
  if (spawned != 0 || waitpid(pid, &raw, 0) != pid) return {-1, "", "cannot run " + std::string(TINTO_BINARY)};
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(out), readText(err)};
}

/// As runTinto (without a prefix), also giving the most memory the process had resident at once, in MB.
inline Outcome runTintoMeasured(const std::filesystem::path& dir, const std::string& args, long& maxResidentMb) {
  const std::filesystem::path out = dir / "out.txt", err = dir / "err.txt";
  const std::string cmd = "exec " + std::string(TINTO_BINARY) + " " + args + " >" + out.string() + " 2>" + err.string();
  maxResidentMb = -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int raw = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &raw, 0, &usage) != child) return {-1, "", "cannot run " + cmd};
  maxResidentMb = usage.ru_maxrss / 1024;
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(out), readText(err)};
}

/// A test with a fresh, empty folder of its own, removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("tinto-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

}  // namespace tinto::testing
