// The game's elementary functions: the same bits on every target. The C libraries round sin, cos,
// atan2 and the rest differently now and then in the last bit (glibc on the desktop, musl in the
// web build), and a bit of difference in an angle grows, frame by frame, into another picture. These
// are one implementation, compiled from this source for every target out of IEEE additions,
// multiplications, divisions and square roots only: within one unit in the last place (nearly
// always the correctly rounded value), exactly odd or even as the function is, for every argument.
//
// The game calls them by these names, never std::sin and the like: a compiler folds a std::sin of a
// constant with its own arithmetic, and joins a sine and a cosine of one angle into a call of
// sincos. The process's C-library names sin, cos, sincos, tan, atan2, hypot, sinf, cosf, sincosf,
// tanf, atan2f, acosf, expf and exp2f are defined by this part too, as the same functions, so that
// the libraries the game links (Box2D's rotations, glm) compute with them as well: a definition in
// the program comes before the C library's, for a shared library's calls too.
#pragma once

#include <glm/gtc/quaternion.hpp>

namespace tinto::math {

// Single precision: evaluated in double precision and rounded once.
float sin(float x);
float cos(float x);
float tan(float x);
float atan2(float y, float x);
float acos(float x);
float exp(float x);
float exp2(float x);

// Double precision: evaluated in double-double (about 100 bits) and rounded once.
double sin(double x);
double cos(double x);
double tan(double x);
double atan2(double y, double x);
/// sqrt(x*x + y*y) without overflow or underflow on the way.
double hypot(double x, double y);

/// The turn by `radians` about the unit `axis` (glm::angleAxis, on these functions).
glm::quat angleAxis(float radians, const glm::vec3& axis);

}  // namespace tinto::math
