#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer, ASan+UBSan) and runs two copies
# of each at once for the given number of seconds (default 60) from its seed
# corpus in fuzz/corpus/NAME.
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
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s, two processes at once"
  # Inputs up to 64 KiB, but for the Header Array readers (on their own and
  # through COPY): their files must pass the read window (64 KiB) for records
  # read straight from the file.
  max_len=65536
  case "$name" in harray_reader | copy_through) max_len=1048576 ;; esac
  # Two copies of the target run side by side, each with a corpus of its own,
  # as two users (or -jobs=2) would: neither may disturb the other's files.
  pids=()
  for copy in 1 2; do
    work=build/fuzz/corpus-$name-$copy
    rm -rf "$work" && mkdir -p "$work"
    (cd build/fuzz && exec ./"$name" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len="$max_len" \
        -print_final_stats=1 "../../$work" "${seeds[@]/#/../../}") > "build/fuzz/$name-$copy.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for copy in 1 2; do
    if ! wait "${pids[$((copy - 1))]}"; then
      failed=1
      echo "fuzz target $name (copy $copy) failed:"
    fi
    tail -n 40 "build/fuzz/$name-$copy.log"
  done
  [ "$failed" = 0 ] || exit 1
done
