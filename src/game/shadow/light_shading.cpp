/*
 * Rebuilds meshes from where a light stands: a glowing beam with its spot, and the shadow that a
 * cut-out throws on the page. Both components run a follow() loop while enabled, work out their
 * points in world space and convert them to the object's own space last, since the mesh hangs on
 * that object. A shadow goes through corners, projectOntoPage and clipToRect in that order, and
 * its mesh stays empty when the card can't be projected. LitReaction draws nothing; it listens to
 * a relay and starts an animation.
 */
#include "game/shadow/light_shading.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/skeleton.h"
#include "engine/core/fields.h"
#include "engine/core/maths.h"
#include "engine/core/texture.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/sprite.h"
#include "game/shadow/switch_off_on.h"

namespace tinto {

namespace {

constexpr int kBeamColumns = 8;
// The cap takes over once the beam's z part falls below 0.4, as 1 / 0.4 = 2.5.
constexpr float kMaxStretch = 2.5f;  // the spot's length over its width, however low the light

// The mesh on `self`, added (with the given blend) when it has none.
MeshRenderer& meshOn(GameObject& self, BlendMode blend) {
  // A renderer already on the object keeps its own blend; the blend asked for applies only to one
  // added here.
  MeshRenderer* mesh = self.getComponent<MeshRenderer>();
  if (!mesh) {
    mesh = self.addComponent<MeshRenderer>();
    mesh->blend = blend;
  }
  return *mesh;
}

glm::vec3 unitOr(glm::vec3 v, glm::vec3 fallback) {
  // Vectors shorter than 1e-5 have no usable direction, and dividing by their length would give
  // huge or undefined values.
  const float length = glm::length(v);
  return length > 1e-5f ? v / length : fallback;
}

}  // namespace

bool projectOntoPage(glm::vec3 light, glm::vec3 point, float planeZ, glm::vec3& out) {
  const float reach = planeZ - light.z;
  const float depth = point.z - light.z;
  if (reach <= 0 || depth <= 1e-4f) return false;
  // Similar triangles: with the light at z = -10, the page at 0 and the point at z = -4, reach is
  // 10 and depth 6, so a point 3 units to the side of the light lands 5 units to the side. On
  // failure `out` is left untouched.
  out = light + (point - light) * (reach / depth);
  // Set outright, so rounding can't lift the result off the plane.
  out.z = planeZ;
  return true;
}

// ---------------------------------------------------------------------------------------------

void LightBeam::describe(FieldVisitor& v) {
  v.field("light", light);
  v.field("spot", spot);
  v.field("lamp", lamp);
  v.field("arm", arm);
  v.field("picture", picture);
  v.field("color", color);
  v.field("spotColor", spotColor);
  v.field("planeZ", planeZ);
  v.field("startWidth", startWidth);
  v.field("radius", radius);
  v.field("maxLength", maxLength);
  v.field("sortingOrder", sortingOrder);
}

void LightBeam::onCreate() { mesh_ = &meshOn(gameObject(), BlendMode::Additive); }
void LightBeam::onEnable() { startRoutine(follow()); }
// Ends the endless follow loop; without this, each disable and enable would add another loop
// rebuilding the same mesh.
void LightBeam::onDisable() { stopAllRoutines(); }

Routine LightBeam::follow() {
  for (;;) {
    refresh();
    co_await NextFrame{};
  }
}

void LightBeam::refresh() {
  MeshRenderer* mesh = mesh_.get();
  if (!mesh) return;
  const GameObject* named = light.get();
  const Transform& source = named ? named->transform() : transform();
  const glm::vec3 from = source.position();
  const glm::vec3 ahead = unitOr(source.forward(), {0, 0, 1});
  const bool lands = ahead.z > 1e-4f && planeZ > from.z;
  // Dividing by the z part turns depth into distance along the beam: a page 6 units deeper and a z
  // part of 0.8 give 7.5 units.
  const glm::vec3 to = from + ahead * (lands ? (planeZ - from.z) / ahead.z : maxLength);

  // The cone is a flat strip facing the camera; across it the glow's middle row gives soft edges.
  const Camera* cam = Camera::main(world());
  const glm::vec3 view = cam ? cam->transform().forward() : glm::vec3(0, 0, 1);
  // Square to both the beam and the view, so the strip shows its full width. A beam straight along
  // the view has no such direction and takes the x axis.
  const glm::vec3 across = unitOr(glm::cross(ahead, view), {1, 0, 0});
  const glm::mat4 toLocal = transform().worldToLocal();
  const auto local = [&](glm::vec3 p) { return glm::vec3(toLocal * glm::vec4(p, 1)); };
  Color far = color;
  far.a = 0;

  mesh->texture = picture;
  mesh->sortingOrder = sortingOrder;
  mesh->color = {1, 1, 1, 1};
  mesh->vertices.clear();
  mesh->triangles.clear();
  // The cone runs on to the spot's far rim, where it has faded out: no edge shows where it ends.
  const glm::vec3 along = unitOr({ahead.x, ahead.y, 0}, {0, 1, 0});
  // The lower the beam, the longer the spot: a z part of 0.5 gives 2, and 0.1 would give 10 but is
  // held at 2.5. The inner limit avoids dividing by zero when the beam runs level.
  const float stretch = std::min(1 / std::max(ahead.z, 1e-3f), kMaxStretch);
  const glm::vec3 end = lands ? to + along * (radius * stretch) : to;
  for (int i = 0; i <= kBeamColumns; ++i) {
    const float u = static_cast<float>(i) / kBeamColumns;
    const float s = u * 2 - 1;
    mesh->vertices.push_back({local(from + across * (startWidth * s)), {u, 0.5f}, color});
    mesh->vertices.push_back({local(end + across * (radius * s)), {u, 0.5f}, far});
    if (i == 0) continue;
    // Each column adds a near and a far vertex, so a and b are the previous column's pair and c
    // and d this one's. For i = 1 they are 0, 1, 2, 3, giving triangles 0-2-3 and 0-3-1.
    const std::int32_t a = 2 * (i - 1), b = a + 1, c = a + 2, d = a + 3;
    mesh->triangles.insert(mesh->triangles.end(), {a, c, d, a, d, b});
  }
  if (lands) {
    // An ellipse: the beam's width across, stretched along its way the lower the light comes in.
    const glm::vec3 side = unitOr(glm::cross(along, glm::vec3(0, 0, 1)), {1, 0, 0});
    const glm::vec3 du = side * radius, dv = along * (radius * stretch);
    // The spot shares the mesh with the cone, so its indices start after the cone's 18 vertices.
    const auto first = static_cast<std::int32_t>(mesh->vertices.size());
    mesh->vertices.push_back({local(to - du - dv), {0, 0}, spotColor});
    mesh->vertices.push_back({local(to + du - dv), {1, 0}, spotColor});
    mesh->vertices.push_back({local(to + du + dv), {1, 1}, spotColor});
    mesh->vertices.push_back({local(to - du + dv), {0, 1}, spotColor});
    mesh->triangles.insert(mesh->triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
  }
  // Runs even when the beam misses the page; the spot then goes to the cone's end, maxLength away.
  if (GameObject* s = spot.get()) s->transform().setPosition(to);
  if (GameObject* l = lamp.get()) {
    l->transform().setPosition(from);
    float lean = 0;
    if (const GameObject* pivot = arm.get()) {
      const glm::vec3 hang = from - pivot->transform().position();
      // Measured from straight down: a hang of (0, -1) gives 0 degrees and (1, -1) gives 45. With
      // no sideways or vertical offset there is no angle to take, so the lamp stays upright.
      if (hang.x != 0 || hang.y != 0) lean = glm::degrees(math::atan2(hang.x, -hang.y));
    }
    l->transform().setEulerAngles({0, 0, lean});
  }
}

// ---------------------------------------------------------------------------------------------

void ShadowCaster::describe(FieldVisitor& v) {
  v.field("light", light);
  v.field("picture", picture);
  v.field("size", size);
  v.field("color", color);
  v.field("planeZ", planeZ);
  v.field("clip", clip);
  v.field("sortingOrder", sortingOrder);
}

void ShadowCaster::onCreate() { mesh_ = &meshOn(gameObject(), BlendMode::Multiply); }

void ShadowCaster::onEnable() { startRoutine(follow()); }
void ShadowCaster::onDisable() { stopAllRoutines(); }

Routine ShadowCaster::follow() {
  for (;;) {
    refresh();
    co_await NextFrame{};
  }
}

std::array<glm::vec3, 4> ShadowCaster::corners() const {
  glm::vec2 card = size;
  // One zero side is enough to drop `size` and use the sprite's. A silhouette 240 pixels wide over
  // a 200-pixel sprite then widens the card by 1.2; without a sprite the card shrinks to a point.
  if (card.x == 0 || card.y == 0) {
    const SpriteRenderer* sprite = gameObject().getComponent<SpriteRenderer>();
    card = sprite ? sprite->worldSize() : glm::vec2(0);
    // A silhouette with a soft margin is larger than the sprite's picture by that margin.
    if (sprite && sprite->sprite && picture && sprite->sprite->width() > 0 && sprite->sprite->height() > 0)
      card *= glm::vec2(static_cast<float>(picture->width()) / static_cast<float>(sprite->sprite->width()),
                        static_cast<float>(picture->height()) / static_cast<float>(sprite->sprite->height()));
  }
  const glm::vec2 h = card * 0.5f;
  const Transform& t = transform();
  return {t.transformPoint({-h.x, -h.y, 0}), t.transformPoint({h.x, -h.y, 0}), t.transformPoint({h.x, h.y, 0}),
          t.transformPoint({-h.x, h.y, 0})};
}

void ShadowCaster::refresh() {
  MeshRenderer* mesh = mesh_.get();
  if (!mesh) return;
  // Emptied before any early return, so a caster that loses its light or place shows no stale
  // shadow.
  mesh->vertices.clear();
  mesh->triangles.clear();
  const GameObject* source = light.get();
  if (!source) return;
  const glm::vec3 from = source->transform().position();
  const auto c = corners();
  // A card parallel to the page throws a shadow that is the card scaled: one cell is exact.
  const bool flat = std::abs(c[0].z - c[1].z) + std::abs(c[0].z - c[2].z) + std::abs(c[0].z - c[3].z) < 1e-4f;
  // Projection spreads a tilted card's picture unevenly, which two large triangles can't follow; 4
  // cells a side give 25 exact points.
  const int cells = flat ? 1 : kGrid;
  const int n = cells + 1;
  std::array<MeshVertex, (kGrid + 1) * (kGrid + 1)> grid;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(cells), v = static_cast<float>(j) / static_cast<float>(cells);
      MeshVertex& g = grid[static_cast<std::size_t>(j * n + i)];
      g.uv = {u, v};
      // Blends along the lower and upper edges by u, then between them by v. One failed point
      // drops the whole shadow, and nothing has been added to the mesh yet.
      if (!projectOntoPage(from, glm::mix(glm::mix(c[0], c[1], u), glm::mix(c[3], c[2], u), v), planeZ, g.position))
        return;  // the card is not between the light and the page: no shadow
    }
  if (!picture)
    if (const SpriteRenderer* sprite = gameObject().getComponent<SpriteRenderer>()) picture = sprite->sprite;
  // Once filled from the sprite, `picture` stays set, so later refreshes don't look at the
  // sprite's picture again.
  mesh->texture = picture;
  mesh->color = color;
  mesh->sortingOrder = sortingOrder;
  const glm::mat4 toLocal = transform().worldToLocal();
  // A rect without area, such as the default zeros, means no cutting rather than cutting
  // everything away.
  const bool cut = clip.z > clip.x && clip.w > clip.y;
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      // Corners of the cell in the row-by-row grid: with n = 5, cell i = 1, j = 2 has a = 11, b =
      // 12, d = 16 and e = 17.
      const int a = j * n + i, b = a + 1, d = a + n, e = d + 1;
      for (const std::array<int, 3> tri : {std::array{a, b, e}, std::array{a, e, d}}) {
        std::vector<MeshVertex> piece;
        for (int k : tri) piece.push_back(grid[static_cast<std::size_t>(k)]);
        // Cut while the points are still in world space, because `clip` is given in page
        // coordinates.
        if (cut) piece = clipToRect(std::move(piece), clip);
        const auto first = static_cast<std::int32_t>(mesh->vertices.size());
        for (MeshVertex& p : piece) {
          p.position = glm::vec3(toLocal * glm::vec4(p.position, 1));
          mesh->vertices.push_back(p);
        }
        // A cut triangle can gain corners, so it is drawn as a fan from its first vertex: 5
        // corners make 3 triangles, and an empty piece makes none.
        for (std::int32_t k = 2; k < static_cast<std::int32_t>(piece.size()); ++k)
          mesh->triangles.insert(mesh->triangles.end(), {first, first + k - 1, first + k});
      }
    }
}

