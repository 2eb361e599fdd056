# SPDX-FileCopyrightText: 2027 onkai developers
# SPDX-License-Identifier: MIT
# Sourced by tools/test.sh: the run is made as on a pupil's or a developer's
# own desktop, and afterwards checked to have left that desktop alone.
#
# caller_check_start puts the rest of the run in a caller's world of the
# kind a Debian desktop has: a PulseAudio server of the caller's own running
# in its XDG_RUNTIME_DIR (with a speaker sink and a client already playing
# into it), a WirePlumber state file in its XDG_STATE_HOME, and no session
# bus. A watcher records every client that connects to that server and every
# stream played into it for as long as the run lasts. Every process of the
# run carries ONKAI_TEST_RUN in its environment.
#
# caller_check_finish fails when any program of the run connected to the
# caller's server, when the caller's WirePlumber state is not byte for byte
# as it was, or when a process of the run is still running; it ends those.
# A change to the user's real WirePlumber state is told. caller_check_end (from an EXIT
# trap) ends the caller's server and removes its folder.

caller_check_dir=""
caller_check_pids=()

# The files of a WirePlumber state folder with their checksums; nothing when
# the folder does not exist.
caller_check_state_sums() {
  [ -d "$1" ] || return 0
  (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}

caller_check_start() {
  local real_state=${XDG_STATE_HOME:-$HOME/.local/state}/wireplumber
  caller_check_dir=$(mktemp -d /tmp/onkai-caller-XXXXXX)
  local dir=$caller_check_dir
  mkdir -m 700 "$dir/runtime"
  mkdir -p "$dir/state/wireplumber"
  # As WirePlumber writes it when the caller chose their speakers.
  printf '[default-nodes]\ndefault.configured.audio.sink=caller_speakers\n' \
    >"$dir/state/wireplumber/default-nodes"
  caller_check_state_sums "$dir/state/wireplumber" >"$dir/state.before"
  caller_check_state_sums "$real_state" >"$dir/real-state.before"
  echo "$real_state" >"$dir/real-state.path"
  # The check's own clients never start a server of their own.
  echo "autospawn = no" >"$dir/client.conf"

  export XDG_RUNTIME_DIR=$dir/runtime
  export XDG_STATE_HOME=$dir/state
  unset DBUS_SESSION_BUS_ADDRESS PULSE_SERVER PULSE_CLIENTCONFIG PULSE_RUNTIME_PATH PIPEWIRE_RUNTIME_DIR

  # The caller's own server, where every client of the caller's finds it:
  # $XDG_RUNTIME_DIR/pulse/native, open to any client that comes.
  env -u DISPLAY HOME="$dir" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=stderr -L "module-null-sink sink_name=caller_speakers" \
    -L "module-native-protocol-unix auth-anonymous=1" >"$dir/pulse.log" 2>&1 &
  caller_check_pids+=($!)
  local up=""
  for _ in $(seq 100); do
    if PULSE_CLIENTCONFIG=$dir/client.conf pactl info >/dev/null 2>&1; then up=1; break; fi
    sleep 0.1
  done
  if [ -z "$up" ]; then
    echo "caller check: the caller's PulseAudio server did not come up:" >&2
    tail -n 5 "$dir/pulse.log" >&2
    return 1
  fi
  # The watcher, connected before anything of the run starts: it sees every
  # later client and stream as an event.
  PULSE_CLIENTCONFIG=$dir/client.conf pactl subscribe >"$dir/events" 2>&1 &
  caller_check_pids+=($!)
  # A client of the caller's playing as the run starts, as a desktop's music
  # player would be. Its stream is also the proof that the watcher sees
  # what connects: it must be among the events.
  sleep 0.3
  PULSE_CLIENTCONFIG=$dir/client.conf pacat --playback --raw --rate 8000 --channels 1 \
    --format s16le /dev/zero >"$dir/pacat.log" 2>&1 &
  caller_check_pids+=($!)
  local seen=""
  for _ in $(seq 100); do
    if grep -q "'new' on sink-input" "$dir/events"; then seen=1; break; fi
    sleep 0.1
  done
  if [ -z "$seen" ]; then
    echo "caller check: the watcher did not see the caller's own player connect" >&2
    return 1
  fi
  sleep 0.5
  # Everything after these events is the run's.
  cp "$dir/events" "$dir/events.baseline"

  export ONKAI_TEST_RUN=$$-$RANDOM
  echo "caller check: the run is made beside a PulseAudio server of the caller's own" \
    "($XDG_RUNTIME_DIR/pulse/native, a player playing into it), a WirePlumber state file" \
    "and no session bus"
}

# The processes that carry this run's mark, but for this shell and what runs
# below it (this function's own pipeline among them): whatever of the run is
# left behind has lost its parent in this shell.
caller_check_run_processes() {
  python3 - "$ONKAI_TEST_RUN" $$ <<'PYTHON'
import os, sys
mark = ("ONKAI_TEST_RUN=" + sys.argv[1]).encode()
shell = int(sys.argv[2])
parents, marked = {}, []
for entry in os.listdir("/proc"):
    if not entry.isdigit():
        continue
    try:
        with open(f"/proc/{entry}/stat", "rb") as f:
            parents[int(entry)] = int(f.read().rsplit(b")", 1)[1].split()[1])
        with open(f"/proc/{entry}/environ", "rb") as f:
            if mark in f.read().split(b"\0"):
                marked.append(int(entry))
    except (OSError, IndexError, ValueError):
        continue
for pid in marked:
    ancestor, steps = pid, 0
    while ancestor not in (0, 1, shell) and steps < 1000:
        ancestor, steps = parents.get(ancestor, 0), steps + 1
    if ancestor != shell:
        print(pid)
PYTHON
}

# Ends whatever of the run is still running: SIGTERM, then SIGKILL.
caller_check_end_run() {
  local pids
  mapfile -t pids < <(caller_check_run_processes)
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  sleep 5
  mapfile -t pids < <(caller_check_run_processes)
  [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null || true
}

caller_check_finish() {
  local dir=$caller_check_dir problems=0
  local strangers
  strangers=$(diff "$dir/events.baseline" "$dir/events" | sed -n 's/^> //p' |
    grep -E "'new' on (client|sink-input|source-output)" || true)
  if [ -n "$strangers" ]; then
    echo "caller check: programs of the run connected to the caller's PulseAudio server:" >&2
    echo "$strangers" | head -n 20 | sed 's/^/    /' >&2
    problems=1
  else
    echo "caller check: no program of the run connected to the caller's PulseAudio server" \
      "or played into it"
  fi
  if ! caller_check_state_sums "$dir/state/wireplumber" | cmp -s - "$dir/state.before"; then
    echo "caller check: the caller's WirePlumber state changed:" >&2
    diff "$dir/state.before" <(caller_check_state_sums "$dir/state/wireplumber") | sed 's/^/    /' >&2
    problems=1
  fi
  local real_state
  real_state=$(cat "$dir/real-state.path")
  # The user's own WirePlumber writes there too whenever anything of theirs
  # plays, so a change is told, not failed: the run's own are in its box.
  if ! caller_check_state_sums "$real_state" | cmp -s - "$dir/real-state.before"; then
    echo "caller check: note: the user's own WirePlumber state ($real_state) changed during" \
      "the run; the user's own sound server may have written it"
  fi
  local left
  left=$(caller_check_run_processes | paste -sd, -)
  if [ -n "$left" ]; then
    echo "caller check: processes of the run are still running, now ended:" >&2
    ps -o pid=,etimes=,args= -p "$left" 2>/dev/null | cut -c1-150 | sed 's/^/    /' >&2 || true
    caller_check_end_run
    problems=1
  fi
  [ "$problems" -ne 0 ] ||
    echo "caller check: passed: the caller's sound server, WirePlumber state and processes are as they were"
  return "$problems"
}

caller_check_end() {
  local pid
  for pid in "${caller_check_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${caller_check_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  [ -z "$caller_check_dir" ] || rm -rf "$caller_check_dir"
}
