#!/usr/bin/env bash
# Debian 13 beside the machine's own release. In a clean Debian 13 (trixie) root made with
# mmdebstrap (kept as a tarball below build/debian13, see tests/package/clean-root.sh) a copy of
# the sources is built with the root's compilers and Qt, the dev suite runs, then the package is
# built there and checked (files, hardening, lintian). Last, the install test puts that package,
# and the one this machine builds, into a clean Debian 13 root. The root has its own /dev (the
# tarball's device nodes), /proc and mounts in a mount and process namespace of their own:
# nothing of this machine's /dev is reachable from it.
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

rc=0
bash "$src/tests/package/clean-root.sh" "$release" "$tarball" "$@" || rc=$?
[ "$rc" -eq 77 ] && skip "no clean $release root"
[ "$rc" -eq 0 ] || exit 1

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
[ -c "$root/dev/zero" ] || fail "the suite replaced the root's /dev/zero: $(stat -c %F "$root/dev/zero")"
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
