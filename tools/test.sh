#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: the format gate; the
# core alone with g++ and no toolkit, and its tests; the desktop edition's
# optimised build and suite, then the suite again under the address and
# undefined-behaviour sanitizers; the web edition built with emscripten and
# tested in headless Chromium; then the benchmarks; last the Debian package,
# built, installed, run and purged again. Needs no display and no sound
# card: the tests start their own X server and audio server where they need
# one.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh

jobs=$(nproc)

echo "== format: clang-format over the C++ sources =="
./tools/check-format.sh

echo "== core alone: g++ with no toolkit's include path, and its tests =="
cmake -S core -B build/core -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/core -j "$jobs"
ctest --test-dir build/core --output-on-failure

for preset in ci asan; do
  echo "== build and test: $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== web edition: emscripten build, the desktop's window to compare with, its tests in headless Chromium =="
./tools/build-web.sh
./tools/web/compare-desktop.sh
node --no-experimental-fetch --test --test-concurrency=4 tests/web/

echo "== benchmarks =="
for bench in build/ci/bin/bench_*; do
  echo "-- $(basename "$bench")"
  "$bench"
done
echo "-- bench_sound through PipeWire"
bench/pipewire-sound.sh build/ci/bin/bench_sound --phrases 10
echo "-- web"
node --no-experimental-fetch bench/web/bench-web.mjs

echo "== Debian package =="
./tools/package-test.sh build/ci
