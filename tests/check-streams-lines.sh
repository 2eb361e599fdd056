#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Fails unless COMMAND, writing into a pipe, hands its lines on while it still
# has seconds of work ahead: a benchmark must not hold its lines back until it
# ends. The arrival of each line that matches PATTERN (grep -E) is stamped; the
# first must come at least MIN_SECONDS (whole seconds) before the end.
#
# Usage: check-streams-lines.sh MIN_SECONDS PATTERN COMMAND [ARGUMENTS...]
set -euo pipefail
usage="usage: check-streams-lines.sh MIN_SECONDS PATTERN COMMAND [ARGUMENTS...]"
min=${1:?$usage}
pattern=${2:?$usage}
shift 2

first="" last="" lines=0
while IFS= read -r line; do
  printf '%s\n' "$line"
  grep -qE -- "$pattern" <<<"$line" || continue
  [ -n "$first" ] || first=$(($(date +%s%N) / 1000000))
  lines=$((lines + 1))
done < <("$@")
last=$(($(date +%s%N) / 1000000))
[ "$lines" -ge 1 ] || { echo "check-streams-lines: no line from $1 matches $pattern"; exit 1; }
spread_ms=$((last - first))
if [ "$spread_ms" -lt $((min * 1000)) ]; then
  echo "check-streams-lines: $1 gave its $lines matching lines $spread_ms ms before its end"
  exit 1
fi
echo "check-streams-lines: $1 gave its first matching line $spread_ms ms before its end"
