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
  # Inputs up to 64 KiB, but for the Header Array reader: its files must pass
  # the read window (64 KiB) for records read straight from the file.
  max_len=65536
  [ "$name" = harray_reader ] && max_len=1048576
  (cd build/fuzz && ./"$name" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len="$max_len" \
      -print_final_stats=1 "../../$work" "${seeds[@]/#/../../}")
done
