#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes them from their corpora.
#   ./fuzz.sh [target|all] [seconds] [libFuzzer options...]
# Targets are the folders of fuzz/corpus/. Inputs that reach new code are kept in
# <build>/corpus/<target>/ (copy the worthwhile ones into fuzz/corpus/<target>/); a
# crash, leak, hang or out-of-bounds access is written to <build>/findings/<target>/.
# The build folder is build-fuzz/, or $QV_FUZZ_BUILD. The targets' own log lines are
# dropped (libFuzzer's lines and the sanitizers' reports still show); a target's own failure
# text goes to <build>/findings/<target>/failure-<pid>.txt as well (fuzz/README.md).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
target="${1:-all}"
seconds="${2:-60}"
shift $(($# < 2 ? $# : 2))

# clang 16 at least: earlier ones check the constraints of a class template's members when
# the class is made, which the engine's records of records declared ahead do not pass.
# llvm-16 holds the symbolizer of that clang, which gives the reports their source lines.
"$here/scripts/deps.sh" clang-16 libclang-rt-16-dev llvm-16
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-16
export UBSAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-16
build="${QV_FUZZ_BUILD:-$here/build-fuzz}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_CXX_COMPILER=clang++-16 -DQV_FUZZ=ON -DQV_TESTS=OFF >/dev/null

if [ "$target" = all ]; then
  targets=()
  for dir in "$here"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
else
  targets=("$target")
fi

cmake --build "$build" --target "${targets[@]/#/fuzz_}"
for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name" "$build/findings/$name"
  echo "fuzzing $name for $seconds s"
  "$build/fuzz/fuzz_$name" "$build/corpus/$name" "$here/fuzz/corpus/$name" \
    -max_total_time="$seconds" -timeout=30 -print_final_stats=1 -close_fd_mask=2 \
    -artifact_prefix="$build/findings/$name/" "$@"
done
