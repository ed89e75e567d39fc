#!/usr/bin/env bash
# Debian 13 beside the machine's own release. In a clean Debian 13 (trixie) root made with
# mmdebstrap from the machine's own mirror (kept as a tarball below build/debian13 for a week, so
# later runs need no network) a copy of the sources is built with the root's compilers and Qt,
# the dev suite runs, then the package is built there and checked (files, hardening, lintian).
# Last, the install test puts that package, and the one this machine builds, into a clean Debian
# 13 root. The root has its own /dev (the tarball's device nodes), /proc and mounts in a mount
# and process namespace of their own: nothing of this machine's /dev is reachable from it.
#
#   tests/debian13/run.sh SOURCE_DIR VERSION PACKAGE...
# PACKAGE...: what the root holds (the Makefile's lists, so make deps there finds nothing missing).
# Needs root. Skipped (exit 77) when the mirror cannot be reached and no root is kept.
set -euo pipefail

src=$(cd "$1" && pwd)
version=$2
shift 2
release=trixie
arch=$(dpkg --print-architecture)
top="$src/build/debian13"
tarball="$top/$release-$arch.tar"
copy="$top/src" # the sources, with their build folders kept between runs
root="$top/root"
skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "a clean root needs root (mmdebstrap --mode=root, chroot)"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (make deps)"

needed=$(printf '%s\n' "$@" | sort -u)
mkdir -p "$top"
find "$top" -maxdepth 1 -name '*.tar' -mtime +7 -delete
if [ -f "$tarball" ] && [ -f "$tarball.packages" ] &&
    [ -z "$(comm -23 <(echo "$needed") <(sort -u "$tarball.packages"))" ]; then
    echo "== the $release root kept in $tarball holds every package"
else
    # The machine's own mirror, its suites renamed to the release's.
    # shellcheck disable=SC1091
    host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    mirror=()
    if [ -f /etc/apt/sources.list.d/debian.sources ] && [ -n "$host_release" ]; then
        sed "s/\b$host_release\b/$release/g" /etc/apt/sources.list.d/debian.sources \
            >"$top/debian.sources"
        mirror=("$top/debian.sources")
    fi
    host=$(sed -n 's|^URIs:[[:space:]]*[a-z]*://\([^/[:space:]]*\).*|\1|p' "${mirror[@]:-/dev/null}" | head -n 1)
    host=${host:-deb.debian.org}
    timeout 15 bash -c "exec 3<>/dev/tcp/$host/80" 2>/dev/null ||
        skip "the Debian mirror $host cannot be reached, and no $release root is kept in $top"
    echo "== making a clean $release root (kept in $tarball)"
    rm -f "$tarball" "$tarball.packages"
    timeout 2400 mmdebstrap --quiet --mode=root --variant=apt --format=tar \
        --include="$(echo "$needed" | paste -sd,)" "$release" "$tarball.part" "${mirror[@]}" || {
        rm -f "$tarball.part"
        echo "FAIL: mmdebstrap could not make the root" >&2
        exit 1
    }
    mv "$tarball.part" "$tarball"
    echo "$needed" >"$tarball.packages"
fi

echo "== unpacking the clean root, copying the sources"
rm -rf "$root"
mkdir -p "$root" "$copy"
tar -C "$root" -xf "$tarball"
# A copy, not the tree itself: the root's build folders stay apart from this machine's. Files
# that did not change keep their times, so a later run rebuilds only what changed.
find "$copy" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
tar -C "$src" -c --exclude=./build --exclude=./.git --exclude=./.cache . | tar -x -C "$copy"
mkdir -p "$root/keylume"

# Runs a script in the root as root, in mount and process namespaces of its own: the mounts and
# every process it leaves go with it.
# shellcheck disable=SC2016 # expanded by the inner shell
in_root() {
    unshare --mount --pid --fork --propagation private bash -euc '
        root=$1 copy=$2 script=$3
        mount --bind "$copy" "$root/keylume"
        mount -t proc proc "$root/proc"
        mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
        exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive bash -euc "cd /keylume; $script"
    ' in-root "$root" "$copy" "$1"
}
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
sed -n 's/^PRETTY_NAME=//p' "$root/etc/os-release"
# No root and no network asked for when nothing is missing.
in_root 'setpriv --reuid=65534 --regid=65534 --clear-groups make --no-print-directory deps' ||
    fail "make deps asked for something in a root that holds every package"
echo "== the dev build and suite in the $release root"
in_root 'g++ --version | head -n 1; cmake --preset dev >/dev/null && cmake --build --preset dev -j2' ||
    fail "the dev build failed in the $release root"
if [ "$failures" -eq 0 ]; then
    in_root 'ctest --preset dev -j2 -LE package' || fail "the dev suite failed in the $release root"
fi
echo "== the package built and checked in the $release root"
in_root 'ctest --preset dev -R "^package\$"' || fail "the package test failed in the $release root"

deb=keylume_${version}_${arch}.deb
install_test() {
    local rc=0
    KEYLUME_INSTALL_RELEASE=$release bash "$src/tests/package/check-install.sh" "$src" "$version" \
        --built || rc=$?
    [ "$rc" -eq 77 ] && echo "(the install test was skipped)"
    [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ]
}
echo "== the $release-built package installed into a clean $release root"
if [ -f "$copy/build/release/$deb" ]; then
    KEYLUME_INSTALL_DEB="$copy/build/release/$deb" install_test ||
        fail "the $release-built package did not install cleanly in $release"
else
    fail "the $release root built no $deb"
fi
# The package built here (on Debian 12: its libqt6core6 is provided by trixie's libqt6core6t64).
echo "== this machine's package installed into a clean $release root"
install_test || fail "this machine's package did not install cleanly in $release"

rm -rf "$root"
if [ "$failures" -ne 0 ]; then
    echo "test-debian13: $failures step(s) failed" >&2
    exit 1
fi
echo "test-debian13: built, tested, packaged and installed on $release"
