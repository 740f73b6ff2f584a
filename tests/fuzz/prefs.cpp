// Fuzzes the preferences store's reading: any stored bytes open as a store (damaged ones kept
// aside and the store empty), and the opened store reads and writes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/io/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto storage = std::make_unique<tinto::MemoryPrefsStorage>();
  storage->bytes = bytes;
  tinto::MemoryPrefsStorage* seen = storage.get();
  tinto::Prefs prefs(std::move(storage));
  // Damaged bytes are moved aside untouched, never lost.
  if (!prefs.lastError().empty() && (seen->keptAside.empty() || seen->keptAside.back() != bytes)) std::abort();
  prefs.setInt("UserLevel", 3);
  // What was written reads back as the same store, value for value.
  tinto::Prefs again(std::make_unique<tinto::MemoryPrefsStorage>(*seen));
  if (!again.lastError().empty() || again.keys() != prefs.keys()) std::abort();
  for (const std::string& key : prefs.keys())
    if (again.getInt(key) != prefs.getInt(key) || again.getString(key) != prefs.getString(key) ||
        !(again.getFloat(key) == prefs.getFloat(key)))
      std::abort();
  return 0;
}
