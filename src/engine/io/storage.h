// Where the preferences store keeps its bytes: one blob, read whole and replaced whole. The store
// leans on three promises of every storage, so that a child's progress survives a crash:
//   - read tells "nothing stored yet" (nullopt) apart from "cannot be read" (an error naming what
//     cannot be read and why; the store then leaves it alone: it is neither kept aside nor written);
//   - write is atomic: whatever happens during it (a crash, a power cut), a later read gives
//     the old bytes or the new ones, never a mix;
//   - keepAside moves damaged bytes out of the way and keeps them for rescue; nothing is deleted.
// The desktop keeps a file (written by writeFileAtomically, file_write.h); a browser build
// can keep the blob in the page's storage behind the same interface.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace tinto {

class PrefsStorage {
 public:
  virtual ~PrefsStorage() = default;
  /// The stored bytes; nullopt when nothing is stored yet; an error (naming it, and why) when unreadable.
  virtual Result<std::optional<std::string>> read() = 0;
  /// Replaces the stored bytes atomically; an error says why they were not replaced.
  virtual Result<bool> write(std::string_view bytes) = 0;
  /// Moves the stored bytes aside for rescue: where they are kept now, or an error saying where
  /// they could not go and why.
  virtual Result<std::string> keepAside() = 0;
  /// What the storage is, for messages ("preferences file /home/ana/.local/share/tinto/prefs.json").
  virtual std::string describe() const = 0;
};

/// A file, read by readRegularFile (file_read.h, at most readLimit::kStore bytes) and replaced whole
/// by writeFileAtomically (file_write.h); damaged contents are renamed to `<file>.damaged-N` (the
/// first N not taken), and only when the file is a regular file.
class FilePrefsStorage : public PrefsStorage {
 public:
  explicit FilePrefsStorage(std::filesystem::path file) : file_(std::move(file)) {}
  Result<std::optional<std::string>> read() override;
  Result<bool> write(std::string_view bytes) override;
  Result<std::string> keepAside() override;
  std::string describe() const override { return "preferences file " + file_.string(); }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

/// Bytes in memory (tests, and the model of any other storage). Writes can be made to fail.
class MemoryPrefsStorage : public PrefsStorage {
 public:
  std::optional<std::string> bytes;         // what is stored
  std::vector<std::string> keptAside;       // damaged bytes moved aside, oldest first
  std::optional<std::string> failWritesWith;  // set: every write fails with this reason
  int writes = 0;                           // writes that succeeded

  Result<std::optional<std::string>> read() override { return bytes; }
  Result<bool> write(std::string_view b) override;
  Result<std::string> keepAside() override;
  std::string describe() const override { return "preferences in memory"; }
};

}  // namespace tinto