std::vector<MeshVertex> clipToRect(std::vector<MeshVertex> polygon, glm::vec4 rect) {
  // One pass per edge of the rect: keep what lies inside, cut the edges that cross it.
  struct Edge {
    int axis;
    float sign, bound;  // inside: sign * coordinate >= bound
  };
  // The sign lets one test serve all four sides: a right edge at 5 becomes -x >= -5, which holds
  // for 4 and fails for 6. Each pass works on what the last one kept.
  for (const Edge& edge : {Edge{0, 1, rect.x}, Edge{1, 1, rect.y}, Edge{0, -1, -rect.z}, Edge{1, -1, -rect.w}}) {
    const int axis = edge.axis;
    const float sign = edge.sign, bound = edge.bound;
    const auto inside = [&](const MeshVertex& v) { return sign * v.position[axis] >= bound; };
    std::vector<MeshVertex> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const MeshVertex& p = polygon[i];
      // The wrap joins the last vertex to the first, so the closing edge is cut too.
      const MeshVertex& q = polygon[(i + 1) % polygon.size()];
      if (inside(p)) kept.push_back(p);
      if (inside(p) != inside(q)) {
        // The divisor can't be zero, since p and q lie on different sides. From x = 4 to 8 across
        // a right edge at 5, t is 0.25.
        const float t = (bound - sign * p.position[axis]) / (sign * (q.position[axis] - p.position[axis]));
        kept.push_back({glm::mix(p.position, q.position, t), glm::mix(p.uv, q.uv, t), p.color});
      }
    }
    polygon = std::move(kept);
  }
  return polygon;
}

// ---------------------------------------------------------------------------------------------

void LitReaction::describe(FieldVisitor& v) {
  v.field("relay", relay);
  v.field("animation", animation);
  v.field("loop", loop);
}

void LitReaction::onCreate() {
  if (SwitchOffOn* r = relay.get()) r->onTriggerEnt.add<&LitReaction::OnLit>(this);
}

void LitReaction::onDestroy() {
  // The relay may outlive this character, so the handler has to go before the object does.
  if (SwitchOffOn* r = relay.get()) r->onTriggerEnt.remove<&LitReaction::OnLit>(this);
}

void LitReaction::OnLit(GameObject& other, SwitchOffOn&) {
  // The relay reports whatever touches it, so each character picks out contacts with its own
  // object; the skeleton may sit on a child.
  if (&other != &gameObject()) return;
  if (SkeletonAnimation* skeleton = gameObject().getComponentInChildren<SkeletonAnimation>())
    skeleton->AnimationState().SetAnimation(0, animation, loop);
}

void registerLightShading(ComponentRegistry& registry) {
  registry.add<LightBeam>();
  registry.add<ShadowCaster>();
  registry.add<LitReaction>();
}

}  // namespace tinto
