#!/usr/bin/env bash
# The Vulkan layer of the Wine runs (windows/vulkan_layer/) on lavapipe: with it the device
# lists VK_EXT_descriptor_indexing exactly once, one entry more than without it when the driver
# lacks it and none more when it has it, the list cut short is the whole list's start with
# VK_INCOMPLETE, and a device with the extension enabled is made. Skipped (77) without a C
# compiler or the Vulkan headers.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source_dir="$here/windows/vulkan_layer"
command -v cc >/dev/null && [ -f /usr/include/vulkan/vk_layer.h ] || exit 77
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cc -std=c11 -O2 -Wall -Wextra -Werror -shared -fPIC -fvisibility=hidden \
  -o "$dir/libVkLayer_quillby_descriptor_indexing.so" "$source_dir/descriptor_indexing_layer.c" -lpthread
cp "$source_dir/descriptor_indexing_layer.json" "$dir/"
cc -std=c11 -Wall -Wextra -Werror -o "$dir/probe" "$source_dir/layer_probe.c" -lvulkan
export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
unset VK_ADD_LAYER_PATH VK_INSTANCE_LAYERS
plain="$("$dir/probe")"
layered="$(VK_ADD_LAYER_PATH="$dir" VK_INSTANCE_LAYERS=VK_LAYER_QUILLBY_descriptor_indexing \
  "$dir/probe")"
echo "without the layer: $plain"
echo "with the layer:    $layered"
read -r _ count _ _ _ named _ _ _ _ _ _ <<<"$plain"
expected=$((count + (named == 0 ? 1 : 0)))
want="extensions $expected whole 0 named 1 short 5 same-start 1 device 0"
if [ "$layered" != "$want" ]; then
  echo "expected: $want" >&2
  exit 1
fi
