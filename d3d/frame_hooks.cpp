/*
 * Defines both hooks' atomics, with the divider 0 and the hook empty.
 */
#include "d3d/frame_hooks.h"

namespace qv::d3d {

std::atomic<int32_t> FrameDivider{0};
std::atomic<ProjectionHookFn> ProjectionHook{nullptr};

}  // namespace qv::d3d
