// The two 2D solvers, for tests that run each case on both (named .../Box2D and .../Own).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/physics/physics2d.h"

namespace tinto::testing {

inline auto bothSolvers() { return ::testing::Values(Solver2D::Box2D, Solver2D::Own); }
inline std::string solverName(const ::testing::TestParamInfo<Solver2D>& info) {
  return info.param == Solver2D::Box2D ? "Box2D" : "Own";
}

}  // namespace tinto::testing
