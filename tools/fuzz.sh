#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer, ASan+UBSan) and runs each for the
# given number of seconds (default 60) from its seed corpus in fuzz/corpus/NAME.
# Any crash, leak or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shopt -s nullglob
targets=(fuzz/*.cpp)
[ ${#targets[@]} -gt 0 ] || exit 0
names=()
for src in "${targets[@]}"; do names+=("$(basename "$src" .cpp)"); done
cmake --preset fuzz >/dev/null
# Only the fuzz targets and what they link, not the rest of the tree.
cmake --build --preset fuzz -j "$(nproc)" --target "${names[@]}"
for src in "${targets[@]}"; do
  name=$(basename "$src" .cpp)
  work=build/fuzz/corpus-$name
  rm -rf "$work" && mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s"
  (cd build/fuzz && ./"$name" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 "../../$work" "${seeds[@]/#/../../}")
done
