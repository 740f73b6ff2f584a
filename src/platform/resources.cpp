/*
 * Turns a resource path into a file under the assets root and hands out shared textures from a map
 * keyed by that path. A lookup that finds nothing, or a picture that fails to load, is stored as
 * null, so neither the search nor the error report repeats until clear().
 */
#include "platform/resources.h"

#include <system_error>

#include "platform/image_io.h"

namespace tinto {

Resources::Resources(std::filesystem::path assetsRoot, ErrorSink onError)
    : root_(std::move(assetsRoot)), onError_(std::move(onError)) {}

std::optional<std::filesystem::path> Resources::locate(std::string_view folder, std::string_view resourcePath,
                                                       std::string_view ext) const {
  // A leading slash must go because joining an absolute path with operator/ would drop root_.
  if (resourcePath.empty() || resourcePath.front() == '/' || resourcePath.find('\\') != std::string_view::npos ||
      resourcePath.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::filesystem::path rel(resourcePath);
  for (const auto& part : rel)
    if (part == ".." || part == ".") return std::nullopt;
  std::filesystem::path file = root_ / folder / rel;
  // Appending keeps dots in the name: "Top.v2" becomes "Top.v2.png".
  file += ext;
  return file;
}

std::shared_ptr<Texture> Resources::texture(const std::string& resourcePath) {
  if (auto it = textures_.find(resourcePath); it != textures_.end()) return it->second;
  std::shared_ptr<Texture> tex;
  if (auto file = locate("textures", resourcePath, ".png")) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(*file, ec)) {
      auto loaded = loadPng(*file, resourcePath);
      if (loaded)
        tex = *loaded;
      else if (onError_)
        onError_(loaded.error());
    }
  }
  textures_[resourcePath] = tex;  // a missing picture is looked for once
  return tex;
}

}  // namespace tinto
