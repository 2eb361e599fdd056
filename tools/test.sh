#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: first the optimised
# build, then the whole suite again under the address and undefined-behaviour
# sanitizers; then the benchmarks; last the Debian package, built, installed,
# run and purged again. Needs no display and no sound card: the
# tests start their own X server and audio server where they need one.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh

jobs=$(nproc)
for preset in ci asan; do
  echo "== build and test: $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== benchmarks =="
for bench in build/ci/bin/bench_*; do
  echo "-- $(basename "$bench")"
  "$bench"
done
echo "-- bench_sound through PipeWire"
bench/pipewire-sound.sh build/ci/bin/bench_sound --phrases 10

echo "== Debian package =="
./tools/package-test.sh build/ci
