#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# Builds onkai's Debian package from a clean clone of the checked-out commit,
# checks it with lintian, installs it with apt, runs the installed program on
# an X server of its own, then purges it and checks that the machine is as it
# was: the same packages and the same files.
#
# usage: tools/package-test.sh [BUILD_DIR]
#        tools/package-test.sh --check-clean
# BUILD_DIR (default build/ci) is a configured and built tree of this source;
# its tst_install checks the installed program and its `cmake --install` gives
# the files the package must hold. Needs root or sudo for apt.
# --check-clean only checks, at once, that no onkai package is installed (nor
# its configuration left after a removal), as the whole run needs; it fails
# and says what to purge otherwise.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

# Fails when any package named onkai is on the machine in any state but gone.
check_clean() {
  local state
  state=$(dpkg-query -W -f='${db:Status-Abbrev}' onkai 2>/dev/null || true)
  if [ -n "$state" ] && [ "${state:1:1}" != "n" ]; then
    echo "package-test: an onkai package is installed already (dpkg state '${state% }');" \
      "purge it first: apt-get purge onkai" >&2
    return 1
  fi
  echo "package-test: no onkai package is installed"
}
if [ "${1:-}" = "--check-clean" ]; then
  check_clean
  exit
fi
check_clean
build=$(cd "${1:-$repo/build/ci}" && pwd)
tst_install=$build/bin/tst_install
[ -x "$tst_install" ] || { echo "package-test: $tst_install is not built" >&2; exit 1; }

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
apt_get() {
  $sudo env DEBIAN_FRONTEND=noninteractive \
    timeout 900 apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/onkai-package.XXXXXX")
installed_packages=()   # what this script installed, onkai and what it pulled in

# Whatever happens, take away what was installed and the work folder.
cleanup() {
  local status=$?
  if [ ${#installed_packages[@]} -gt 0 ]; then
    apt_get purge "${installed_packages[@]}" >"$work/purge.log" 2>&1 ||
      { cat "$work/purge.log" >&2; status=1; }
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step() {
  echo "-- $1 (${SECONDS}s)"
}

# The folders a package can write to, less the package manager's own records
# and logs, which change with every install.
file_system_list() {
  find /usr /etc /opt /var -xdev \
    \( -path /var/log -o -path /var/cache -o -path /var/tmp -o -path /var/lib/apt \
       -o -path /var/lib/dpkg -o -path /var/backups -o -path "$repo" -o -path "$work" \) -prune \
    -o -print | LC_ALL=C sort
  # dpkg's per-package records must go as well.
  find /var/lib/dpkg/info /var/lib/dpkg/alternatives | LC_ALL=C sort
}

# Every package that is not gone altogether ("un" and "pn" are).
package_list() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' |
    grep -v '^[up]n' | LC_ALL=C sort
}

step "clean clone of $(git -C "$repo" rev-parse --short HEAD)"
git -c advice.detachedHead=false clone --quiet --no-local "$repo" "$work/onkai"

step "dpkg-buildpackage"
# A small program: six compilers build it in well under a minute.
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
(cd "$work/onkai" && dpkg-checkbuilddeps &&
  timeout 1800 dpkg-buildpackage -b -us -uc -j"$jobs") >"$work/build.log" 2>&1 ||
  { tail -n 60 "$work/build.log" >&2; echo "package-test: the package build failed" >&2; exit 1; }
grep -q 'onkai --version' "$work/build.log" ||
  { echo "package-test: the package build did not run its check" >&2; exit 1; }
changes=$(echo "$work"/onkai_*.changes)
deb=$(echo "$work"/onkai_*_"$(dpkg --print-architecture)".deb)

step "lintian"
# The .changes file brings in both .debs and the .buildinfo.
lintian_status=0
timeout 600 lintian --fail-on error,warning --info "$changes" >"$work/lintian.log" 2>&1 ||
  lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" ||
  echo "lintian: no errors, warnings or notes"
[ "$lintian_status" -eq 0 ] ||
  { echo "package-test: lintian reports errors or warnings" >&2; exit 1; }

step "files in the package"
# What `cmake --install` of the build puts in place, with the man pages
# compressed and the Debian documents added, is what the package holds.
cmake --install "$build" --prefix "$work/stage/usr" >/dev/null
(cd "$work/stage" && find . -type f | sed -e 's|^\.||' -e 's|/man/\(.*\)$|/man/\1.gz|') >"$work/expected"
printf '%s\n' /usr/share/doc/onkai/copyright /usr/share/doc/onkai/changelog.gz >>"$work/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | LC_ALL=C sort >"$work/packaged"
LC_ALL=C sort -o "$work/expected" "$work/expected"
diff -u "$work/expected" "$work/packaged" ||
  { echo "package-test: the package does not hold what the build installs" >&2; exit 1; }
cat "$work/packaged"

step "install with apt"
file_system_list >"$work/files-before"
package_list >"$work/packages-before"
# Only the packages apt means to install are purged afterwards.
mapfile -t installed_packages < <(apt-get -s install --no-install-recommends "$deb" |
  awk '$1 == "Inst" { print $2 }')
apt_get install --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }
echo "installed: ${installed_packages[*]}"
[ "$(dpkg-query -W -f='${db:Status-Abbrev}' onkai)" = "ii " ]
man -l /usr/share/man/man1/onkai.1.gz >/dev/null
# The installed program runs from / with a home of its own, so that nothing of
# the build tree is at hand and nothing is left in the caller's home.
mkdir -m 700 "$work/home" "$work/runtime"
run_installed() {
  (cd / && env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" "$@")
}
version=$(dpkg-query -W -f='${Version}' onkai)
[ "$(run_installed QT_QPA_PLATFORM=offscreen timeout 60 onkai --version)" = "onkai ${version%-*}" ] ||
  { echo "package-test: the installed program does not say it is version ${version%-*}" >&2; exit 1; }

step "the installed program on Xvfb"
run_installed ONKAI_INSTALLED_PREFIX=/usr timeout 600 "$repo/tests/support/with-xvfb.sh" "$tst_install" \
  installedFilesAreTheSources iconsAtEverySize desktopEntryNamesWhatIsInstalled \
  metainfoAgreesWithTheDesktopEntry validatorsAcceptTheInstalledFiles \
  installedProgramFindsItsPictures >"$work/run.log" 2>&1 ||
  { cat "$work/run.log" >&2; echo "package-test: the installed program failed its checks" >&2; exit 1; }
grep -E '^(FAIL|SKIP|Totals)|PASS.*installedProgramFindsItsPictures' "$work/run.log"
if grep -q '^SKIP' "$work/run.log"; then
  echo "package-test: a check of the installed program was skipped" >&2
  exit 1
fi

step "purge"
apt_get purge "${installed_packages[@]}" >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; exit 1; }
installed_packages=()
package_list >"$work/packages-after"
file_system_list >"$work/files-after"
diff -u "$work/packages-before" "$work/packages-after" ||
  { echo "package-test: the purge left the packages changed" >&2; exit 1; }
diff -u "$work/files-before" "$work/files-after" ||
  { echo "package-test: the purge left files behind" >&2; exit 1; }

echo "package-test: passed in ${SECONDS}s"
