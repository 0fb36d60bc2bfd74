#pragma once
// The frame-rate counter's window as the present's menu step asks the menu for it.

#include "gpu/d3d12/menu_draw_data.h"

namespace qv::gpu {

// The counter's distance from the top and right edges of a viewport that high.
float CounterMargin(float viewport_height);
// The counter's window for the viewport, the value and the overlay's font scale: its top
// right corner at the margin, "%.0f fps".
D3D12MenuWindow CounterWindow(const D3D12MenuViewport& viewport, double fps, float font_scale);

}  // namespace qv::gpu
