// The preferences store: a small persistent key-value map that keeps a child's progress, so it
// must never lose or corrupt it. Values are 32-bit ints (the main use), floats and strings.
//
// The store is one JSON object (pretty-printed, keys sorted) kept in a storage (storage.h): a file
// on the desktop. Every change writes the whole object at once and atomically (for a file: to a
// temporary file of its own in the same folder, flushed to disk, renamed over the real file, then
// the folder flushed; see file_write.h), so a process killed at any moment leaves either the old object or the new one.
//
// Faults are reported, never thrown. A damaged store found on opening is kept aside by its storage
// (a file is renamed to `<file>.damaged-N`; nothing is deleted) and the store starts empty; a store
// that cannot be read at all (a folder, a pipe or a device in the file's place, a file too large)
// is left as it is, and the store lives in memory only for the run; a failed write keeps the value
// in memory, logs the reason, and the next write tries again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/io/storage.h"

namespace tinto {

class Prefs {
 public:
  using Value = std::variant<std::int32_t, float, std::string>;

  /// An in-memory store that is never written anywhere (tests, previews).
  Prefs() = default;
  /// Opens the store kept in `file` (absent: empty; created with its folder on the first write); faults go to `log`.
  explicit Prefs(std::filesystem::path file, Log* log = nullptr);
  /// Opens the store kept in `storage`; faults go to `log`.
  explicit Prefs(std::unique_ptr<PrefsStorage> storage, Log* log = nullptr);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  /// The int stored under `key`, or `def` when the key is absent or holds another type.
  std::int32_t getInt(const std::string& key, std::int32_t def = 0) const;
  /// The float stored under `key`, or `def` when the key is absent or holds another type.
  float getFloat(const std::string& key, float def = 0) const;
  /// The string stored under `key`, or `def` when the key is absent or holds another type.
  std::string getString(const std::string& key, const std::string& def = "") const;

  /// Stores an int and saves the store.
  void setInt(const std::string& key, std::int32_t value);
  /// Stores a float and saves the store; NaN and infinities cannot be saved, so they are refused with an error.
  void setFloat(const std::string& key, float value);
  /// Stores a string and saves the store.
  void setString(const std::string& key, std::string value);

  /// The value under `key` as stored, of whatever type; nullptr when absent.
  const Value* find(const std::string& key) const;
  /// For values the store could read but the game cannot use: keeps the stored bytes aside as
  /// damaged (as on opening), logs `why` with where they went, then drops `keys` and saves the rest
  /// (only in memory when the bytes could not be kept aside: they are not written over).
  void keepAsideDamaged(const std::string& why, const std::vector<std::string>& keys);

  /// True when `key` holds a value of any type.
  bool hasKey(const std::string& key) const;
  /// Removes `key` (if present) and saves the store.
  void deleteKey(const std::string& key);
  /// Removes every key and saves the store.
  void deleteAll();
  /// Every key, sorted.
  std::vector<std::string> keys() const;

  /// The last fault (a damaged file on opening, a failed write); empty when there was none.
  const std::string& lastError() const { return lastError_; }
  /// Where a damaged store was kept aside on opening, if it was (for a file: the copy's path).
  std::optional<std::filesystem::path> damagedCopy() const { return damagedCopy_; }
  /// The store file; empty unless the store is kept in a file.
  const std::filesystem::path& file() const;

 private:
  void load();
  void save();
  void report(const std::string& message);

  std::unique_ptr<PrefsStorage> storage_;  // none: never written anywhere
  Log* log_ = nullptr;
  std::map<std::string, Value> values_;
  std::string lastError_;
  std::optional<std::filesystem::path> damagedCopy_;
  std::string lastWriteError_;  // the write fault already logged, so a lasting fault is logged once
};

}  // namespace tinto
