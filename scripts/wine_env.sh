# Sourced: the environment every Wine run of the Windows tests shares. The prefix lives in
# the user's cache, outside any checkout, one per Wine version.
# Debian's wine64 keeps its loader out of the PATH.
qv_wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
qv_wine_version="$("$qv_wine64" --version 2>/dev/null | head -n1 | tr -cs 'A-Za-z0-9.~-' '_' || true)"
qv_wine_version="${qv_wine_version%_}"
export WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/quillby-vantage/${qv_wine_version:-wine-unknown}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their install prompts would hang.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Direct3D 12 under Wine runs on Vulkan: always Mesa's software rasteriser.
export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export VK_DRIVER_FILES="$VK_ICD_FILENAMES"
# DXGI's adapters through Vulkan too, not OpenGL on the X server.
export WINE_D3D_CONFIG="renderer=vulkan"
# The project's Vulkan layer (windows/vulkan_layer/), built natively by wine_prefix.sh into a
# folder named by a hash of its sources, so that checkouts with other sources share none.
# Wine's Direct3D 12 binds view tables only on a device that lists VK_EXT_descriptor_indexing,
# which lavapipe does not; the layer lists it. On a driver that lists it, it changes nothing.
qv_layer_source="$(cd "$(dirname "${BASH_SOURCE[0]}")/../windows/vulkan_layer" && pwd)"
qv_layer_name=VK_LAYER_QUILLBY_descriptor_indexing
qv_layer_files=("$qv_layer_source/descriptor_indexing_layer.c"
  "$qv_layer_source/descriptor_indexing_layer.json")
qv_layer_hash="$(cat "${qv_layer_files[@]}" | sha256sum | cut -c1-16)"
qv_layer_dir="${XDG_CACHE_HOME:-$HOME/.cache}/quillby-vantage/vulkan-layer-$qv_layer_hash"
qv_layer_library="$qv_layer_dir/libVkLayer_quillby_descriptor_indexing.so"
export VK_ADD_LAYER_PATH="$qv_layer_dir"
export VK_INSTANCE_LAYERS="$qv_layer_name"
qv_wine_marker="$WINEPREFIX/.quillby-ready"
qv_wine_lock="$WINEPREFIX.lock"
qv_wine_log="$WINEPREFIX.log"
