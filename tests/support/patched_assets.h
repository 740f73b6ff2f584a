// A copy of the game's assets with one picture taken out, for a test to put another in its place
// (or none). Every other entry is a link to the real one.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/harness.h"

namespace tinto::testing {

/// The assets without `picture` (a resource path): only the folders on the way to it are made.
class PatchedAssets {
 public:
  explicit PatchedAssets(const std::string& picture)
      : root_(std::filesystem::temp_directory_path() / ("tinto-patched-" + std::to_string(::getpid()))) {
    namespace fs = std::filesystem;
    fs::remove_all(root_);
    const fs::path rel = fs::path("textures") / (picture + ".png");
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
  const std::filesystem::path& picture() const { return picture_; }

 private:
  std::filesystem::path root_, picture_;
};

}  // namespace tinto::testing
