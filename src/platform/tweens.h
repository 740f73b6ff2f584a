// Tweens of scene values: a float field, local position, rotation and scale, the alpha of a raw
// image or image, and the fill amount. Each tween belongs to the component that starts it and to
// the object it moves, and dies, without running its completion, when either is destroyed. The
// start value is read when the tween is started; position tweens never snap to whole units.
#pragma once

#include <functional>

#include <glm/glm.hpp>

#include "platform/tween.h"

namespace tinto {

class Component;
class GameObject;
class Graphic;
class Image;

enum class RotateMode {
  Fast,           // each Euler angle turns the shortest way (never beyond 360)
  FastBeyond360,  // the Euler angles move from the read-back values to the given ones as written
};

/// Tweens `value`, a field of `owner`, to `to`.
TweenBuilder tweenFloat(Component& owner, float& value, float to, float duration);
/// The timer tween: drives `timeCount` (a field of `owner`) towards 1 and runs `action` after `seconds`.
TweenBuilder afterSeconds(Component& owner, float& timeCount, float seconds, std::function<void()> action);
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
