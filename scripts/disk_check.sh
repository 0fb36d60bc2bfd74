#!/usr/bin/env bash
# disk_check.sh ROOT TREE=GB...: whether the disk under ROOT can take the build trees TREE
# (folders below ROOT), each GB large when whole. A tree needs what it lacks of its whole
# size, and at least room to rebuild in. When there is less, says how much it needs, how
# much there is and which build trees of this checkout could go, and fails.
set -euo pipefail
root="$1"
shift
# Rebuilding a tree replaces its files one by one: a few GB cover the objects and programs
# being written beside the old ones.
rebuild_gb=3
need=0
for pair in "$@"; do
  tree="${pair%%=*}"
  lacks="${pair#*=}"
  if [ -d "$root/$tree" ]; then
    lacks=$((lacks - $(du -sk "$root/$tree" | awk '{ print int($1 / 1048576) }')))
  fi
  need=$((need + (lacks > rebuild_gb ? lacks : rebuild_gb)))
done
free_gb="$(df -Pk "$root" | awk 'NR == 2 { print int($4 / 1048576) }')"
if [ "$free_gb" -ge "$need" ]; then
  exit 0
fi
echo "not enough disk to build: it needs about ${need} GB free under $root, there are ${free_gb} GB"
trees=()
for candidate in "$root"/build*; do
  [ -d "$candidate" ] && [ -f "$candidate/CMakeCache.txt" ] && trees+=("$candidate")
done
if [ ${#trees[@]} -gt 0 ]; then
  echo "build trees of this checkout that could be removed (rm -rf):"
  du -sh "${trees[@]}" 2>/dev/null | sed 's/^/  /'
fi
exit 1
