#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Fails unless building the `onkai` target alone (as tools/run.sh does) makes
# everything the program reads from its build folder at run time, the grid
# pictures of every scale, and nothing of the tests or the benchmarks.
#
# Usage: check-program-target.sh <build folder> <source folder>
set -euo pipefail

build=${1:?usage: check-program-target.sh <build folder> <source folder>}
source=${2:?usage: check-program-target.sh <build folder> <source folder>}
[ -f "$build/build.ninja" ] || { echo "SKIP: $build is not a Ninja build"; exit 0; }

# Every command the target runs, whether or not it is up to date.
commands=$(ninja -C "$build" -t commands onkai)
status=0
# Every run-time picture, under the folder name the program reads it by.
pictures=0
while IFS= read -r picture; do
  name=${picture#"$source"/assets/runtime/}
  pictures=$((pictures + 1))
  if ! grep -qF -- "-E copy $picture $build/bin/$name" <<<"$commands"; then
    echo "onkai's target does not copy its picture bin/$name"
    status=1
  fi
done < <(find "$source/assets/runtime" -name '*.jpg' | LC_ALL=C sort)
# Nothing that only the tests and benchmarks use.
if grep -E '/(tst_|bench_|core_tests)' <<<"$commands" | head -n 3; then
  echo "onkai's target builds tests or benchmarks (above)"
  status=1
fi
[ "$status" -eq 0 ] && echo "onkai's target: its $pictures run-time pictures, no tests or benchmarks"
exit "$status"
