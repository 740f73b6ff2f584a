/*
 * Places objects in a hierarchy and converts between local and world space. Only local values and
 * the parent link are stored; world matrices, rotations and scales are worked out on each call by
 * climbing the parents, so nothing needs invalidating when an ancestor moves, but each query costs
 * a walk up the chain. World setters go the other way, taking the parent's part out before storing
 * a local value. Sibling order lives in the parent's child list, or in the world's root list for
 * objects without a parent.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace tinto {

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
}  // namespace

float wrapDegrees(float degrees) {
  // fmod keeps the sign and drops whole turns: 725 leaves 5, while -90 stays -90 and becomes 270
  // below.
  float a = std::fmod(degrees, 360.0f);
  if (a < 0) a += 360.0f;
  if (a >= 360.0f) a = 0;  // -1e-8 wraps to 360 in float: that is 0
  return a;
}

glm::quat quatFromEuler(const glm::vec3& degrees) {
  const glm::quat qx = math::angleAxis(static_cast<float>(static_cast<double>(degrees.x) * kDegToRad), glm::vec3(1, 0, 0));
  const glm::quat qy = math::angleAxis(static_cast<float>(static_cast<double>(degrees.y) * kDegToRad), glm::vec3(0, 1, 0));
  const glm::quat qz = math::angleAxis(static_cast<float>(static_cast<double>(degrees.z) * kDegToRad), glm::vec3(0, 0, 1));
  return qy * qx * qz;
}

glm::vec3 eulerFromQuat(const glm::quat& q) {
  // For R = Ry(b) Rx(a) Rz(c): R[1][2] = -sin a, R[0][2] = sin b cos a, R[2][2] = cos b cos a,
  // R[1][0] = cos a sin c, R[1][1] = cos a cos c (row, column). glm stores columns first.
  const glm::dmat3 m = glm::mat3_cast(glm::dquat(q));
  auto at = [&](int row, int col) { return m[col][row]; };
  // atan2 of sine and cosine stays accurate near straight up or down, where asin does not.
  const double cosA = math::hypot(at(0, 2), at(2, 2));
  double a = math::atan2(-at(1, 2), cosA), b = 0, c = 0;
  if (cosA > 1e-6) {
    b = math::atan2(at(0, 2), at(2, 2));
    c = math::atan2(at(1, 0), at(1, 1));
  } else {  // looking straight up or down: y and z turn about the same axis; put it all in y
    // Here the entries used above are close to zero and their ratios mean nothing. With c taken as
    // 0, R[0][0] is cos b and R[2][0] is -sin b, which still give the turn.
    b = math::atan2(-at(2, 0), at(0, 0));
  }
  return {wrapDegrees(static_cast<float>(a * kRadToDeg)), wrapDegrees(static_cast<float>(b * kRadToDeg)),
          wrapDegrees(static_cast<float>(c * kRadToDeg))};
}

GameObject* Transform::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

int Transform::siblingIndex() const {
  const auto& list = parent_ ? parent_->transform().children_ : owner_->world().roots();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == owner_) return static_cast<int>(i);
  // An owner missing from the list also reads as 0.
  return 0;
}

void Transform::setSiblingIndex(int index) {
  auto& list = parent_ ? parent_->transform().children_ : owner_->world().roots_;
  auto it = std::find(list.begin(), list.end(), owner_);
  if (it == list.end()) return;
  list.erase(it);
  // The index counts positions after the removal: moving A to 1 in A, B, C gives B, A, C.
  // Out-of-range values are clamped to the ends.
  const auto at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(list.size())));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), owner_);
}

// The oversized index relies on the clamp in setSiblingIndex.
void Transform::setAsLastSibling() { setSiblingIndex(1 << 30); }

bool Transform::isChildOf(const GameObject* ancestor) const {
  for (GameObject* p = parent_; p; p = p->transform().parent_)
    if (p == ancestor) return true;
  return false;
}

void Transform::setParent(GameObject* parent, bool keepWorld) {
  // Refuses the object itself and its own descendants, which would close a loop and make the walks
  // up the parents endless. Asking for the current parent again only moves the object to the end
  // of its siblings.
  if (parent == parent_ || parent == owner_ || (parent && parent->transform().isChildOf(owner_))) {
    if (parent == parent_ && parent) setAsLastSibling();
    return;
  }
  // The world values depend on the old parent chain, so they are read before the object is
  // detached.
  const glm::vec3 worldPos = position();
  const glm::quat worldRot = rotation();
  const glm::vec3 worldScale = lossyScale();
  World& w = owner_->world();
  w.detachFromParent(owner_);
  w.attachTo(owner_, parent);
  if (keepWorld) {
    if (parent) {
      const Transform& pt = parent->transform();
      const glm::mat4 pm = pt.localToWorld();
      // A parent flattened by a zero scale has no inverse; the local values then stay as they are.
      if (std::abs(glm::determinant(pm)) > 1e-12f) {
        localPosition_ = glm::vec3(glm::inverse(pm) * glm::vec4(worldPos, 1));
        localRotation_ = glm::normalize(glm::inverse(pt.rotation()) * worldRot);
        // Scale is undone axis by axis: a world scale of 6 under a parent scale of 2 is stored as
        // 3. An axis where the parent's scale is 0 keeps its local value.
        const glm::vec3 ps = pt.lossyScale();
        for (int i = 0; i < 3; ++i)
          if (ps[i] != 0) localScale_[i] = worldScale[i] / ps[i];
      }
    } else {
      localPosition_ = worldPos;
      localRotation_ = worldRot;
      localScale_ = worldScale;
    }
  }
  // Comes last so that the refresh finds the object under its new parent.
  if (owner_->inScene_) w.refreshActive(owner_);
}

glm::mat4 Transform::localMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1), localPosition_) * glm::mat4_cast(localRotation_);
  return glm::scale(m, localScale_);
}

glm::mat4 Transform::localToWorld() const {
  glm::mat4 m = localMatrix();
  // Each ancestor multiplies from the left, so a point passes through the nearest parent first and
  // the root last.
  for (GameObject* p = parent_; p; p = p->transform().parent_) m = p->transform().localMatrix() * m;
  return m;
}

glm::vec3 Transform::position() const {
  if (!parent_) return localPosition_;
  // The object's own rotation and scale cannot move its origin, so the parent's matrix is enough.
  return glm::vec3(parent_->transform().localToWorld() * glm::vec4(localPosition_, 1));
}

void Transform::setPosition(const glm::vec3& world) {
  if (!parent_) {
    localPosition_ = world;
    return;
  }
  const glm::mat4 pm = parent_->transform().localToWorld();
  // Under a parent that cannot be inverted, the position is left unchanged.
  if (std::abs(glm::determinant(pm)) > 1e-12f) localPosition_ = glm::vec3(glm::inverse(pm) * glm::vec4(world, 1));
}

glm::quat Transform::rotation() const {
  glm::quat q = localRotation_;
  for (GameObject* p = parent_; p; p = p->transform().parent_) q = p->transform().localRotation_ * q;
  return q;
}

void Transform::setRotation(const glm::quat& world) {
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->transform().rotation()) * world) : glm::normalize(world);
}

glm::vec3 Transform::lossyScale() const {
  glm::vec3 s = localScale_;
  for (GameObject* p = parent_; p; p = p->transform().parent_) s *= p->transform().localScale_;
  return s;
}

glm::vec3 Transform::transformPoint(const glm::vec3& local) const {
  return glm::vec3(localToWorld() * glm::vec4(local, 1));
}

glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(worldToLocal() * glm::vec4(world, 1));
}

void Transform::lookAt(glm::vec3 worldPoint, glm::vec3 worldUp) {
  glm::vec3 f = worldPoint - position();
  // A target at the object's own position gives no direction to normalise.
  if (glm::dot(f, f) < 1e-12f) return;
  f = glm::normalize(f);
  const float hintLength = glm::length(worldUp);
  // With y up and z forward, up cross forward gives right (+x). The hint is scaled to unit length
  // so that the test below measures only its angle to the new forward.
  glm::vec3 r = hintLength > 0 ? glm::cross(worldUp / hintLength, f) : glm::vec3(0);
  if (glm::dot(r, r) >= 1e-10f) {
    r = glm::normalize(r);
    // The columns are the images of the x, y and z axes; forward cross right rebuilds an up axis
    // square to both, even when the hint was tilted.
    setRotation(glm::quat_cast(glm::mat3(r, glm::cross(f, r), f)));
    return;
  }
  // No usable hint: the shortest turn from the current forward to the new one.
  const glm::quat now = rotation();
  const glm::vec3 f0 = now * glm::vec3(0, 0, 1);
  const float c = glm::dot(f0, f);
  glm::quat turn;
  // For opposite directions the cross product vanishes and offers no axis, so the object's own up
  // is used.
  if (c < -1 + 1e-6f) {
    turn = math::angleAxis(glm::pi<float>(), now * glm::vec3(0, 1, 0));
  } else {
    // Half-angle form: (1 + cos, sin * axis) normalised is the rotation by the angle between them.
    const glm::vec3 axis = glm::cross(f0, f);
    // From +z to +x, c is 0 and the axis is (0, 1, 0), so (1, 0, 1, 0) normalises to a quarter
    // turn about y.
    turn = glm::normalize(glm::quat(1 + c, axis.x, axis.y, axis.z));
  }
  setRotation(turn * now);
}

}  // namespace tinto
