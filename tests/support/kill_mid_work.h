// A writer killed in the middle of its work, as a power cut or a closed tab would stop it: the
// child process runs `work(report)` and writes a number to `report` each time a piece of work is
// done; once it has reported at least once, it is given `delay` more and then killed (SIGKILL).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace tinto::testing {

/// The numbers the child reported before it died, in order; nullopt when it could not be run or
/// reported nothing. `work` never returns in a child that is to be killed (the child exits if it does).
inline std::optional<std::vector<std::int32_t>> killMidWork(const std::function<void(int report)>& work,
                                                            std::chrono::milliseconds delay) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(fds[0]);
    work(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::vector<std::int32_t> reported;
  std::int32_t v = 0;
  const bool started = ::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v);
  if (started) reported.push_back(v);
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  while (::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) reported.push_back(v);
  ::close(fds[0]);
  if (!started) return std::nullopt;
  return reported;
}

/// Reports `n` through `report` (in the child of killMidWork); false when the parent has gone.
inline bool reportDone(int report, std::int32_t n) { return ::write(report, &n, sizeof n) == static_cast<ssize_t>(sizeof n); }

}  // namespace tinto::testing
