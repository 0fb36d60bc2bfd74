#!/usr/bin/env bash
# build_cost.sh BUILD_DIR [N]: where a build tree's time went, from its .ninja_log: the
# seconds of every step of the last build of each output, summed by folder and by kind
# (library, test, test support, benchmark, fuzz, link, other), then the N (20) slowest
# objects and the span the steps would take on two cores. A step's seconds are its wall
# time, which for a compile or a link is the CPU time of one core (more on a loaded machine).
set -euo pipefail
dir="${1:?usage: build_cost.sh BUILD_DIR [N]}"
count="${2:-20}"
log="$dir/.ninja_log"
[ -f "$log" ] || {
  echo "build_cost.sh: no $log (build the tree first)" >&2
  exit 1
}
# A log line: start and end in ms, mtime, output, command hash. An output built again
# appears again further down; the last line is the one that counts.
root="$(cd "$dir" && pwd)/"
awk -F '\t' -v n="$count" -v root="$root" '
  /^#/ { next }
  NF >= 4 {
    out = $4
    if (index(out, root) == 1) out = substr(out, length(root) + 1)
    secs[out] = ($2 - $1) / 1000
  }
  function folder(out,   parts, k, i, f) {
    # Objects: <folder>/CMakeFiles/<target>.dir/<source path>.o; the folder is the part
    # before CMakeFiles, else the first part of the path.
    k = split(out, parts, "/")
    f = ""
    for (i = 1; i <= k; i++) {
      if (parts[i] == "CMakeFiles") break
      if (i < k) f = (f == "" ? parts[i] : f "/" parts[i])
    }
    if (i > k) f = (k > 1 ? parts[1] : ".")
    return f == "" ? "." : f
  }
  function kind(out) {
    if (out ~ /\.o$/) {
      if (out ~ /(^|\/)testing(\/|_)|_testing\.dir\/|\/testing\//) return "test support"
      if (out ~ /_bench\.dir\//) return "benchmark"
      if (out ~ /^fuzz\//) return "fuzz"
      if (out ~ /_tests?\.dir\/|qv_test_pch|test_main/) return "test"
      return "library"
    }
    if (out ~ /\.(a|so|exe|dll)$/ || out !~ /\./) return "link"
    return "other"
  }
  END {
    for (o in secs) {
      f = folder(o); k = kind(o)
      by_folder[f] += secs[o]; by_kind[k] += secs[o]; total += secs[o]
      if (o ~ /\.o$/) objects[o] = secs[o]
    }
    printf "build cost of %s: %.1f CPU-minutes\n", FILENAME, total / 60
    print "by kind (CPU-minutes, share):"
    for (k in by_kind) printf "%8.1f  %5.1f%%  %s\n", by_kind[k] / 60, 100 * by_kind[k] / total, k | "sort -rn"
    close("sort -rn")
    print "by folder (CPU-minutes, share):"
    for (f in by_folder) printf "%8.1f  %5.1f%%  %s\n", by_folder[f] / 60, 100 * by_folder[f] / total, f | "sort -rn"
    close("sort -rn")
    printf "slowest %d objects (seconds):\n", n
    for (o in objects) printf "%8.1f  %s\n", objects[o], o | "sort -rn | head -n " n
    close("sort -rn | head -n " n)
  }
' "$log"
# The span on two cores (CI's): the steps replayed in the order they started, each on the
# core that is free first. It leaves out the waits of a step for the steps it needs, which
# on two cores are few: there is nearly always another step ready.
awk -F '\t' '!/^#/ && NF >= 4 { start[$4] = $1; secs[$4] = ($2 - $1) / 1000 }
  END { for (o in secs) print start[o], secs[o] }' "$log" | sort -n | awk '
  { if (a <= b) a += $2; else b += $2 }
  END { printf "span on 2 cores, steps in their order: %.1f minutes\n", (a > b ? a : b) / 60 }'
