#!/usr/bin/env bash
# Builds both flavours and runs every test, then once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, runs the whole-process
# benchmark at a tiny size, then builds the fuzz targets
# with clang and runs each for a bounded time from its seed corpus. This is the
# project's test command.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in default sanitize; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# The whole-process benchmark at a tiny size, to show that it works: it fails
# only when a run of vosk64 fails, never on time.
mkdir -p build/default/benchtmp
build/default/vosk_bench --size=0.001 --runs=3 --dir=build/default/benchtmp
tools/fuzz.sh "${VOSK_FUZZ_SECONDS:-60}"
