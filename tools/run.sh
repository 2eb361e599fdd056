#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds only the program (and the pictures it reads
# at run time, or for --web only the web edition) and starts it:
#   tools/run.sh [ONKAI OPTIONS...]   the desktop edition
#   tools/run.sh --web [PORT]         the web edition, served on 127.0.0.1
#                                     (any free port unless PORT is given)
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
if [ "${1:-}" = "--web" ]; then
  ./tools/build-web.sh
  exec node tools/web/serve.mjs "${2:-0}" build/web
fi
cmake --preset dev >/dev/null
cmake --build --preset dev --target onkai
exec ./build/dev/bin/onkai "$@"
