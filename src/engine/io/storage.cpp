#include "engine/io/storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/io/file_read.h"
#include "engine/io/file_write.h"

namespace tinto {

namespace {

namespace fs = std::filesystem;

std::string osReason(int err) { return std::strerror(err); }

// An exclusive lock on a folder for as long as it lives (flock: the system drops it when the
// process ends, however it ends). A folder rather than a lock file beside the store: nothing is
// added to the data folder, and nothing there can be swapped for a link.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows in the write, which names it
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // A game holds the lock only while it reads and writes a small file; one that holds it for
    // seconds is stopped, and waiting for it longer would stop this game too.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > giveUp) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// The middle and the end of an update, once the bytes are read.
Result<bool> changeAndWrite(PrefsStorage& storage, const Result<std::optional<std::string>>& stored,
                            const PrefsStorage::Change& change) {
  if (!stored) return Error{stored.error()};
  auto bytes = change(*stored);
  if (!bytes) return Error{bytes.error()};
  if (!*bytes) return true;
  return storage.write(**bytes);
}

}  // namespace

Result<bool> PrefsStorage::update(const Change& change) { return changeAndWrite(*this, read(), change); }

Result<std::optional<std::string>> FilePrefsStorage::read() {
  // The store is opened once, at the start: the moment to clear what killed writers left beside it.
  removeStaleTemporaries(file_);
  return readNow();
}

Result<std::optional<std::string>> FilePrefsStorage::readNow() {
  return readRegularFileIfPresent(file_, readLimit::kStore);
}

Result<bool> FilePrefsStorage::update(const Change& change) {
  const FolderLock lock(file_.has_parent_path() ? file_.parent_path() : fs::path("."));
  auto stored = readNow();
  // Something other than a file in the store's place is what the write would refuse: say that.
  if (!stored)
    if (std::string why = unreplaceableReason(file_); !why.empty()) return Error{std::move(why)};
  return changeAndWrite(*this, stored, change);
}

Result<bool> FilePrefsStorage::write(std::string_view bytes) {
  return writeFileAtomically(file_, bytes);
}

Result<std::string> FilePrefsStorage::keepAside() {
  // Only ever a file: whatever else stands here was never read as a store and stays where it is.
  if (std::string why = unreplaceableReason(file_); !why.empty()) return Error{"could not keep it aside: " + why};
  for (int n = 1;; ++n) {
    const fs::path copy = fs::path(file_.string() + ".damaged-" + std::to_string(n));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(copy, ec))) continue;
    if (::rename(file_.c_str(), copy.c_str()) != 0)
      return Error{"could not keep it aside as " + copy.string() + " (" + osReason(errno) + ")"};
    return copy.string();
  }
}

Result<std::optional<std::string>> MemoryPrefsStorage::read() {
  if (failReadsWith) return Error{describe() + " cannot be read: " + *failReadsWith};
  return bytes;
}

Result<bool> MemoryPrefsStorage::write(std::string_view b) {
  if (failWritesWith) return Error{*failWritesWith};
  bytes = std::string(b);
  ++writes;
  return true;
}

Result<std::string> MemoryPrefsStorage::keepAside() {
  if (failKeepAsideWith) return Error{*failKeepAsideWith};
  if (!bytes) return Error{"could not keep it aside: nothing is stored"};
  keptAside.push_back(std::move(*bytes));
  bytes.reset();
  return "copy " + std::to_string(keptAside.size()) + " in memory";
}

}  // namespace tinto
