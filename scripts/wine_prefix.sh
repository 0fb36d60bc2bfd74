#!/usr/bin/env bash
# Makes the Wine prefix of the Windows tests when it is not there yet (scripts/wine_env.sh
# says where). The marker is written last, so a prefix without it was cut short: it is
# deleted and made again. Safe to run from several processes at once.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=wine_env.sh
. "$here/wine_env.sh"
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
