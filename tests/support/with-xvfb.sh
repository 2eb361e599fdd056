#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Runs one test program inside an X server of its own. Without Xvfb the test
# still runs and reports why it skipped.
set -u
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed (tools/install-deps.sh installs it)"
  exec env ONKAI_NO_XVFB=1 QT_QPA_PLATFORM=offscreen "$@"
fi
exec xvfb-run -a -s "-screen 0 ${ONKAI_XVFB_SCREEN:-1600x1000x24} -nolisten tcp" env QT_QPA_PLATFORM=xcb "$@"
