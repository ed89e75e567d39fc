#!/usr/bin/env bash
# Installs the Debian package into a clean Debian root, as a user would with apt: install,
# remove, install again (both daemons must be enabled again), purge (nothing of it may stay),
# install once more and read its manual with man. The root is of the building system's own
# release (VERSION_CODENAME), with the package's dependencies already in it, kept as a tarball
# below build/release (clean-root.sh). Skipped (exit 77) when the mirror cannot be reached and
# nothing is kept, or without root.
#
#   check-install.sh SOURCE_DIR VERSION [--built]
# --built: the package is there already (the package test built it); else it is built first.
# KEYLUME_INSTALL_RELEASE names another release for the root (make test-debian13: trixie), and
# KEYLUME_INSTALL_DEB another package to install (built elsewhere).
set -euo pipefail

src=$1
version=$2
built=${3:-}
arch=$(dpkg --print-architecture)
deb=${KEYLUME_INSTALL_DEB:-$src/build/release/keylume_${version}_${arch}.deb}
# shellcheck disable=SC1091
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
release=${KEYLUME_INSTALL_RELEASE:-$host_release}
cache="$src/build/release/install-root"
skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing into a clean root needs root (mmdebstrap --mode=root)"
[ -n "$release" ] || skip "/etc/os-release names no VERSION_CODENAME to make a clean root of"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (make deps)"

if [ -z "${KEYLUME_INSTALL_DEB:-}" ] && { [ "$built" != --built ] || [ ! -f "$deb" ]; }; then
    echo "== building $deb"
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$src" package >/dev/null
fi
[ -f "$deb" ] || {
    echo "FAIL: no package at $deb" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/keylume-install-XXXXXX")
root="$work/root"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The root holds what the package depends on (first alternatives), and man-db; not what it
# only recommends (the CJK fonts alone are larger than the rest). A kept root serves as long as
# it holds every one of them.
needed=$(dpkg-deb -f "$deb" Depends | sed -e 's/([^)]*)//g' -e 's/|[^,]*//g' -e 's/[[:space:]]//g' |
    tr ',' '\n' | sed '/^$/d' | { cat; echo man-db; } | sort -u)
tarball="$cache/$release-$arch.tar"
rc=0
# shellcheck disable=SC2086 # one package a word
bash "$(dirname "$0")/clean-root.sh" "$release" "$tarball" $needed || rc=$?
[ "$rc" -eq 77 ] && skip "no clean $release root"
[ "$rc" -eq 0 ] || exit 1

echo "== unpacking the clean root"
mkdir "$root"
tar -C "$root" -xf "$tarball"
cp "$deb" "$root/tmp/keylume.deb"
in_root() {
    # No network, no daemons: the root's apt finds every dependency already installed.
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        LC_ALL=C.UTF-8 "$@"
}
apt_get() {
    in_root apt-get -q -y --no-install-recommends -o Acquire::Languages=none \
        -o APT::Get::List-Cleanup=false "$@" >"$work/apt.log" 2>&1 || {
        cat "$work/apt.log" >&2
        return 1
    }
}
wants=/etc/systemd/system/multi-user.target.wants
enabled() {
    for unit in keylume-vhidev.service keylume-vhidflt.service; do
        [ -L "$root$wants/$unit" ] || {
            fail "$unit is not enabled $1"
            continue
        }
    done
}
# Every path of the root outside the places that change on their own.
snapshot() {
    (cd "$root" && find . -xdev \( -path ./var/log -o -path ./var/cache -o -path ./tmp \
        -o -path ./var/lib/apt -o -path ./var/lib/dpkg \) -prune -o -print | sort)
}
snapshot >"$work/clean"

echo "== apt install ./keylume.deb"
apt_get install /tmp/keylume.deb || fail "the package did not install"
enabled "after the first installation"
[ -f "$root/etc/keylume/config.xml" ] || fail "/etc/keylume/config.xml is missing"

echo "== apt remove keylume, then apt install again"
apt_get remove keylume || fail "the package could not be removed"
[ -e "$root/usr/bin/keylume" ] && fail "/usr/bin/keylume is still there after the removal"
apt_get install /tmp/keylume.deb || fail "the package did not install again"
enabled "after a removal and a new installation"

echo "== apt purge keylume"
apt_get purge keylume || fail "the package could not be purged"
snapshot >"$work/purged"
if ! diff -u "$work/clean" "$work/purged"; then
    fail "the purge left paths behind (+) or took some away (-)"
fi
in_root dpkg-query -W keylume >/dev/null 2>&1 && fail "dpkg still knows the package after the purge"

echo "== installed once more: man keylumectl"
apt_get install /tmp/keylume.deb || fail "the package did not install after the purge"
enabled "after a purge and a new installation"
if in_root env MANPAGER=cat MANWIDTH=80 man keylumectl >"$work/man" 2>"$work/man.err"; then
    grep -q 'keylumectl' "$work/man" || fail "man keylumectl shows no manual: $(head -c 300 "$work/man")"
else
    fail "man keylumectl failed: $(cat "$work/man.err")"
fi
# Run as an installed program: the system-wide config.xml names the keyboard, the settings land
# in the user's folder, made private.
mkdir -p "$root/tmp/home"
if in_root env HOME=/tmp/home /usr/bin/keylumectl --simulate light main 3 --brightness 2 \
    >"$work/ctl" 2>&1; then
    [ "$(stat -c %a "$root/tmp/home/.config/keylume")" = 700 ] ||
        fail "the settings folder is not private"
    grep -q 'brightness="2"' "$root/tmp/home/.config/keylume/ledeffect.xml" ||
        fail "keylumectl did not save the light in the user's folder"
else
    fail "keylumectl light main failed in the installed layout: $(cat "$work/ctl")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the package installed, reinstalled and purged cleanly"
