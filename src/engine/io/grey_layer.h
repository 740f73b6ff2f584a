// The colouring screen's grey layers ("Ui/Level_2/Top03") are kept small on disk: one seamless
// hatch tile for all of them (kGreyTile) and, per layer, an 8-bit grey mask, its alpha
// ("Top03.mask.webp"). Composed, they are the RGBA picture the game draws and rubs: the tile's
// colour repeated from the picture's top-left corner, the mask as alpha.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/result.h"
#include "engine/core/texture.h"

namespace tinto {

/// The hatch tile's resource path.
inline constexpr const char* kGreyTile = "Ui/GreyTile";
/// What a grey layer's mask file adds to its resource path.
inline constexpr const char* kMaskSuffix = ".mask.webp";

/// Turns `layer`, a decoded mask (grey: its red channel is the alpha), into the grey layer in one
/// pass: each pixel the tile's colour at that place, tiled from the top-left corner, with the
/// mask's grey as alpha. Writes the pixels only, for a picture nobody has drawn yet.
void composeGreyLayer(Texture& layer, const Texture& tile);

/// Reads a mask file and the tile file and composes them into a new texture (already applied)
/// tagged with `resourcePath`; a fault names the file it is in.
Result<std::shared_ptr<Texture>> loadGreyLayer(const std::filesystem::path& mask, const std::filesystem::path& tile,
                                               std::string resourcePath);

}  // namespace tinto
