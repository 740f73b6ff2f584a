// A copy of the game's assets with one file taken out, for a test to put another in its place
// (or none). Every other entry is a link to the real one.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/harness.h"

namespace tinto::testing {

/// A file of the assets by its path under them ("scenes/0-Launch.json").
struct AssetFile {
  std::filesystem::path rel;
};

/// The assets without one file: only the folders on the way to it are made.
class PatchedAssets {
 public:
  /// Without the picture `picture` (a resource path): the file it is read from.
  explicit PatchedAssets(const std::string& picture) : PatchedAssets(AssetFile{pictureFile(picture)}) {}
  /// Without `file`.
  explicit PatchedAssets(const AssetFile& file)
      : root_(std::filesystem::temp_directory_path() / ("tinto-patched-" + std::to_string(::getpid()))) {
    namespace fs = std::filesystem;
    fs::remove_all(root_);
    const fs::path& rel = file.rel;
    fs::path from = sourceDir() / "assets";
    fs::path to = root_;
    for (auto part = rel.begin(); part != rel.end(); ++part) {
      fs::create_directories(to);
      for (const auto& entry : fs::directory_iterator(from))
        if (entry.path().filename() != *part) fs::create_symlink(entry.path(), to / entry.path().filename());
      from /= *part;
      to /= *part;
    }
    picture_ = to;
  }
  ~PatchedAssets() { std::filesystem::remove_all(root_); }
  const std::filesystem::path& root() const { return root_; }
  /// Where the file taken out was (for a picture: where the picture was).
  const std::filesystem::path& picture() const { return picture_; }
  const std::filesystem::path& file() const { return picture_; }

 private:
  static std::filesystem::path pictureFile(const std::string& picture) {
    const std::filesystem::path base = std::filesystem::path("textures") / picture;
    for (const char* ext : {".webp", ".png", ".mask.webp"})
      if (std::filesystem::exists(sourceDir() / "assets" / (base.string() + ext))) return base.string() + ext;
    return base.string() + ".webp";
  }
  std::filesystem::path root_, picture_;
};

}  // namespace tinto::testing
