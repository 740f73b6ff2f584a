// The preferences store: a small persistent key-value map that keeps a child's progress, so it
// must never lose or corrupt it. Values are 32-bit ints (the main use), floats and strings.
//
// The store is one JSON object (pretty-printed, keys sorted) kept in a storage (storage.h): a file
// on the desktop. Every change writes the whole object at once and atomically (for a file: to a
// temporary file of its own in the same folder, flushed to disk, renamed over the real file, then
// the folder flushed; see file_write.h), so a process killed at any moment leaves either the old object or the new one.
//
// Several games may keep one store (two windows on one data folder, two tabs of one page). So a
// save never writes this game's picture of the store over what is stored: it reads the stored
// object again, with no other game's save in between (PrefsStorage::update), and merges key by
// key: a key this game changed since it last read the store takes this game's value, by the key's
// rule (see Merge); every other key keeps the stored value, which this game then reads too.
//
// Faults are reported, never thrown. Damage is kept aside by the storage before anything is
// written (a file is renamed to `<file>.damaged-N`; nothing is deleted): a store that is not a
// JSON object starts empty, and a value of a type the store cannot hold (null, an object, a number
// beyond its range, ...) costs only its own key, which the error names. A store that exists but
// cannot be read (a file it may not read, a folder, a pipe or a device in the file's place, a file
// too large) is left as it is: the game plays on with what it has in memory and saves nothing over it. A failed write keeps the value in memory, logs the reason, and the next write tries again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/io/storage.h"

namespace tinto {

class Prefs {
 public:
  using Value = std::variant<std::int32_t, float, std::string>;

  /// How a key this game changed meets the value stored under it meanwhile.
  enum class Merge {
    Latest,    // this game's change wins (every key without a rule of its own)
    Furthest,  // progress: the further of the two by the key's Rank wins; it never goes back
    Own,       // this game's place in play: saved as Latest, and once this game has set it, it
               // keeps reading its own value whatever other games store under it
  };
  /// How far a value has got, for Furthest; nullopt when it tells nothing (any value that tells
  /// something is further).
  using Rank = std::optional<int> (*)(const Value&);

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

  /// Gives `key` its merge rule (`rank` is required for Furthest).
  void mergeAs(const std::string& key, Merge rule, Rank rank = nullptr);
  /// Reads what other games stored meanwhile into this store now, by the same rules (the page does
  /// it when another tab has saved); writes only to keep damage aside.
  void refresh();

  /// True when `key` holds a value of any type.
  bool hasKey(const std::string& key) const;
  /// Removes `key` (if present) and saves the store.
  void deleteKey(const std::string& key);
  /// Removes every key and saves the store: the clear-all, whatever other games stored.
  void deleteAll();
  /// Every key, sorted.
  std::vector<std::string> keys() const;

  /// The last fault (damage kept aside, a store that cannot be read, a failed write); empty when
  /// there was none.
  const std::string& lastError() const { return lastError_; }
  /// Where a damaged store was kept aside on opening, if it was (for a file: the copy's path).
  std::optional<std::filesystem::path> damagedCopy() const { return damagedCopy_; }
  /// The store file; empty unless the store is kept in a file.
  const std::filesystem::path& file() const;

 private:
  struct Rule {
    Merge merge = Merge::Latest;
    Rank rank = nullptr;
  };

  void load();
  void save();
  void changed(const std::string& key);
  /// Merges `stored` with this game's changes: this game's store becomes the merged one, and the
  /// result is the bytes to store (nullopt: they need no write). Damage in `stored` is kept aside
  /// first, or when `keepAside` is false, left for a save and refused (an error, nothing merged).
  Result<std::optional<std::string>> merge(const std::optional<std::string>& stored, bool keepAside);
  void report(const std::string& message);
  void reportOnce(const std::string& message);

  std::unique_ptr<PrefsStorage> storage_;  // none: never written anywhere
  Log* log_ = nullptr;
  std::map<std::string, Value> values_;
  std::map<std::string, Rule> rules_;
  std::set<std::string> changed_;  // keys set or removed since the store was last read
  std::set<std::string> own_;      // keys of the Own rule this game has set
  bool cleared_ = false;           // deleteAll since the store was last read: nothing stored counts
  std::map<std::string, Value> unusable_;  // values the game found it cannot use, still to keep aside
  std::string unusableWhy_;
  std::string lastError_;
  std::optional<std::filesystem::path> damagedCopy_;
  std::string lastSaidFault_;  // the save fault already logged, so a lasting fault is logged once
};

}  // namespace tinto
