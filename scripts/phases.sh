# Sourced by ./test.sh: the run's phases, each timed in wall-clock and CPU minutes (the
# CPU time of the commands the phase waited for), printed as a table at the end of the run,
# on every way out. A phase that never started shows "not run".
qv_phase_names=(deps format configure build "Linux tests" "Windows build" "Windows tests")
qv_phase_wall=()
qv_phase_cpu=()
qv_phase_note=()
qv_phase_current=-1
qv_phase_since_wall=""
qv_phase_since_cpu=""
qv_phase_run_start="$EPOCHREALTIME"

# The CPU seconds of every child waited for so far (the second line of `times`).
qv_phase_children_cpu() {
  times | awk 'NR == 2 { gsub(/m/, " "); gsub(/s/, ""); print $1 * 60 + $2 + $3 * 60 + $4 }'
}

qv_phase_end() {
  if [ "$qv_phase_current" -ge 0 ]; then
    qv_phase_wall[qv_phase_current]="$(awk -v a="$qv_phase_since_wall" -v b="$EPOCHREALTIME" \
      'BEGIN { printf "%.1f", (b - a) / 60 }')"
    qv_phase_cpu[qv_phase_current]="$(awk -v a="$qv_phase_since_cpu" -v b="$(qv_phase_children_cpu)" \
      'BEGIN { printf "%.1f", (b - a) / 60 }')"
    qv_phase_current=-1
  fi
}

# qv_phase NAME: ends the running phase and starts NAME, one of qv_phase_names.
qv_phase() {
  qv_phase_end
  local i
  for i in "${!qv_phase_names[@]}"; do
    if [ "${qv_phase_names[i]}" = "$1" ]; then
      qv_phase_current=$i
      qv_phase_since_wall="$EPOCHREALTIME"
      qv_phase_since_cpu="$(qv_phase_children_cpu)"
      return 0
    fi
  done
  echo "qv_phase: no phase named '$1'" >&2
  return 1
}

# qv_phase_skipped WHY: the running phase ends without having done its work.
qv_phase_skipped() {
  qv_phase_note[qv_phase_current]="skipped: $1"
  qv_phase_end
}

qv_phase_report() {
  qv_phase_end
  local i total_cpu=0
  echo "phases (minutes, wall and CPU):"
  for i in "${!qv_phase_names[@]}"; do
    if [ -n "${qv_phase_wall[i]:-}" ]; then
      printf '  %-14s %6s %8s%s\n' "${qv_phase_names[i]}" "${qv_phase_wall[i]}" \
        "${qv_phase_cpu[i]}" "${qv_phase_note[i]:+  ${qv_phase_note[i]}}"
      total_cpu="$(awk -v a="$total_cpu" -v b="${qv_phase_cpu[i]}" 'BEGIN { print a + b }')"
    else
      printf '  %-14s %6s\n' "${qv_phase_names[i]}" "not run"
    fi
  done
  printf '  %-14s %6s %8s\n' total \
    "$(awk -v a="$qv_phase_run_start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", (b - a) / 60 }')" \
    "$(awk -v a="$total_cpu" 'BEGIN { printf "%.1f", a }')"
}
