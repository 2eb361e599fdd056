#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: first that no onkai
# package is installed (the package test needs a clean machine), the format
# gate; then side by side: the core alone with g++ and no toolkit, and its
# tests, and the same with clang++; the desktop edition optimised, then its suite; the same under the
# address and undefined-behaviour sanitizers; the web edition built with
# emscripten, then (once the optimised desktop is built) compared with the
# desktop's window and tested in headless Chromium, Firefox ESR and
# WebKitGTK, and after its tests the
# Debian package built, installed, run and purged again. Last the benchmarks,
# alone, so that nothing else skews their figures. Needs no display and no
# sound card: the tests start their own X server and audio server where they
# need one.
#
# Every test and benchmark runs in onkai-testbox (tests/support/testbox.cpp):
# a home, runtime folder, settings, state and caches of its own, no session
# bus, no display or sound server of the caller's, and every process it
# started ended with it. The run itself is made beside a PulseAudio server and
# a WirePlumber state of a caller's own (tools/callercheck.bash), and fails
# when any of its programs reached them or any of its processes is left.
#
#   tools/test.sh [--soak]
#   --soak  also the long soak afterwards: the real program under 100,000 X
#           clicks (bench_clicks at its default), about 3 minutes more
#
# Each step prints "[n/N] what it does (elapsed)"; the steps that run side by
# side say every half minute how far each one is, and write their output to
# build/test-logs/TIME/ (build/test-logs/last is the newest; the last five
# runs' are kept). Of a failed step, the lines that say what failed are shown
# (node's "not ok", Qt Test's FAIL! and its place, compiler errors, CTest's
# list, a hang), then its log's end.
set -euo pipefail
cd "$(dirname "$0")/.."

soak=0
for argument in "$@"; do
  case $argument in
    --soak) soak=1 ;;
    -h | --help)
      sed -n '/^#   tools/,/^#           clicks/p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "test.sh: unknown option $argument (--soak, --help)" >&2
      exit 2
      ;;
  esac
done

jobs=$(nproc)
logs=build/test-logs/$(date +%Y%m%d-%H%M%S)
kept_runs=5
box=build/ci/bin/onkai-testbox
steps=10
[ "$soak" -eq 1 ] && steps=11
step=0
failed=()

clock() { printf '%dm%02ds' $((SECONDS / 60)) $((SECONDS % 60)); }
# Starts the next step: "[n/N] what (elapsed)".
next() {
  step=$((step + 1))
  echo "[$step/$steps] $* ($(clock))"
}

