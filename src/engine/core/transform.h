// Placement of a scene object: parent, children in sibling order, and local position, rotation and
// scale. Coordinates are left-handed with y up and z forward. Euler angles are degrees, applied about
// z, then x, then y (rotation = Qy * Qx * Qz), and read back with each component in [0, 360).
// UI objects also carry a rect: a size and a pivot; the rect spans [-pivot * size, (1 - pivot) *
// size] in local units around the object's origin.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>
#include <vector>

namespace tinto {

class GameObject;

/// Euler angles (degrees) to a rotation: about z, then x, then y.
glm::quat quatFromEuler(const glm::vec3& degrees);
/// A rotation to Euler angles (degrees), each component in [0, 360).
glm::vec3 eulerFromQuat(const glm::quat& q);
/// An angle in degrees wrapped into [0, 360).
float wrapDegrees(float degrees);

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  /// The parent object, or nullptr at the root.
  GameObject* parent() const { return parent_; }
  /// Re-parents under `parent` (nullptr: the root), as the last child. With `keepWorld` the world
  /// position, rotation and scale stay as they were; otherwise the local values are kept.
  void setParent(GameObject* parent, bool keepWorld = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  /// The child at `index` in sibling order, or nullptr when out of range.
  GameObject* child(int index) const;
  const std::vector<GameObject*>& children() const { return children_; }
  /// Position among the parent's children (or among the scene's roots).
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void setAsLastSibling();
  /// True when `ancestor` is this object's parent, grandparent, and so on.
  bool isChildOf(const GameObject* ancestor) const;

  const glm::vec3& localPosition() const { return localPosition_; }
  void setLocalPosition(const glm::vec3& p) { localPosition_ = p; }
  const glm::quat& localRotation() const { return localRotation_; }
  void setLocalRotation(const glm::quat& q) { localRotation_ = glm::normalize(q); }
  glm::vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
  void setLocalEulerAngles(const glm::vec3& degrees) { localRotation_ = quatFromEuler(degrees); }
  const glm::vec3& localScale() const { return localScale_; }
  void setLocalScale(const glm::vec3& s) { localScale_ = s; }

  glm::vec3 position() const;
  void setPosition(const glm::vec3& world);
  glm::quat rotation() const;
  void setRotation(const glm::quat& world);
  glm::vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
  void setEulerAngles(const glm::vec3& degrees) { setRotation(quatFromEuler(degrees)); }
  /// The product of the scales up the hierarchy (exact without rotated, non-uniform parents).
  glm::vec3 lossyScale() const;

  glm::mat4 localMatrix() const;
  glm::mat4 localToWorld() const;
  glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
  glm::vec3 transformPoint(const glm::vec3& local) const;
  glm::vec3 inverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 transformDirection(const glm::vec3& local) const { return rotation() * local; }

  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  /// Turns the object so that its forward axis points at `worldPoint` and its up axis lies as
  /// close to `worldUp` as that allows (in the plane across the new forward). A point at the
  /// object's own position leaves the rotation as it is. A hint along the new forward (or a zero
  /// hint) says nothing about the roll: the object then turns the shortest way from its current
  /// forward to the new one, so its roll stays where it was (a half turn goes about its own up).
  void lookAt(glm::vec3 worldPoint, glm::vec3 worldUp = {0, 1, 0});

  // Rect (UI objects).
  bool hasRect() const { return hasRect_; }
  void setHasRect(bool has) { hasRect_ = has; }
  const glm::vec2& size() const { return size_; }
  void setSize(const glm::vec2& s) { size_ = s; }
  const glm::vec2& pivot() const { return pivot_; }
  void setPivot(const glm::vec2& p) { pivot_ = p; }
  /// The rect's lower-left and upper-right corners in local units.
  glm::vec2 rectMin() const { return -pivot_ * size_; }
  glm::vec2 rectMax() const { return (glm::vec2(1) - pivot_) * size_; }

 private:
  friend class World;
  GameObject* owner_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  glm::vec3 localPosition_{0};
  glm::quat localRotation_{1, 0, 0, 0};
  glm::vec3 localScale_{1};
  bool hasRect_ = false;
  glm::vec2 size_{100, 100};
  glm::vec2 pivot_{0.5f, 0.5f};
};

}  // namespace tinto
