// Textures by resource path. "Ui/Level_2/Top03" is the picture assets/textures/Ui/Level_2/Top03.png;
// a path that names no picture gives an empty result, silently, as the game expects of a missing
// picture. A picture that exists but cannot be read is a data error: it is reported once, naming
// the file and the fault, and also reads as empty. Paths that would leave the assets folder name
// nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/texture.h"

namespace tinto {

class Resources {
 public:
  using ErrorSink = std::function<void(const std::string&)>;
  explicit Resources(std::filesystem::path assetsRoot, ErrorSink onError = {});

  const std::filesystem::path& root() const { return root_; }
  /// The texture at a resource path (loaded once, then shared), or nullptr.
  std::shared_ptr<Texture> texture(const std::string& resourcePath);
  /// The file for a resource path inside `folder` with extension `ext`, or nothing when the path is
  /// empty, absolute, or steps outside the folder.
  std::optional<std::filesystem::path> locate(std::string_view folder, std::string_view resourcePath,
                                              std::string_view ext) const;
  /// Forgets the loaded textures (a changed assets folder).
  void clear() { textures_.clear(); }

 private:
  std::filesystem::path root_;
  ErrorSink onError_;
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
};

}  // namespace tinto
