/*
 * Keeps one blob of bytes in a file or in memory, with failures returned as values that carry a
 * reason. The file side works on raw descriptors: a read loops to the end of the file, and a write
 * fills a neighbouring temporary file that takes the real name only once its data is flushed.
 * Moving bytes aside renames the file, so a later read finds nothing stored. The memory side does
 * the same with an optional string.
 */
#include "platform/storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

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
    // A signal came before any byte was read, so repeating the call loses nothing.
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

// Writes `text` to `file` through `<file>.tmp` and a rename, flushing the data and then the
// folder, so a crash at any point leaves the old file or the new one. Returns the fault, or "".
std::string writeAtomically(const fs::path& file, std::string_view text) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return "cannot create folder " + folder.string() + " (" + ec.message() + ")";

  const fs::path tmp = fs::path(file.string() + ".tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot open " + tmp.string() + " (" + osReason(errno) + ")";
  // Callers pass `open` as false once close has been called, since the descriptor must not be
  // closed twice. The error number arrives by value, before close and unlink can overwrite errno.
  auto fail = [&](const std::string& what, int err, bool open) {
    if (open) ::close(fd);
    ::unlink(tmp.c_str());
    return "cannot " + what + " (" + osReason(err) + ")";
  };
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write " + tmp.string(), errno, true);
    // A write may take fewer bytes than asked: if 4 of 10 go out, the next call starts at offset 4
    // and asks for 6.
    done += static_cast<std::size_t>(n);
  }
  // Must come before the rename, or the new name could reach the disk ahead of its contents.
  if (::fsync(fd) != 0) return fail("flush " + tmp.string() + " to disk", errno, true);
  if (::close(fd) != 0) return fail("close " + tmp.string(), errno, false);
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    return fail("rename " + tmp.string() + " to " + file.string(), errno, false);
  }
  // The rename itself is only durable once the folder's entry is on disk.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return "cannot open folder " + folder.string() + " to flush it (" + osReason(errno) + ")";
  const int synced = ::fsync(dir);
  // Saved here because close may change errno.
  const int err = errno;
  ::close(dir);
  if (synced != 0) return "cannot flush folder " + folder.string() + " to disk (" + osReason(err) + ")";
  return {};
}

}  // namespace

Result<std::optional<std::string>> FilePrefsStorage::read() {
  int err = 0;
  std::optional<std::string> text = readFile(file_, err);
  if (err != 0) return Error{"cannot be read: " + osReason(err)};
  return text;
}

Result<bool> FilePrefsStorage::write(std::string_view bytes) {
  std::string fault = writeAtomically(file_, bytes);
  if (!fault.empty()) return Error{std::move(fault)};
  return true;
}

Result<std::string> FilePrefsStorage::keepAside() {
  for (int n = 1;; ++n) {
    const fs::path copy = fs::path(file_.string() + ".damaged-" + std::to_string(n));
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link also counts as taken and is
    // not renamed over.
    if (fs::exists(fs::symlink_status(copy, ec))) continue;
    if (::rename(file_.c_str(), copy.c_str()) != 0)
      return Error{"could not keep it aside as " + copy.string() + " (" + osReason(errno) + ")"};
    return copy.string();
  }
}

Result<bool> MemoryPrefsStorage::write(std::string_view b) {
  // Tested before anything changes, so a failed write leaves the bytes and the count as they were.
  if (failWritesWith) return Error{*failWritesWith};
  bytes = std::string(b);
  ++writes;
  return true;
}

Result<std::string> MemoryPrefsStorage::keepAside() {
  if (!bytes) return Error{"could not keep it aside: nothing is stored"};
  keptAside.push_back(std::move(*bytes));
  // Moving the string out leaves the optional engaged; the reset makes the next read report
  // nothing stored.
  bytes.reset();
  return "copy " + std::to_string(keptAside.size()) + " in memory";
}

}  // namespace tinto
