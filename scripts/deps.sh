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
  glslang-dev spirv-tools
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
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
