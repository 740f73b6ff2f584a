// Easing curves for tweens. A curve maps the linear progress t in [0, 1] to the eased progress, with
// f(0) = 0 and f(1) = 1 exactly so that a finished tween lands on its end value bit for bit. The
// curves are computed in single precision, as the game's timing rules expect. Scene data names a
// curve by its plain name ("OutQuad"), hence the name table.
#pragma once

#include <optional>
#include <string_view>

namespace tinto {

enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

/// The ease a tween gets when none is chosen.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

/// The eased progress for linear progress `t` (clamped to [0, 1]; 0 and 1 map to exactly 0 and 1).
float evaluateEase(Ease ease, float t);
/// The ease with this exact name ("OutQuad"), or nothing when the name is unknown.
std::optional<Ease> easeFromName(std::string_view name);
/// The name of an ease as scene data writes it ("OutQuad").
const char* easeName(Ease ease);

}  // namespace tinto
