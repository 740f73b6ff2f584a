#include "platform/physics2d.h"

#include "platform/fields.h"

namespace tinto {

void Rigidbody2D::describe(FieldVisitor& v) {
  v.field("bodyType", bodyType);
  v.field("gravityScale", gravityScale);
  v.field("mass", mass);
  v.field("simulated", simulated);
  v.field("freezeRotation", freezeRotation);
  v.field("velocity", velocity);
}

void BoxCollider2D::describe(FieldVisitor& v) {
  v.field("offset", offset);
  v.field("size", size);
  v.field("isTrigger", isTrigger);
}

void CircleCollider2D::describe(FieldVisitor& v) {
  v.field("offset", offset);
  v.field("radius", radius);
  v.field("isTrigger", isTrigger);
}

}  // namespace tinto
