#!/usr/bin/env bash
# Runs one Windows test program under Wine: CTest's emulator for the Windows tree. Under
# ./test.sh the X server and the wine server of the run are already there (QV_WINE_DISPLAY);
# under plain ctest this starts them itself, in forms that end on their own once idle.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=wine_env.sh
. "$here/wine_env.sh"
[ -f "$qv_wine_marker" ] && [ -f "$qv_layer_library" ] || "$here/wine_prefix.sh" >&2

if [ -n "${QV_WINE_DISPLAY:-}" ]; then
  export DISPLAY="$QV_WINE_DISPLAY"
else
  # One X server for everything running at the same time, found again through its file.
  state="$WINEPREFIX.display"
  exec 9>"$qv_wine_lock"
  flock 9
  display="" pid=""
  [ -f "$state" ] && read -r display pid <"$state" || true
  if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    # -terminate: it ends when its last client has gone.
    setsid Xvfb -displayfd 8 -nolisten tcp -terminate -screen 0 1280x1024x24 \
      8>"$fifo" 9>&- </dev/null >>"$qv_wine_log" 2>&1 &
    pid=$!
    read -r -t 30 display <"$fifo" || true
    rm -f "$fifo"
    [ -n "$display" ] || { echo "Xvfb did not start (log: $qv_wine_log)" >&2; exit 1; }
    echo "$display $pid" >"$state"
    # A server still running was serving the X server that has gone.
    wineserver -k </dev/null >>"$qv_wine_log" 2>&1 || true
  fi
  export DISPLAY=":$display"
  # -p30: the wine server ends 30 seconds after its last program. Started here, not by
  # wine, so that it holds none of CTest's streams; when one runs already this just ends
  # (status 2). A fresh one gets its services and desktop from a first program whose
  # streams go to the log: they live as long as the server and would keep CTest's open.
  # The desktop is the X server's client whose leaving ends it.
  if setsid wineserver -p30 9>&- </dev/null >>"$qv_wine_log" 2>&1; then
    timeout 60 wine rundll32.exe user32.dll,GetDesktopWindow 9>&- </dev/null \
      >>"$qv_wine_log" 2>&1 || true
  fi
  exec 9>&-
fi

# Below CTest's own time-out, so a hung program is ended here and its server cleaned up.
# A launch that fails before the program writes a byte (seen now and then on a loaded 2-core
# machine: a test failed in 0.03 s with no output, then passed 30 times over) is Wine's, not
# the test's: it gets one more try. A program that wrote anything and failed is not run again.
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
status=0
timeout --kill-after=5 150 wine "$@" >"$out" 2>"$err" || status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine_run.sh: wine ended with status $status before the program wrote anything;" \
    "trying once more" >&2
  status=0
  timeout --kill-after=5 150 wine "$@" >"$out" 2>"$err" || status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
