#!/usr/bin/env bash
# Makes the Wine prefix of the Windows tests and builds the project's Vulkan layer when they
# are not there yet (scripts/wine_env.sh says where). The prefix's marker is written last, so a
# prefix without it was cut short: it is deleted and made again; the layer is built aside and
# moved into place whole. Safe to run from several processes at once.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=wine_env.sh
. "$here/wine_env.sh"

if [ ! -f "$qv_layer_library" ]; then
  mkdir -p "$(dirname "$qv_layer_dir")"
  staging="$(mktemp -d "$qv_layer_dir.XXXXXX")"
  if cc -std=c11 -O2 -Wall -Wextra -Werror -shared -fPIC -fvisibility=hidden \
    -o "$staging/$(basename "$qv_layer_library")" "${qv_layer_files[0]}" -lpthread \
    >>"$qv_wine_log" 2>&1; then
    cp "${qv_layer_files[1]}" "$staging/"
    # Another process may have put the same build there first; either copy is the same.
    mv -T "$staging" "$qv_layer_dir" 2>/dev/null || rm -rf "$staging"
  else
    rm -rf "$staging"
    echo "the Vulkan layer did not build (log: $qv_wine_log): view tables bind nothing" >&2
  fi
fi

[ -f "$qv_wine_marker" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$qv_wine_lock"
flock 9
[ -f "$qv_wine_marker" ] && exit 0
rm -rf "$WINEPREFIX"
echo "wineboot: making the Wine prefix $WINEPREFIX"
# No display while the prefix is made: nothing is shown, and no X server is needed.
if ! DISPLAY= timeout --kill-after=10 300 wineboot -i </dev/null >>"$qv_wine_log" 2>&1; then
  echo "wineboot failed or timed out (log: $qv_wine_log)" >&2
  exit 1
fi
timeout 120 wineserver -w </dev/null >>"$qv_wine_log" 2>&1 || true
[ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot made no registry (log: $qv_wine_log)" >&2; exit 1; }
touch "$qv_wine_marker"
