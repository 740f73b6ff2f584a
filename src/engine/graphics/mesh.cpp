/*
 * Carries a mesh's fields through a visitor and builds flat grids of triangles. The vertex and
 * triangle lists travel as JSON arrays and are rebuilt from whatever the visitor leaves in them,
 * so one pass serves both saving and loading.
 */
#include "engine/graphics/mesh.h"

#include <algorithm>

namespace tinto {

namespace {

// A missing or non-numeric element gives `otherwise`: a vertex of five numbers gets colour 1, 1,
// 1, 1.
float at(const nlohmann::json& a, std::size_t i, float otherwise) {
  return i < a.size() && a[i].is_number() ? a[i].get<float>() : otherwise;
}

}  // namespace

void MeshRenderer::describe(FieldVisitor& v) {
  v.field("texture", texture);
  v.field("color", color);
  v.field("sortingOrder", sortingOrder);
  v.field("blend", blend);
  v.field("materialColor", material.color);
  // The vertex list goes through the visitor as data, and is read back from what it leaves.
  nlohmann::json list = nlohmann::json::array();
  for (const MeshVertex& p : vertices)
    list.push_back({p.position.x, p.position.y, p.position.z, p.uv.x, p.uv.y, p.color.r, p.color.g, p.color.b, p.color.a});
  v.field("vertices", list);
  // Cleared before the type check, so data that is not a list leaves the mesh without vertices.
  vertices.clear();
  if (list.is_array())
    for (const nlohmann::json& e : list) {
      if (!e.is_array()) continue;
      vertices.push_back({{at(e, 0, 0), at(e, 1, 0), at(e, 2, 0)},
                          {at(e, 3, 0), at(e, 4, 0)},
                          {at(e, 5, 1), at(e, 6, 1), at(e, 7, 1), at(e, 8, 1)}});
    }
  nlohmann::json indices(triangles);
  v.field("triangles", indices);
  triangles.clear();
  if (indices.is_array())
    for (const nlohmann::json& e : indices)
      if (e.is_number_integer()) triangles.push_back(e.get<std::int32_t>());
}

void MeshRenderer::setGrid(glm::vec2 lo, glm::vec2 hi, int columns, int rows) {
  // At least one cell each way, or the uv division below would divide by zero.
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  vertices.clear();
  triangles.clear();
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= columns; ++i) {
      const glm::vec2 uv(static_cast<float>(i) / static_cast<float>(columns), static_cast<float>(j) / static_cast<float>(rows));
      vertices.push_back({glm::vec3(lo + (hi - lo) * uv, 0), uv, Color{}});
    }
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      // Rows hold columns + 1 vertices. With 2 columns, cell i = 0, j = 1 has a = 3, b = 4, c = 6,
      // d = 7, giving triangles 3, 4, 7 and 3, 7, 6.
      const std::int32_t a = j * (columns + 1) + i, b = a + 1, c = a + columns + 1, d = c + 1;
      triangles.insert(triangles.end(), {a, b, d, a, d, c});
    }
}

}  // namespace tinto
