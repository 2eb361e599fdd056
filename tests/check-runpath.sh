#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Fails when a binary under the build folder has a RUNPATH or RPATH entry that
# is empty or relative: the dynamic loader reads such an entry against the
# current folder, so a library planted there would be loaded. Only absolute
# entries and ones starting with $ORIGIN pass.
#
# Usage: check-runpath.sh <build folder>
set -euo pipefail

build=${1:?usage: check-runpath.sh <build folder>}
checked=0
bad=0
while IFS= read -r -d '' file; do
  # ELF files only: executables, shared objects, the compiler probes.
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  checked=$((checked + 1))
  while IFS= read -r line; do
    paths=${line#*\[}
    paths=${paths%\]}
    # Split on ':' keeping empty fields, including a trailing one.
    IFS=: read -r -a entries <<< "$paths:"
    for entry in "${entries[@]}"; do
      # shellcheck disable=SC2016  # the literal $ORIGIN of a run path
      case $entry in
        /* | '$ORIGIN' | '$ORIGIN/'*) ;;
        *)
          echo "$file: bad search path entry '${entry}' in [$paths]"
          bad=$((bad + 1))
          ;;
      esac
    done
  done < <(readelf -d "$file" | grep -E '\((RUNPATH|RPATH)\)' || true)
done < <(find "$build" -type f -perm -u+x -print0)

echo "checked $checked ELF files, $bad bad entries"
[ "$checked" -gt 0 ] || { echo "no ELF files found under $build"; exit 1; }
[ "$bad" -eq 0 ]
