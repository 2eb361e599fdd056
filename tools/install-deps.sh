#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that building, running and testing need.
# Packages already present are left alone, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n
  libfluidsynth-dev fluid-soundfont-gm libturbojpeg0-dev libpulse-dev libxcb1-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  xvfb xauth xdotool
  pulseaudio pulseaudio-utils sox
  pipewire pipewire-pulse wireplumber
  librtmidi-dev libjack-jackd2-dev jackd2
  desktop-file-utils appstream
  shared-mime-info midicsv poppler-utils
  dbus-daemon at-spi2-core python3-pyatspi
)
# Building and checking the Debian package (tools/package-test.sh).
packages+=(debhelper dpkg-dev lintian git)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# librtmidi-dev and libjack-jackd2-dev go in the same command as jackd2:
# installing jackd2 on its own would swap out the JACK library they need.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
