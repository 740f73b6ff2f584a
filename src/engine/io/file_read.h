// The one way the game reads a file: stores, settings, scenes, templates, skeletons, pictures,
// sounds, fonts and input scripts. A file is read only when it is a regular file (a link to one
// is followed; assets may be links) of at most a stated size:
//   - a named pipe, a device, a folder or a socket in its place is refused before anything waits
//     on it or reads from it: it is opened without blocking, never read, and left as it is;
//   - a file larger than its limit is refused by its size, before its bytes take memory, and one
//     that grows past the limit while it is read is refused too.
// Errors name the file and what it is or why it cannot be read; they never throw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"

namespace tinto {

/// The most bytes each kind of file may have: far beyond any real one, far below what fills memory.
namespace readLimit {
inline constexpr std::uint64_t kMiB = 1024 * 1024;
inline constexpr std::uint64_t kStore = 1 * kMiB;         // prefs.json, settings.json, sound.json
inline constexpr std::uint64_t kScene = 64 * kMiB;        // scenes, templates, skeletons
inline constexpr std::uint64_t kInputScript = 64 * kMiB;  // --input
inline constexpr std::uint64_t kPicture = 64 * kMiB;      // PNG and WebP files
inline constexpr std::uint64_t kSound = 64 * kMiB;        // OGG files
inline constexpr std::uint64_t kFont = 32 * kMiB;         // font files
}  // namespace readLimit

/// The whole of `file`, or an error naming it: "F: cannot open (reason)", "F is a named pipe, not
/// a regular file" (or a device, a folder, a socket), "F is a link that leads nowhere",
/// "F is too large: N bytes, over the limit of L bytes" (or "more than the limit", for a file that
/// grew past it while it was read).
Result<std::string> readRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes);
Result<std::vector<unsigned char>> readRegularFileBytes(const std::filesystem::path& file, std::uint64_t maxBytes);

/// As readRegularFile, but nothing there (nor a folder on the way) is nullopt rather than an error.
Result<std::optional<std::string>> readRegularFileIfPresent(const std::filesystem::path& file, std::uint64_t maxBytes);

/// The first `bytes` bytes of `file` (fewer when it is shorter), refused as readRegularFile refuses
/// what is not a regular file; its size does not matter.
Result<std::string> readRegularFileHead(const std::filesystem::path& file, std::size_t bytes);

}  // namespace tinto
