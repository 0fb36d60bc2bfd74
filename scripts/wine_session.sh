# Sourced by ./test.sh: the one X server and the one wine server that serve a whole run of
# the Windows tests. qv_wine_session_start makes the prefix when needed and starts both,
# their streams in the prefix's log (a daemon holding CI's output would keep CI waiting);
# on failure it returns 1 with the reason in qv_wine_skip_cause. qv_wine_session_stop ends
# both; ./test.sh calls it on every way out.
qv_wine_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wine_env.sh
. "$qv_wine_here/wine_env.sh"
qv_xvfb_pid=""
qv_wine_started=""
qv_wine_skip_cause=""

qv_wine_session_start() {
  if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
    qv_wine_skip_cause="wine is not installed"
    return 1
  fi
  if ! "$qv_wine_here/wine_prefix.sh"; then
    qv_wine_skip_cause="no prefix at $WINEPREFIX (log: $qv_wine_log)"
    return 1
  fi
  # One run at a time on the prefix: the end of a run ends its wine server.
  exec 7>"$WINEPREFIX.session"
  flock 7
  # A server left on the prefix by an earlier run that was cut short.
  wineserver -k </dev/null >>"$qv_wine_log" 2>&1 || true
  local fifo display=""
  fifo="$(mktemp -u)"
  mkfifo "$fifo"
  Xvfb -displayfd 8 -nolisten tcp -screen 0 1280x1024x24 8>"$fifo" 7>&- </dev/null \
    >>"$qv_wine_log" 2>&1 &
  qv_xvfb_pid=$!
  read -r -t 30 display <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$display" ]; then
    qv_wine_skip_cause="Xvfb did not start (log: $qv_wine_log)"
    return 1
  fi
  export QV_WINE_DISPLAY=":$display" DISPLAY=":$display"
  qv_wine_started=1
  if ! wineserver -p 7>&- </dev/null >>"$qv_wine_log" 2>&1; then
    qv_wine_skip_cause="no wine server (log: $qv_wine_log)"
    return 1
  fi
  # The services and the desktop start with the first program; its streams go to the log
  # so that theirs do too.
  if ! timeout 120 wine rundll32.exe user32.dll,GetDesktopWindow 7>&- </dev/null \
    >>"$qv_wine_log" 2>&1; then
    qv_wine_skip_cause="no program runs (log: $qv_wine_log)"
    return 1
  fi
}

qv_wine_session_stop() {
  if [ -n "$qv_wine_started" ]; then
    wineserver -k </dev/null >>"$qv_wine_log" 2>&1 || true
    timeout 30 wineserver -w </dev/null >>"$qv_wine_log" 2>&1 || true
    qv_wine_started=""
  fi
  if [ -n "$qv_xvfb_pid" ]; then
    kill "$qv_xvfb_pid" 2>/dev/null || true
    wait "$qv_xvfb_pid" 2>/dev/null || true
    qv_xvfb_pid=""
  fi
}
