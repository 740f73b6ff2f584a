#include "engine/io/storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/io/file_write.h"

namespace tinto {

namespace {

namespace fs = std::filesystem;

std::string osReason(int err) { return std::strerror(err); }

// Reads a whole file. Absent (or a path through a non-folder): nullopt and `err` 0; unreadable:
// nullopt and `err` the OS error.
std::optional<std::string> readFile(const fs::path& file, int& err) {
  err = 0;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) err = errno;
    return std::nullopt;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

Result<std::optional<std::string>> FilePrefsStorage::read() {
  // The store is read once, at the start: the moment to clear what killed writers left beside it.
  removeStaleTemporaries(file_);
  int err = 0;
  std::optional<std::string> text = readFile(file_, err);
  if (err != 0) return Error{"cannot be read: " + osReason(err)};
  return text;
}

Result<bool> FilePrefsStorage::write(std::string_view bytes) {
  return writeFileAtomically(file_, bytes);
}

Result<std::string> FilePrefsStorage::keepAside() {
  for (int n = 1;; ++n) {
    const fs::path copy = fs::path(file_.string() + ".damaged-" + std::to_string(n));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(copy, ec))) continue;
    if (::rename(file_.c_str(), copy.c_str()) != 0)
      return Error{"could not keep it aside as " + copy.string() + " (" + osReason(errno) + ")"};
    return copy.string();
  }
}

Result<bool> MemoryPrefsStorage::write(std::string_view b) {
  if (failWritesWith) return Error{*failWritesWith};
  bytes = std::string(b);
  ++writes;
  return true;
}

Result<std::string> MemoryPrefsStorage::keepAside() {
  if (!bytes) return Error{"could not keep it aside: nothing is stored"};
  keptAside.push_back(std::move(*bytes));
  bytes.reset();
  return "copy " + std::to_string(keptAside.size()) + " in memory";
}

}  // namespace tinto
