#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, then the benchmarks.
# Needs no display and no sound card: the tests start their own X server and
# audio server where they need one.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh

jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

echo "== benchmarks =="
for bench in build/ci/bin/bench_*; do
  echo "-- $(basename "$bench")"
  "$bench"
done
