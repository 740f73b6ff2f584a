// A renderer's material: named colour properties that drawing applies. "_Color" is the main
// colour, multiplied into whatever the renderer draws (its alpha fades it); other names are kept
// for the scripts that set and read them. A material starts opaque white.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/core/color.h"

namespace tinto {

class Material {
 public:
  static constexpr std::string_view kColor = "_Color";

  void SetColor(std::string_view property, Color c) {
    if (property == kColor)
      color = c;
    else
      others_[std::string(property)] = c;
  }
  /// The property's colour; opaque white when it was never set.
  Color GetColor(std::string_view property) const {
    if (property == kColor) return color;
    auto it = others_.find(std::string(property));
    return it == others_.end() ? Color{1, 1, 1, 1} : it->second;
  }

  Color color{1, 1, 1, 1};  // "_Color"

 private:
  std::map<std::string, Color> others_;
};

// A component that draws through a material (the renderers of world objects).
class WithMaterial {
 public:
  virtual ~WithMaterial() = default;
  Material material;
};

}  // namespace tinto
