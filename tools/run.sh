#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds only the program (and the pictures it reads
# at run time, or for --web only the web edition) and starts it:
#   tools/run.sh [ONKAI OPTIONS...]   the desktop edition (the Debian packages
#                                     only; no npm)
#   tools/run.sh --web [PORT]         the web edition, served on 127.0.0.1
#                                     (any free port unless PORT is given),
#                                     with the npm packages it builds with
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--web" ]; then
  ./tools/install-deps.sh --web
  ./tools/build-web.sh
  exec node tools/web/serve.mjs "${2:-0}" build/web
fi
./tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target onkai
exec ./build/dev/bin/onkai "$@"
