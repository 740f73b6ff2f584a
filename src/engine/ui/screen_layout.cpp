#include "engine/ui/screen_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/ui.h"

namespace tinto {

namespace {

// Sets a value only when it moved, so that a steady screen leaves the object's numbers alone.
template <typename V>
void setIfMoved(const V& now, const V& want, auto&& set) {
  for (int i = 0; i < V::length(); ++i)
    if (std::fabs(now[i] - want[i]) > 1e-3f) return set(want);
}

}  // namespace

void ScreenLayout::describe(FieldVisitor& v) {
  v.field("fill", fill);
  v.field("fitWhole", fitWhole);
  v.field("portrait", portrait);
  v.field("portraitPosition", portraitPosition);
  v.field("portraitSize", portraitSize);
  v.field("portraitScale", portraitScale);
  v.field("portraitColor", portraitColor);
}

void ScreenLayout::fit() {
  Canvas* canvas = rootCanvasOf(gameObject());
  if (!canvas || &canvas->gameObject() == &gameObject()) return;
  Transform& t = transform();
  if (!captured_) {
    position_ = t.localPosition();
    size_ = t.size();
    scale_ = t.localScale();
    if (const Graphic* g = gameObject().getComponent<Graphic>()) color_ = g->color;
    captured_ = true;
  }
  const glm::vec2 visible = canvas->visibleSize();
  const bool upright = portrait && visible.y > visible.x;
  const bool rescale = fitWhole || portraitScale > 0;  // else the scale is the scripts' (a pop-in)
  glm::vec3 position = upright ? portraitPosition : position_;
  const bool hasPortraitSize = portraitSize.x > 0 && portraitSize.y > 0;
  glm::vec2 size = upright && hasPortraitSize ? portraitSize : size_;
  glm::vec3 scale = upright && portraitScale > 0 ? scale_ * portraitScale : scale_;

  // The scale of the parents below the canvas: the visible area in this object's parent's units.
  float parents = 1;
  for (const GameObject* p = t.parent(); p && p != &canvas->gameObject(); p = p->transform().parent())
    parents *= p->transform().localScale().x;
  if (fitWhole && size.x > 0 && size.y > 0 && parents * scale.x > 0)
    scale *= std::min({1.0f, visible.x / (size.x * parents * scale.x), visible.y / (size.y * parents * scale.y)});
  // Filling is measured at the object's full size: a script's pop-in scale grows the filled rect.
  const float k = parents * (rescale ? scale.x : 1.0f);
  if (fill != Fill::None && k > 0) {
    const glm::vec2 need = visible / k;
    if (fill == Fill::Stretch || size.x <= 0 || size.y <= 0) size = need;
    else size *= std::max(need.x / size.x, need.y / size.y);
  }
  if (portrait) setIfMoved(t.localPosition(), position, [&](const glm::vec3& p) { t.setLocalPosition(p); });
  // Without a fill or a portrait size the size is the scripts' (a picture's native size).
  if (fill != Fill::None || hasPortraitSize) setIfMoved(t.size(), size, [&](const glm::vec2& s) { t.setSize(s); });
  if (rescale) setIfMoved(t.localScale(), scale, [&](const glm::vec3& s) { t.setLocalScale(s); });
  if (Graphic* g = portraitColor.a > 0 ? gameObject().getComponent<Graphic>() : nullptr) {
    const Color& want = upright ? portraitColor : color_;
    g->color = {want.r, want.g, want.b, g->color.a};
  }
}

}  // namespace tinto
