#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# bench_sound through PipeWire's PulseAudio server, as a Debian desktop runs
# it: pipewire, wireplumber and pipewire-pulse started headless on a session
# bus, a runtime folder, state and settings of their own, with a null sink whose monitor the
# benchmark records. Ends with bench_sound's figures, named sound_pipewire.
#
#   bench/pipewire-sound.sh BENCH_SOUND [bench_sound options]
set -euo pipefail
bench=$1
shift

for tool in pipewire pipewire-pulse wireplumber pactl dbus-run-session; do
  if ! command -v "$tool" >/dev/null; then
    echo "pipewire-sound: skipped, $tool is not installed"
    echo "sound_pipewire skipped=1"
    exit 0
  fi
done

runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT

# Runs inside the private session bus; every server ends with it.
inner() {
  export XDG_RUNTIME_DIR=$runtime
  export PIPEWIRE_RUNTIME_DIR=$runtime
  # WirePlumber keeps the default sink chosen below in its state folder, and
  # reads its settings from the configuration folder: both are the run's own,
  # never the caller's.
  export XDG_STATE_HOME=$runtime/state XDG_CONFIG_HOME=$runtime/config HOME=$runtime
  unset PULSE_SERVER PULSE_CLIENTCONFIG
  pipewire >"$runtime/pipewire.log" 2>&1 &
  local servers=$!
  wireplumber >"$runtime/wireplumber.log" 2>&1 &
  servers="$servers $!"
  pipewire-pulse >"$runtime/pipewire-pulse.log" 2>&1 &
  servers="$servers $!"
  # shellcheck disable=SC2064  # the servers started just above, named now
  trap "kill $servers 2>/dev/null || true" EXIT

  export PULSE_SERVER=unix:$runtime/pulse/native
  local up=""
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then up=1; break; fi
    sleep 0.1
  done
  if [ -z "$up" ]; then
    echo "pipewire-sound: PipeWire's PulseAudio server did not come up"
    tail -n 5 "$runtime"/*.log
    return 1
  fi
  # The server answers before it can make a sink ("Failure: Not supported"
  # while PipeWire's own set-up still runs): asked again until it has one.
  local sink=""
  for _ in $(seq 100); do
    if pactl load-module module-null-sink sink_name=onkai_test >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  for _ in $(seq 100); do
    if pactl list short sinks | grep -q onkai_test; then sink=1; break; fi
    sleep 0.1
  done
  if [ -z "$sink" ]; then
    echo "pipewire-sound: PipeWire's PulseAudio server made no sink"
    tail -n 5 "$runtime"/*.log
    return 1
  fi
  # Choosing the default needs the session manager's metadata, which
  # WirePlumber makes once it is up ("Failure: Not supported" before).
  local chosen=""
  for _ in $(seq 100); do
    if pactl set-default-sink onkai_test 2>/dev/null &&
      [ "$(pactl get-default-sink 2>/dev/null)" = onkai_test ]; then
      chosen=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$chosen" ]; then
    echo "pipewire-sound: the null sink could not be made the default"
    tail -n 5 "$runtime"/*.log
    return 1
  fi
  pactl info | grep -E '^Server (Name|Version)'
  # Line by line (sed -u), as the benchmark writes them: a run takes minutes.
  "$bench" --server "$PULSE_SERVER" --monitor onkai_test.monitor "$@" | sed -u 's/^sound /sound_pipewire /'
}
export -f inner
export runtime bench
dbus-run-session -- bash -c 'inner "$@"' inner "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
