// Pieces of a canvas that follow the screen's shape rather than the reference rect: a backdrop or a
// dimming that covers the whole screen, a panel kept whole on a narrow screen, and a place of its
// own for a piece on a screen held upright (taller than wide). The engine fits every layout after
// its canvas, in hierarchy order, once a frame; what the scene data gave is kept and is what a
// landscape screen shows, so turning the screen back restores it. A layout owns what it changes (the
// place with `portrait`, the size with a fill or a portrait size, the scale with fitWhole or a
// portrait scale, the colour but its alpha with a portrait colour): give those only to pieces
// that no script moves, sizes or tints.
//
// Fill and fitWhole read the canvas's visible area as centred on the object (its parents up to the
// canvas are expected to sit at the canvas's centre); scales are taken as uniform.
#pragma once

#include "engine/core/color.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace tinto {

class Canvas;

class ScreenLayout : public Component {
  TINTO_COMPONENT(ScreenLayout)
 public:
  enum class Fill {
    None = 0,
    Stretch = 1,  // the rect becomes the whole screen (a plain dimming)
    Cover = 2,    // the rect grows, its aspect kept, until it covers the screen (a picture)
  };
  Fill fill = Fill::None;
  bool fitWhole = false;           // shrink (never grow) so that the rect stays whole on screen
  bool portrait = false;           // on an upright screen, use the placement below
  glm::vec3 portraitPosition{0};   // local position, canvas units
  glm::vec2 portraitSize{0};       // {0,0}: the rect keeps its size
  float portraitScale = 0;         // 0: the scale is kept; else it multiplies the given scale
  Color portraitColor{0, 0, 0, 0};  // the graphic's colour upright (its alpha stays the scripts'); a = 0: kept

  void describe(FieldVisitor& v) override;
  /// Places the object for its canvas's current visible area.
  void fit();

 private:
  bool captured_ = false;
  glm::vec3 position_{0};
  glm::vec2 size_{0};
  glm::vec3 scale_{1};
  Color color_{1, 1, 1, 1};
};

}  // namespace tinto
