// Fuzzes the settings file: any file gives the built-in settings overridden where the file is
// sound, each value of its default's kind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/io/settings.h"
#include "game/startup/start_scene.h"

// Writes the input to a temporary file, loads it over the startup defaults and aborts if a
// default's key comes back as another JSON type. The keys that result are then read through the
// three typed getters, whose values are dropped because only a crash matters there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tinto_fuzz_settings_" + std::to_string(getpid()) + ".json");
  {
    // The inner block closes the stream, so the bytes are written out before Settings opens the
    // file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tinto::Log log;
  log.setEchoErrors(false);
  const nlohmann::json defaults = tinto::startupSettingsDefaults();
  const tinto::Settings settings(file, defaults, &log);
  for (const auto& [key, value] : defaults.items())
    if (settings.get(key).type() != value.type() && !(value.is_number() && settings.get(key).is_number())) std::abort();
  for (const auto& [key, value] : settings.all().items()) {
    (void)settings.getString(key);
    (void)settings.getInt(key);
    (void)settings.getBool(key);
  }
  return 0;
}
