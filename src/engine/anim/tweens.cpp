/*
 * Changes scene values over time by handing the TweenEngine small functions that write a blended
 * value at each step. The value tweens capture their start and goal at the call and go through
 * startOn(), which ties the tween to its owner and its target. Their step functions find the
 * target through a handle and do nothing once it is gone.
 */
#include "engine/anim/tweens.h"

#include <cmath>

#include "engine/ui/ui.h"

namespace tinto {

namespace {

TweenBuilder startOn(Component& owner, std::uint64_t targetKey, float duration, TweenEngine::Apply apply) {
  TweenEngine& tweens = *owner.service<TweenEngine>();
  TweenId id = tweens.start(owner.frame().now, duration, std::move(apply), {owner.ownerKey()});
  if (targetKey) tweens.addOwner(id, targetKey);
  return tweens.configure(id);
}

// `set` is copied into the step function and runs only while the handle still finds the object, so
// setters can use the transform without a check.
template <class Set>
TweenBuilder objectTween(Component& owner, GameObject& target, float duration, Set set) {
  ObjectRef ref(&target);
  return startOn(owner, target.ownerKey(), duration, [ref, set](float t) {
    if (GameObject* o = ref.get()) set(o->transform(), t);
  });
}

float shortest(float from, float to) {
  // fmod leaves a value between -360 and 360, and one turn either way brings it above -180 and up
  // to 180. From 350 to 10 the difference of -340 becomes 20.
  float d = std::fmod(to - from, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

}  // namespace

TweenBuilder tweenOf(Component& owner, Component& target, float duration, TweenEngine::Apply apply) {
  return startOn(owner, target.ownerKey(), duration, std::move(apply));
}

TweenBuilder tweenLocalPosition(Component& owner, GameObject& target, glm::vec3 to, float duration) {
  const glm::vec3 from = target.transform().localPosition();
  return objectTween(owner, target, duration,
                     [from, to](Transform& t, float e) { t.setLocalPosition(from + (to - from) * e); });
}

TweenBuilder tweenLocalX(Component& owner, GameObject& target, float to, float duration) {
  const float from = target.transform().localPosition().x;
  return objectTween(owner, target, duration, [from, to](Transform& t, float e) {
    // Reading the position again at each step keeps changes that other code makes to y and z.
    glm::vec3 p = t.localPosition();
    p.x = from + (to - from) * e;
    t.setLocalPosition(p);
  });
}

TweenBuilder tweenPosition(Component& owner, GameObject& target, glm::vec3 to, float duration) {
  const glm::vec3 from = target.transform().position();
  return objectTween(owner, target, duration,
                     [from, to](Transform& t, float e) { t.setPosition(from + (to - from) * e); });
}

TweenBuilder tweenLocalRotation(Component& owner, GameObject& target, glm::vec3 euler, float duration,
                                RotateMode mode) {
  const glm::vec3 from = target.transform().localEulerAngles();
  // From 350 to 10, Fast turns by +20 and ends at 370, while FastBeyond360 turns by -340 and ends
  // at 10.
  glm::vec3 change = euler - from;
  if (mode == RotateMode::Fast)
    for (int i = 0; i < 3; ++i) change[i] = shortest(from[i], euler[i]);
  return objectTween(owner, target, duration,
                     [from, change](Transform& t, float e) { t.setLocalEulerAngles(from + change * e); });
}

TweenBuilder tweenScale(Component& owner, GameObject& target, glm::vec3 to, float duration) {
  const glm::vec3 from = target.transform().localScale();
  return objectTween(owner, target, duration,
                     [from, to](Transform& t, float e) { t.setLocalScale(from + (to - from) * e); });
}

TweenBuilder tweenAlpha(Component& owner, Graphic& target, float to, float duration) {
  const float from = target.color.a;
  // tweenFloat() needs a pointer to a float member of the component itself, which color.a is not,
  // so the handle and step are written out here.
  const Ref<Graphic> ref(&target);
  return tweenOf(owner, target, duration, [ref, from, to](float e) {
    if (Graphic* g = ref.get()) g->color.a = from + (to - from) * e;
  });
}

TweenBuilder tweenFill(Component& owner, Image& target, float to, float duration) {
  return tweenFloat(owner, target, &Image::fillAmount, to, duration);
}

}  // namespace tinto
