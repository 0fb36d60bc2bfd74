#pragma once
// The vector paths a test runs a hot loop through: the plain loops, and each wider one this
// PC runs, so that a test proves every path bit for bit against the plain one.

#include <vector>

#include "base/vector_paths.h"

namespace qv::vector_paths::testing {

inline std::vector<Level> RunnableWidePaths() {
  std::vector<Level> paths{Level::kPlain};
  for (const Level wide : {Level::kAvx2, Level::kAvx512}) {
    if (Allowed() >= wide) paths.push_back(wide);
  }
  return paths;
}

}  // namespace qv::vector_paths::testing
