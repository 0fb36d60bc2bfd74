#!/usr/bin/env bash
# Installs the Debian packages the build needs, and those named as arguments; skips what
# is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libfaudio-dev libtomlplusplus-dev musl-dev binutils
  libstb-dev libxxhash-dev libimgui-dev libx11-dev libminiupnpc-dev
  xvfb xauth python3 python3-fonttools clang-format-14 ccache mold
  glslang-dev spirv-tools libzydis-dev
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers
  g++-mingw-w64-x86-64-posix wine64 wine
  fonts-liberation fonts-ebgaramond-extra
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  # Another run of this script (a second ./test.sh on a fresh machine) or the system's own
  # updates may hold apt's locks: wait for them rather than fail. apt-get install waits for
  # the dpkg lock itself; apt-get update gives up at once on the lists lock, so both are tried
  # again while the error is a lock's, up to QV_APT_LOCK_WAIT seconds (900).
  limit="${QV_APT_LOCK_WAIT:-900}"
  apt_locked() {
    local started=$SECONDS said=$((SECONDS - 60)) out status
    while :; do
      status=0
      out="$("$@" 2>&1)" || status=$?
      if [ "$status" -eq 0 ]; then
        return 0
      fi
      if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg' <<<"$out"; then
        printf '%s\n' "$out" >&2
        return "$status"
      fi
      if [ $((SECONDS - started)) -ge "$limit" ]; then
        printf '%s\n' "$out" >&2
        echo "deps.sh: apt's lock was still held after ${limit} s (another install running?);" \
          "wait for it to end and run again, or set QV_APT_LOCK_WAIT" >&2
        return "$status"
      fi
      if [ $((SECONDS - said)) -ge 60 ]; then
        echo "deps.sh: waiting for apt's lock, held by another install ($((SECONDS - started)) s)"
        said=$SECONDS
      fi
      sleep 5
    done
  }
  apt_locked $sudo apt-get -o DPkg::Lock::Timeout="$limit" update -qq
  apt_locked $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$limit" \
    install -y -qq --no-install-recommends "${missing[@]}"
fi
