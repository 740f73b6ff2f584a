// 2D physics: bodies and colliders on the scene's objects, simulated by Box2D in the frame's
// physics phase (after each fixed step's fixed updates). The scene's transforms and the bodies are
// kept in step every fixed step; trigger contacts that begin or end reach the components of both
// objects (onTriggerEnter2D / onTriggerExit2D) after the step.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "platform/object.h"

namespace tinto {

enum class BodyType : std::uint8_t { Dynamic, Kinematic, Static };

// A body: moved by the simulation (dynamic), by the scene (kinematic), or not at all (static).
class Rigidbody2D : public Component {
  TINTO_COMPONENT(Rigidbody2D)
 public:
  BodyType bodyType = BodyType::Dynamic;
  float gravityScale = 1;
  float mass = 1;
  bool simulated = true;  // the simulation switch: off, the body neither moves nor touches
  bool freezeRotation = false;
  glm::vec2 velocity{0, 0};

  void describe(FieldVisitor& v) override;
};

// A box collider in the object's local plane: `offset` its centre, `size` its sides.
class BoxCollider2D : public Component {
  TINTO_COMPONENT(BoxCollider2D)
 public:
  glm::vec2 offset{0, 0};
  glm::vec2 size{1, 1};
  bool isTrigger = false;

  void describe(FieldVisitor& v) override;
};

// A circle collider in the object's local plane.
class CircleCollider2D : public Component {
  TINTO_COMPONENT(CircleCollider2D)
 public:
  glm::vec2 offset{0, 0};
  float radius = 0.5f;
  bool isTrigger = false;

  void describe(FieldVisitor& v) override;
};

}  // namespace tinto
