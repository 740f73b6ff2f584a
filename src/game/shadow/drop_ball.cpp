/*
 * Drops copies of a template ball on a fixed-step timer and keeps their number bounded. Each step
 * first forgets or destroys copies that are gone or too far away, then counts time and perhaps
 * drops; `copies_` is in order of creation, which is how the oldest is found.
 */
#include "game/shadow/drop_ball.h"

#include <algorithm>

#include "engine/core/fields.h"

namespace tinto {

void DropBall::describe(FieldVisitor& v) {
  v.field("ball", ball);
  v.field("vector", vector);
  v.field("time", time);
  v.field("maxBalls", maxBalls);
  v.field("reach", reach);
}

void DropBall::onStart() {
  if (GameObject* b = ball.get()) vector = b->transform().position();
}

void DropBall::onFixedUpdate() {
  removeGone();
  time += 0.02f;
  if (time < 1.5f) return;
  Drop();
  time = 0;
}

void DropBall::removeGone() {
  const Transform& self = transform();
  // Both points are taken into local space, so `reach` scales with the dropper.
  const glm::vec3 origin = self.inverseTransformPoint(vector);
  std::erase_if(copies_, [&](const ObjectRef& ref) {
    GameObject* copy = ref.get();
    if (!copy) return true;
    if (glm::length(self.inverseTransformPoint(copy->transform().position()) - origin) <= reach) return false;
    destroy(copy);
    return true;
  });
}

void DropBall::Drop() {
  GameObject* original = ball.get();
  if (!original) return;
  std::erase_if(copies_, [](const ObjectRef& ref) { return !ref.get(); });
  // A `maxBalls` of 0 or less counts as 1. With 12 of 12 present, the front one goes and 11 remain
  // before the new copy.
  while (!copies_.empty() && static_cast<std::int32_t>(copies_.size()) >= std::max(maxBalls, 1)) {
    if (GameObject* oldest = copies_.front().get()) destroy(oldest);
    copies_.erase(copies_.begin());
  }
  if (GameObject* copy = instantiate(*original, &gameObject())) {
    copy->transform().setPosition(vector);
    copies_.emplace_back(copy);
  }
}

void registerDropBall(ComponentRegistry& registry) {
  registry.add<DropBall>();
  registry.method<DropBall>("Drop", &DropBall::Drop);
}

}  // namespace tinto
