#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Runs one test program with a /dev/shm of its own, so the JACK servers it
# starts are listed in a registry that no other process shares: JACK keeps
# at most eight servers there, and a server killed before its clean-up keeps
# its place for good. Without the rights to make one (not root, or no mount
# namespaces) the test runs as it is.
set -u
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null 2>&1 &&
  unshare --mount --propagation private true 2>/dev/null; then
  exec unshare --mount --propagation private \
    sh -c 'mount -t tmpfs -o mode=1777 onkai-shm /dev/shm && exec "$@"' sh "$@"
fi
exec "$@"
