// Reading PNG and lossless WebP files, writing PNG files. Textures are bottom-up and files top-down,
// so rows are flipped both ways here and nowhere else. Bad files are data errors: they come back as one message naming the
// file and the fault. Saving goes through writeFileAtomically (file_write.h), so a process killed
// while writing leaves either the old file or the new one, never half a PNG.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/result.h"
#include "engine/core/texture.h"

namespace tinto {

/// Largest accepted width or height of an image, read or written, in pixels.
inline constexpr int kMaxImageSide = 16384;
/// The most pixels a picture read from a file may have (4096 x 4096, 64 MB decoded; the game's
/// largest is 1920 x 1080). The header says the size, so a small file that claims more is refused
/// before anything is allocated for it.
inline constexpr int kMaxPictureSide = 4096;
inline constexpr long long kMaxPicturePixels = static_cast<long long>(kMaxPictureSide) * kMaxPictureSide;

struct ImageSize {
  int width = 0, height = 0;
};
/// The size a PNG file's header gives, without decoding it; nothing when the header is unreadable
/// or gives a size that would be refused.
std::optional<ImageSize> readPngSize(const std::filesystem::path& file);
/// The same for a PNG or a WebP file, told apart by their first bytes.
std::optional<ImageSize> readPictureSize(const std::filesystem::path& file);
/// Working memory a thread can keep between decodes: fresh pages cost more than the decoding.
using DecodeScratch = std::vector<unsigned char>;
/// Reads a PNG file into a new texture (already applied, so version() is 1) tagged with `resourcePath`.
Result<std::shared_ptr<Texture>> loadPng(const std::filesystem::path& file, std::string resourcePath = {},
                                         DecodeScratch* scratch = nullptr);
/// Decodes PNG bytes into a new texture (already applied); `name` only names the image in error messages.
Result<std::shared_ptr<Texture>> decodePng(const std::vector<unsigned char>& bytes, std::string name);
/// Reads a PNG or a WebP file (told apart by their first bytes) into a new texture, as loadPng.
Result<std::shared_ptr<Texture>> loadPicture(const std::filesystem::path& file, std::string resourcePath = {},
                                             DecodeScratch* scratch = nullptr);
/// Decodes WebP bytes into a new texture (already applied), RGB kept under clear pixels; `name`
/// only names the image in error messages. A header claiming more than a picture may have is
/// refused before anything is decoded.
Result<std::shared_ptr<Texture>> decodeWebp(const std::vector<unsigned char>& bytes, std::string name);
/// `width` x `height` RGBA pixels, given bottom row first, as the bytes of a PNG file.
Result<std::string> encodePng(int width, int height, const Color32* bottomUpRows);
/// Writes `width` x `height` RGBA pixels, given bottom row first, as a PNG; true on success.
Result<bool> savePng(const std::filesystem::path& file, int width, int height, const Color32* bottomUpRows);
/// Writes the texture's current pixels (not only the applied ones) as a PNG; true on success.
Result<bool> savePng(const std::filesystem::path& file, const Texture& texture);

}  // namespace tinto
