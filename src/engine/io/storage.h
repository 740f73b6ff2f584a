// Where the preferences store keeps its bytes: one blob, read whole and replaced whole. The store
// leans on three promises of every storage, so that a child's progress survives a crash:
//   - read tells "nothing stored yet" (nullopt) apart from "cannot be read" (an error naming what
//     cannot be read and why; the store then leaves it alone: it is neither kept aside nor written);
//   - write is atomic: whatever happens during it (a crash, a power cut), a later read gives
//     the old bytes or the new ones, never a mix;
//   - keepAside moves damaged bytes out of the way and keeps them for rescue; nothing is deleted;
//   - update reads, changes and writes the bytes with no other writer of the same storage in
//     between (several games may keep their store in one storage), as far as the storage can
//     keep them out.
// The desktop keeps a file (written by writeFileAtomically, file_write.h); a browser build
// can keep the blob in the page's storage behind the same interface.
#pragma once

#include <filesystem>
#include <functional>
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
  /// What `update` makes of the bytes stored now (nullopt: nothing stored): the bytes to store,
  /// nullopt when they need no write, or an error to leave them as they are.
  using Change = std::function<Result<std::optional<std::string>>(const std::optional<std::string>& stored)>;
  /// Reads the stored bytes, hands them to `change` and writes what it makes of them, no other
  /// writer coming in between; `change` may keep the bytes aside meanwhile. An error when they
  /// cannot be read (`change` is not called), when `change` refuses, or when the write fails.
  /// Here: read, change and write, for storages that only one thread of one process writes.
  virtual Result<bool> update(const Change& change);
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
  /// Under an exclusive lock on the file's folder, which every game's update of a store in that
  /// folder takes (waiting a few seconds at most for a game that holds it).
  Result<bool> update(const Change& change) override;
  std::string describe() const override { return "preferences file " + file_.string(); }
  const std::filesystem::path& file() const { return file_; }

 private:
  Result<std::optional<std::string>> readNow();

  std::filesystem::path file_;
};

/// Bytes in memory (tests, and the model of any other storage). Reads, writes and keeping aside
/// can be made to fail.
class MemoryPrefsStorage : public PrefsStorage {
 public:
  std::optional<std::string> bytes;              // what is stored
  std::vector<std::string> keptAside;            // damaged bytes moved aside, oldest first
  std::optional<std::string> failWritesWith;     // set: every write fails with this reason
  std::optional<std::string> failReadsWith;      // set: every read fails with this reason
  std::optional<std::string> failKeepAsideWith;  // set: keeping aside fails with this reason
  int writes = 0;                                // writes that succeeded

  Result<std::optional<std::string>> read() override;
  Result<bool> write(std::string_view b) override;
  Result<std::string> keepAside() override;
  std::string describe() const override { return "preferences in memory"; }
};

}  // namespace tinto
