#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that building, running and testing need,
# and with --web also the npm packages the web edition builds and tests with:
#   tools/install-deps.sh          the Debian packages
#   tools/install-deps.sh --web    the Debian packages and the npm packages
#                                  of package-lock.json
# What is already present is left alone, so a second run costs nothing.
set -euo pipefail

web=false
for arg in "$@"; do
  case "$arg" in
    --web) web=true ;;
    *)
      echo "usage: tools/install-deps.sh [--web]" >&2
      exit 2
      ;;
  esac
done

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n
  libfluidsynth-dev fluid-soundfont-gm libturbojpeg0-dev libpulse-dev libxcb1-dev libsndfile1-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  xvfb xauth xdotool
  pulseaudio pulseaudio-utils sox
  pipewire pipewire-pulse wireplumber libpipewire-0.3-dev
  librtmidi-dev libjack-jackd2-dev jackd2
  desktop-file-utils appstream
  shared-mime-info midicsv poppler-utils zbar-tools
  dbus-daemon at-spi2-core python3-pyatspi
  dosfstools fusefat
)
# Building and checking the Debian package (tools/package-test.sh).
packages+=(debhelper dpkg-dev lintian git)
# The core's own tests, the format gate, and the web edition: emscripten,
# fonttools to cut the fonts, Chromium for its tests.
packages+=(doctest-dev clang clang-format shellcheck emscripten python3-fonttools python3-brotli chromium)
# The web edition's other two engines: Firefox ESR (driven over WebDriver
# BiDi) and WebKitGTK (its WebDriver and MiniBrowser, on Xvfb, its Web Audio
# through GStreamer).
packages+=(firefox-esr webkit2gtk-driver gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
# Node runs the web edition's build tools and tests; a machine that has it
# already (from wherever) keeps its own.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # librtmidi-dev and libjack-jackd2-dev go in the same command as jackd2:
  # installing jackd2 on its own would swap out the JACK library they need.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm packages the web edition builds and tests with, exactly as the
# lockfile pins them; only for --web, and again only when the lockfile changed
# since the last install here (tools/build-web.sh reads the same stamp). No
# package may fetch a browser of its own: the tests drive Debian's Chromium.
$web || exit 0
cd "$(dirname "$0")/.."
stamp=node_modules/.onkai-installed-lock
if ! cmp -s package-lock.json "$stamp" 2>/dev/null; then
  echo "installing the npm packages of package-lock.json"
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
