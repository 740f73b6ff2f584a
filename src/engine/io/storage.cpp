#include "engine/io/storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/io/file_read.h"
#include "engine/io/file_write.h"

namespace tinto {

namespace {

namespace fs = std::filesystem;

std::string osReason(int err) { return std::strerror(err); }

}  // namespace

Result<std::optional<std::string>> FilePrefsStorage::read() {
  // The store is read once, at the start: the moment to clear what killed writers left beside it.
  removeStaleTemporaries(file_);
  return readRegularFileIfPresent(file_, readLimit::kStore);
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
