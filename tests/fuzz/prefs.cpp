// Fuzzes the preferences store's reading: any stored bytes open as a store (damaged ones kept
// aside and the store empty), and the opened store reads and writes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto storage = std::make_unique<tinto::MemoryPrefsStorage>();
  storage->bytes = std::string(reinterpret_cast<const char*>(data), size);
  tinto::MemoryPrefsStorage* seen = storage.get();
  tinto::Prefs prefs(std::move(storage));
  // Damaged bytes are moved aside untouched, never lost.
  if (!prefs.lastError().empty() && (seen->keptAside.empty() || seen->keptAside.back() != std::string(reinterpret_cast<const char*>(data), size)))
    std::abort();
  for (const std::string& key : prefs.keys()) {
    (void)prefs.getInt(key);
    (void)prefs.getFloat(key);
    (void)prefs.getString(key);
  }
  prefs.setInt("UserLevel", prefs.getInt("UserLevel") + 1);
  // What was written reads back as the same store.
  tinto::Prefs again(std::make_unique<tinto::MemoryPrefsStorage>(*seen));
  if (again.keys() != prefs.keys() || again.getInt("UserLevel") != prefs.getInt("UserLevel")) std::abort();
  return 0;
}
