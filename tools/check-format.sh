#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# The format gate: every C++ and JavaScript source as the checked-in
# .clang-format has it (a section for each language), and every shell
# script as shellcheck finds it.
# Fails, naming the files, when one has drifted; `clang-format -i FILE`
# mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.js' '*.mjs')
if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/onkai-format.$$; then
  grep 'code should be clang-formatted' /tmp/onkai-format.$$ | cut -d: -f1 | sort -u | sed 's/$/: not formatted/' >&2
  rm -f /tmp/onkai-format.$$
  exit 1
fi
rm -f /tmp/onkai-format.$$
echo "${#sources[@]} files formatted"

# And every shell script as shellcheck has it.
mapfile -t scripts < <(git ls-files '*.sh' '*.bash' .ci/run)
shellcheck "${scripts[@]}"
echo "${#scripts[@]} scripts checked"
