// Tweens of scene values: a float field of a component, local position, rotation and scale, the
// alpha of a raw image or image, and the fill amount. Each tween belongs to the component that
// starts it and to the object or component it moves, and dies, without running its completion, when
// either is destroyed. The start value is read when the tween is started; position tweens never
// snap to whole units.
//
// A tween never holds a raw pointer into the scene: it keeps a handle to its target (and, for a
// field, a member pointer) and looks the target up at every step.
#pragma once

#include <functional>
#include <type_traits>

#include <glm/glm.hpp>

#include "engine/core/handle.h"
#include "engine/core/tween.h"

namespace tinto {

class Component;
class GameObject;
class Graphic;
class Image;

enum class RotateMode {
  Fast,           // each Euler angle turns the shortest way (never beyond 360)
  FastBeyond360,  // the Euler angles move from the read-back values to the given ones as written
};

/// Starts a tween owned by `owner` that also dies with `target`; `apply` looks the target up itself.
TweenBuilder tweenOf(Component& owner, Component& target, float duration, TweenEngine::Apply apply);

/// Tweens the float `field` of the component `target` (`&Kind::field`) to `to`.
template <class T>
TweenBuilder tweenFloat(Component& owner, T& target, float std::type_identity_t<T>::*field, float to,
                        float duration) {
  static_assert(std::is_base_of_v<Component, T>, "a tweened field belongs to a component");
  const float from = target.*field;
  const Ref<T> ref(&target);
  return tweenOf(owner, target, duration, [ref, field, from, to](float e) {
    if (T* t = ref.get()) t->*field = from + (to - from) * e;
  });
}
/// The timer tween: drives the field `timeCount` of `owner` towards 1 and runs `action` after `seconds`.
template <class T>
TweenBuilder afterSeconds(T& owner, float std::type_identity_t<T>::*timeCount, float seconds,
                          std::function<void()> action) {
  return tweenFloat(owner, owner, timeCount, 1, seconds).onComplete(std::move(action));
}
TweenBuilder tweenLocalPosition(Component& owner, GameObject& target, glm::vec3 to, float duration);
/// Tweens only the local x of the position.
TweenBuilder tweenLocalX(Component& owner, GameObject& target, float to, float duration);
TweenBuilder tweenPosition(Component& owner, GameObject& target, glm::vec3 to, float duration);
TweenBuilder tweenLocalRotation(Component& owner, GameObject& target, glm::vec3 euler, float duration,
                                RotateMode mode = RotateMode::Fast);
TweenBuilder tweenScale(Component& owner, GameObject& target, glm::vec3 to, float duration);
/// Tweens the alpha of a graphic's colour (a raw image's or an image's).
TweenBuilder tweenAlpha(Component& owner, Graphic& target, float to, float duration);
TweenBuilder tweenFill(Component& owner, Image& target, float to, float duration);

}  // namespace tinto
