#include "game/shadow/drop_ball.h"
#include "engine/core/fields.h"

namespace tinto {

void DropBall::describe(FieldVisitor& v) {
  v.field("ball", ball);
  v.field("vector", vector);
  v.field("time", time);
}

void DropBall::onStart() {
  if (GameObject* b = ball.get()) vector = b->transform().position();
}

void DropBall::onFixedUpdate() {
  time += 0.02f;
  if (time < 1.5f) return;
  Drop();
  time = 0;
}

void DropBall::Drop() {
  GameObject* original = ball.get();
  if (!original) return;
  if (GameObject* copy = instantiate(*original, &gameObject())) copy->transform().setPosition(vector);
}

void registerDropBall(ComponentRegistry& registry) {
  registry.add<DropBall>();
  registry.method<DropBall>("Drop", &DropBall::Drop);
}

}  // namespace tinto
