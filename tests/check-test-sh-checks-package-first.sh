#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Fails unless tools/test.sh, on a machine where an onkai package is
# installed, says so and stops before it installs, builds or tests anything:
# the package test at its end could not pass there. dpkg-query is stood in for
# by one that reports onkai installed and asks the real one about the rest.
#
# Usage: check-test-sh-checks-package-first.sh <source folder>
set -euo pipefail
source=${1:?usage: check-test-sh-checks-package-first.sh <source folder>}

stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
real=$(command -v dpkg-query)
cat >"$stub/dpkg-query" <<STUB
#!/bin/sh
for argument in "\$@"; do
  [ "\$argument" = onkai ] && { printf 'ii '; exit 0; }
done
exec $real "\$@"
STUB
chmod +x "$stub/dpkg-query"

status=0
output=$(PATH="$stub:$PATH" timeout 60 "$source/tools/test.sh" 2>&1) || status=$?
printf '%s\n' "$output"
[ "$status" -ne 0 ] || { echo "test.sh went on with onkai installed"; exit 1; }
[ "$status" -ne 124 ] || { echo "test.sh did not stop within a minute"; exit 1; }
grep -q 'onkai package is installed already' <<<"$output" ||
  { echo "test.sh did not say that onkai is installed"; exit 1; }
if grep -q '^\[2/' <<<"$output"; then
  echo "test.sh went on to another step before stopping"
  exit 1
fi
echo "test.sh stopped at once: onkai is installed"
