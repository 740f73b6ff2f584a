// Light and shadow on the book's page, drawn as meshes that follow a light every frame.
//
// LightBeam, on the light's bulb (or an object whose `light` names it): a soft cone from the light
// along its forward axis to where that axis meets the page plane (z = planeZ), with a bright
// elliptical spot where it lands, both drawn additively with a soft round glow picture into a
// MeshRenderer on the beam's own object (added when missing). A light that points away from the
// page shows a cone of `maxLength` and no spot. `spot` (the level's relay) is moved to the landing
// point, so the light's contacts are where its spot is; `lamp` (the lamp's picture) is kept at the
// light, upright, leaning with the arm from `arm` (the pivot the bulb hangs from).
//
// ShadowCaster, on a cut-out standing in front of the page: its silhouette (`picture`, a soft white
// shape; by default the object's sprite) projected from the point light `light` onto the page plane,
// drawn darkened and semi-transparent with a multiply blend into a MeshRenderer on the caster's
// object (sorted under the characters, over the page). The card's corners are projected through a
// grid, so a tilted card's shadow is exact at the grid's points (a card parallel to the page needs
// no grid: its shadow is the card scaled), and cut to the page's rect (`clip`).
// A caster not between the light and the page casts nothing. `size` is the card in the object's local units ({0, 0}: the sprite's,
// widened by the silhouette picture's margin).
//
// LitReaction, on a character: when the light's relay (`relay`) begins to touch the character's own
// object, its skeleton plays `animation` (the sleeping owl wakes and flaps), looped unless `loop`
// is off.
//
// The beam and the casters recompute in the frame's routines phase, after physics and tweens have moved everything.
// The object holding a mesh must not be scaled to zero on any axis.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/fields.h"
#include "engine/core/texture.h"
#include "engine/graphics/mesh.h"
#include "engine/runtime/script.h"

namespace tinto {

class SwitchOffOn;

class LightBeam : public Script {
  TINTO_COMPONENT(LightBeam)
 public:
  ObjectRef light;                    // empty: this object
  ObjectRef spot;                     // moved to where the beam lands
  ObjectRef lamp;                     // kept at the light, upright
  ObjectRef arm;                      // the lamp leans away from it
  TexturePtr picture;                 // the soft glow
  Color color{1.0f, 0.84f, 0.45f, 0.38f};
  Color spotColor{1.0f, 0.82f, 0.42f, 0.42f};
  float planeZ = 0;
  float startWidth = 0.2f;            // the cone's half width at the light
  float radius = 1.2f;                // the spot's half width on the page
  float maxLength = 12;
  std::int32_t sortingOrder = -7;

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  /// Rebuilds the mesh from the light's world placement (and moves the spot and the lamp).
  void refresh();

 private:
  Routine follow();
  Ref<MeshRenderer> mesh_;
};

class ShadowCaster : public Script {
  TINTO_COMPONENT(ShadowCaster)
 public:
  ObjectRef light;                    // the point light
  TexturePtr picture;                 // the silhouette; empty: the sprite's picture
  glm::vec2 size{0};                  // the card in local units; {0, 0}: from the sprite
  Color color{0.3f, 0.22f, 0.42f, 0.55f};
  float planeZ = 0;
  glm::vec4 clip{0};                  // the page (min x, min y, max x, max y) the shadow is cut to; 0: uncut
  std::int32_t sortingOrder = -8;

  static constexpr int kGrid = 4;     // cells per side of a tilted card's projection

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  /// Rebuilds the shadow from the light's and the card's world placement.
  void refresh();
  /// The card's corners in the world: lower-left, lower-right, upper-right, upper-left.
  std::array<glm::vec3, 4> corners() const;

 private:
  Routine follow();
  Ref<MeshRenderer> mesh_;
};

class LitReaction : public Script {
  TINTO_COMPONENT(LitReaction)
 public:
  Ref<SwitchOffOn> relay;
  std::string animation;
  bool loop = true;

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;

 private:
  void OnLit(GameObject& other, SwitchOffOn& from);
};

/// The part of a polygon on the plane inside the rect (min x, min y, max x, max y), picture points
/// carried along its cut edges.
std::vector<MeshVertex> clipToRect(std::vector<MeshVertex> polygon, glm::vec4 rect);

/// Where the line from `light` through `point` meets the plane z = `planeZ`; false when `point` is
/// not between the light and the plane.
bool projectOntoPage(glm::vec3 light, glm::vec3 point, float planeZ, glm::vec3& out);

void registerLightShading(ComponentRegistry& registry);

}  // namespace tinto
