#include "engine/io/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "engine/io/internal/file_kind.h"

namespace tinto {

namespace {

namespace fs = std::filesystem;

std::string reason(int err) { return std::strerror(err); }

std::string refusal(const fs::path& file, mode_t mode) {
  return file.string() + " is " + fileKindOf(mode) + ", not a regular file; it was left as it is";
}

// A name no other writer picks: the target's name (hidden), the process id (processes forked with
// the same random state still differ) and 64 random bits (threads and reused ids differ).
fs::path tempBeside(const fs::path& file) {
  static thread_local std::mt19937_64 bits{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                           std::random_device{}()};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%ld-%016llx.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(bits()));
  // Cut, so that a target whose name is near the longest a folder takes still gets a temporary file.
  return file.parent_path() / ("." + file.filename().string().substr(0, 150) + suffix);
}

// The process id in a name that tempBeside gave one of `target`'s temporary files (of any file's,
// when `target` is null), or -1 for any other name: "<head>.<pid>-<16 hex digits>.tmp".
long writerOf(const std::string& name, const std::string* target) {
  constexpr std::size_t kTail = 1 + 16 + 4;  // "-<16 hex digits>.tmp"
  if (name.size() < kTail + 3 || name.compare(name.size() - 4, 4, ".tmp") != 0) return -1;
  const std::size_t dash = name.size() - kTail;
  if (name[dash] != '-') return -1;
  for (std::size_t i = dash + 1; i < dash + 17; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return -1;
  std::size_t dot = dash;
  while (dot > 0 && std::isdigit(static_cast<unsigned char>(name[dot - 1]))) --dot;
  if (dot == dash || dash - dot > 9 || dot < 2 || name[dot - 1] != '.') return -1;
  const std::string head = name.substr(0, dot - 1);
  if (target != nullptr ? head != "." + target->substr(0, 150) : (head.size() < 2 || head[0] != '.')) return -1;
  return std::stol(name.substr(dot, dash - dot));
}

// Removes the stale temporary files in `folder` of `target` (of any file, when null).
int removeStale(const fs::path& folder, const std::string* target) {
  std::error_code ec;
  int removed = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = writerOf(it->path().filename().string(), target);
    struct stat st {};
    if (pid <= 0 || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool ended = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    const bool old = std::time(nullptr) - st.st_mtime > 3600;
    if ((ended || old) && ::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

// Writes all of `bytes` to `fd`; 0 or the OS error.
int writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::string unreplaceableReason(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return refusal(file, st.st_mode);
}

Result<std::FILE*> openForAppending(const fs::path& file, bool truncate) {
  if (std::string why = unreplaceableReason(file); !why.empty()) return Error{std::move(why)};
  // Non-blocking, so that a pipe put in the file's place meanwhile cannot hold the open up.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  const int fd = ::open(file.c_str(), flags, 0666);
  if (fd < 0) return Error{"cannot open " + file.string() + " (" + reason(errno) + ")"};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Error{"cannot open " + file.string() + " (" + reason(err) + ")"};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{refusal(file, st.st_mode)};
  }
  ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
  std::FILE* f = ::fdopen(fd, "a");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    return Error{"cannot open " + file.string() + " (" + reason(err) + ")"};
  }
  return f;
}

namespace {

// Puts the temporary file in `file`'s place: replacing what is there, or, when `replace` is false,
// only if nothing is there (a hard link is made atomically or not at all; where the file system
// has no hard links, the name is checked just before the rename). False when the name is taken.
Result<bool> putInPlace(const fs::path& temp, const fs::path& file, bool replace) {
  if (replace) {
    if (::rename(temp.c_str(), file.c_str()) == 0) return true;
  } else if (::link(temp.c_str(), file.c_str()) == 0) {
    ::unlink(temp.c_str());
    return true;
  } else if (errno == EEXIST) {
    ::unlink(temp.c_str());
    return false;
  } else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) {
      ::unlink(temp.c_str());
      return false;
    }
    if (::rename(temp.c_str(), file.c_str()) == 0) return true;
  }
  const int err = errno;
  ::unlink(temp.c_str());
  return Error{"cannot " + std::string(replace ? "rename " : "link ") + temp.string() + " to " + file.string() + " (" +
               reason(err) + ")"};
}

Result<bool> writeWhole(const fs::path& file, std::string_view bytes, bool replace) {
  if (file.empty() || !file.has_filename()) return Error{"\"" + file.string() + "\" names no file"};
  const fs::path target = file.has_parent_path() ? file : fs::path(".") / file;
  const fs::path folder = target.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error{"cannot create folder " + folder.string() + " (" + ec.message() + ")"};
  if (std::string why = unreplaceableReason(file); !why.empty()) return Error{std::move(why)};

  // The new file keeps the old one's permissions; a new file gets the usual ones (umask applies).
  struct stat old {};
  const bool replacing = ::lstat(file.c_str(), &old) == 0;
  if (replacing && !replace) return false;

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = tempBeside(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Error{"cannot create a temporary file in " + folder.string() + " (" + reason(errno) + ")"};

  auto fail = [&](const std::string& what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Error{"cannot " + what + " (" + reason(err) + ")"};
  };
  if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) return fail("set the permissions of " + temp.string(), errno);
  if (const int err = writeAll(fd, bytes); err != 0) return fail("write " + temp.string(), err);
  if (::fsync(fd) != 0) return fail("flush " + temp.string() + " to disk", errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("close " + temp.string(), errno);
  // Checked again at the last moment: something may have taken the target's place meanwhile.
  if (std::string why = unreplaceableReason(file); !why.empty()) {
    ::unlink(temp.c_str());
    return Error{std::move(why)};
  }
  auto placed = putInPlace(temp, file, replace);
  if (!placed || !*placed) return placed;

  // The rename itself is only durable once the folder's entry is on disk.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Error{"cannot open folder " + folder.string() + " to flush it (" + reason(errno) + ")"};
  const int synced = ::fsync(dir);
  const int err = errno;
  ::close(dir);
  if (synced != 0) return Error{"cannot flush folder " + folder.string() + " to disk (" + reason(err) + ")"};
  return true;
}

}  // namespace

Result<bool> writeFileAtomically(const fs::path& file, std::string_view bytes) { return writeWhole(file, bytes, true); }

Result<bool> writeNewFileAtomically(const fs::path& file, std::string_view bytes) {
  return writeWhole(file, bytes, false);
}

int removeStaleTemporaries(const fs::path& file) {
  const std::string target = file.filename().string();
  return removeStale(file.parent_path().empty() ? fs::path(".") : file.parent_path(), &target);
}

int removeStaleTemporariesIn(const fs::path& folder) { return removeStale(folder, nullptr); }

}  // namespace tinto
