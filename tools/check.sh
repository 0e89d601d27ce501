#!/usr/bin/env bash
# Builds both flavours and runs every test, then once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then builds the fuzz targets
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
tools/fuzz.sh "${VOSK_FUZZ_SECONDS:-60}"