# How far a step that logs to $1 is: the last progress line of ninja, CTest,
# node's test runner or a script's own steps, else its last line.
progress() {
  local line
  line=$(grep -aE '^\[[0-9]+/[0-9]+\]|^ *[0-9]+/[0-9]+ Test|^# Subtest|^-- |^[a-z-]+: [0-9]+\. ' "$1" 2>/dev/null |
    tail -n 1) || true
  [ -n "$line" ] || line=$(tail -n 1 "$1" 2>/dev/null) || true
  line=${line#"${line%%[![:space:]]*}"}
  printf '%.70s' "$line"
}

# The lines of a failed step's log that say what failed, each with the lines
# that follow it: node's "not ok" with its report, Qt Test's FAIL! and its
# place, doctest's and the compiler's errors, ninja's failed commands, CTest's
# failed and timed-out tests, a box's hang or leftovers, a script's refusal.
# The first 150 such lines: grep ended by a full head is no failure of ours.
failing_lines() {
  grep -a -n -E -A 10 \
    '^ *not ok [0-9]|^FAIL! |: error: |^FAILED: |ERROR: |\*\*\*(Failed|Timeout|Exception)|^The following tests FAILED|onkai-testbox: |^[a-z-]+: .*(FAILED|failed|did not|refused|not )' \
    "$1" | head -n 150 || true
}

# Runs the given steps side by side, each "label|what it does|command" with
# its output in a log of its own; waits for all of them. A failed step's log end is shown
# and the step is remembered in `failed`.
side_by_side() {
  local -a labels=() pids=() numbers=() starts=()
  local entry label i pid
  for entry in "$@"; do
    label=${entry%%|*}
    entry=${entry#*|}
    step=$((step + 1))
    echo "[$step/$steps] $label: ${entry%%|*} ($(clock))"
    labels+=("$label")
    numbers+=("$step")
    starts+=("$SECONDS")
    # A session of its own, so that an interrupted run can end the step with
    # everything it started.
    setsid bash -c "${entry#*|}" >"$logs/$step.log" 2>&1 &
    pids+=($!)
    steps_running+=($!)
  done
  local running=${#pids[@]} last_report=$SECONDS status
  local -a ended=()
  while [ "$running" -gt 0 ]; do
    sleep 1
    for i in "${!pids[@]}"; do
      [ -z "${ended[$i]:-}" ] || continue
      kill -0 "${pids[$i]}" 2>/dev/null && continue
      status=0
      wait "${pids[$i]}" || status=$?
      ended[i]=1
      local -a still=()
      for pid in "${steps_running[@]}"; do
        [ "$pid" = "${pids[$i]}" ] || still+=("$pid")
      done
      steps_running=("${still[@]}")
      running=$((running - 1))
      local took=$((SECONDS - starts[i]))
      if [ "$status" -eq 0 ]; then
        echo "[${numbers[$i]}/$steps] ${labels[$i]}: passed in ${took}s ($(clock))"
      else
        local log=$logs/${numbers[$i]}.log
        echo "[${numbers[$i]}/$steps] ${labels[$i]}: FAILED (exit $status) after ${took}s ($(clock)); what failed, from $log:"
        failing_lines "$log" | sed 's/^/    /'
        echo "    ... and the log's last lines:"
        tail -n 20 "$log" | sed 's/^/    /'
        failed+=("${labels[$i]}")
      fi
    done
    if [ "$running" -gt 0 ] && [ $((SECONDS - last_report)) -ge 30 ]; then
      last_report=$SECONDS
      for i in "${!pids[@]}"; do
        [ -z "${ended[$i]:-}" ] || continue
        echo "    [${numbers[$i]}/$steps] ${labels[$i]}: $(progress "$logs/${numbers[$i]}.log") ($(clock))"
      done
    fi
  done
}

# The process groups of the steps started side by side; those still running
# when this script ends, however it ends, are ended with it.
steps_running=()
end_steps() {
  local pid
  for pid in "${steps_running[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  # What the steps started in sessions of their own, too, when this run
  # made the caller's world (a run of this script inside a test does not).
  if [ -n "$caller_check_dir" ]; then
    caller_check_end_run
    caller_check_end
  fi
}
# shellcheck source=tools/callercheck.bash
source tools/callercheck.bash
trap end_steps EXIT
trap 'exit 130' INT TERM

stop_if_failed() {
  if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: FAILED: ${failed[*]} ($(clock))" >&2
    exit 1
  fi
}

next "Debian package: no onkai package may be installed before the run"
./tools/package-test.sh --check-clean

next "packages: installing what is missing (tools/install-deps.sh --web)"
./tools/install-deps.sh --web
mkdir -p "$logs"
ln -sfn "$(basename "$logs")" build/test-logs/last
# The last few runs' logs are kept beside this one's.
find build/test-logs -mindepth 1 -maxdepth 1 -type d -name '[0-9]*' | LC_ALL=C sort -r |
  tail -n +$((kept_runs + 1)) | xargs -r rm -rf
# The logs of before runs were kept by run, loose in build/test-logs.
rm -f build/test-logs/*.log

next "format: clang-format over the C++ and JavaScript sources, shellcheck over the scripts"
./tools/check-format.sh

next "caller's desktop: a PulseAudio server of the caller's own, no session bus (tools/callercheck.bash)"
caller_check_start

# The steps side by side share the machine's cores. The timing-sensitive
# tests run alone within their own suite (RUN_SERIAL); the benchmarks wait
# for all of these to end. The configure steps are quick, so they run first,
# one after the other.
cmake --preset ci >/dev/null
cmake --preset asan >/dev/null
cmake -S core -B build/core -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
CXX=clang++ cmake -S core -B build/core-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# A step that needs the optimised desktop build waits for `built ci`, which
# fails when that build failed.
ready=$logs/ready
rm -rf "$ready"
mkdir -p "$ready"
ci_build="if cmake --build --preset ci -j $jobs; then touch $ready/ci; else touch $ready/ci.failed; exit 1; fi"
after_ci="{ echo 'waiting for the desktop build (ci)'; until [ -e $ready/ci ]; do [ ! -e $ready/ci.failed ] || exit 1; sleep 1; done; }"
# Each suite runs on half the cores: their parallel parts are short, and the
# web edition's browser tests beside them need the machine to answer in time.
# The package test follows the web edition's tests: its build is a heavy one.
half=$(((jobs + 1) / 2))
side_by_side \
  "core alone|g++ and then clang++, with no toolkit's include path, and its tests|cmake --build build/core -j $jobs && ctest --test-dir build/core --output-on-failure && cmake --build build/core-clang -j $jobs && ctest --test-dir build/core-clang --output-on-failure" \
  "desktop (ci)|optimised, warnings as errors: build, then its suite|$ci_build && ctest --preset ci -j $half" \
  "desktop (asan)|address and undefined-behaviour sanitizers: build, then its suite|cmake --build --preset asan -j $jobs && ctest --preset asan -j $half" \
  "web edition and Debian package|emscripten build; once the ci build is done, the desktop's window to compare with, the tests in headless Chromium, Firefox ESR and WebKitGTK; then the package built, checked by lintian, installed, run and purged (tools/package-test.sh)|./tools/build-web.sh && $after_ci && $box --name compare-desktop -- ./tools/web/compare-desktop.sh && $box --name 'web tests' --timeout 2400 -- node --no-experimental-fetch --test --test-concurrency=4 --test-timeout=600000 tests/web/ && $box --name package-test --timeout 2400 -- ./tools/package-test.sh build/ci"
stop_if_failed

# Rounds for tools/test.sh where a benchmark's figures hold with fewer than
# its own default; one without an entry runs at its default, as any run by
# hand does. --soak adds bench_clicks at its default, 100,000 clicks.
declare -A rounds=(
  [bench_clicks]="10000"
  [bench_sound]="--phrases 6"
  [bench_wait]="5"
)
pipewire_rounds="--phrases 6"
benches=(build/ci/bin/bench_*)
count=$((${#benches[@]} + 3))
next "benchmarks, alone: $count of them"
number=0
for bench in "${benches[@]}"; do
  name=$(basename "$bench")
  number=$((number + 1))
  echo "  -- [$number/$count] $name ${rounds[$name]:-} ($(clock))"
  # shellcheck disable=SC2086  # the rounds are separate arguments
  "$box" --name "$name" -- "$bench" ${rounds[$name]:-}
done
number=$((number + 1))
echo "  -- [$number/$count] bench_sound through PipeWire ($(clock))"
# shellcheck disable=SC2086  # the rounds are separate arguments
"$box" --name pipewire-sound -- bench/pipewire-sound.sh build/ci/bin/bench_sound $pipewire_rounds
number=$((number + 1))
echo "  -- [$number/$count] web ($(clock))"
"$box" --name bench-web -- node --no-experimental-fetch bench/web/bench-web.mjs
number=$((number + 1))
echo "  -- [$number/$count] the web's class view ($(clock))"
"$box" --name bench-class-view -- node --no-experimental-fetch bench/web/class-view.mjs

if [ "$soak" -eq 1 ]; then
  next "soak: the real program under 100,000 X clicks (bench_clicks)"
  "$box" --name soak -- build/ci/bin/bench_clicks
fi

next "caller's desktop: its sound server, WirePlumber state and processes as they were"
caller_check_finish

echo "test.sh: all passed in $(clock)"
