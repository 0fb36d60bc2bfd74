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
qv_wine_marker="$WINEPREFIX/.quillby-ready"
qv_wine_lock="$WINEPREFIX.lock"
qv_wine_log="$WINEPREFIX.log"
