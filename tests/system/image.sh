#!/bin/bash
# image.sh DEB IMAGE KVER: IMAGE, a Debian 12 disk image as a user's machine has it (customize.sh),
# with DEB installed by apt. The base tree (base.sh) and, on top of it, the package's dependencies
# and recommends are kept below $KEYLUME_SYSTEM_CACHE (/var/cache/keylume-system), the second
# keyed by the base and the package's dependency lists; a run copies that tree, installs DEB with
# apt (nothing is left to download) and makes the image with mke2fs -d. Needs root.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
DEB=$(readlink -f "${1:?usage: image.sh DEB IMAGE KVER}")
IMG=${2:?usage: image.sh DEB IMAGE KVER}
KVER=${3:?usage: image.sh DEB IMAGE KVER}
CACHE=${KEYLUME_SYSTEM_CACHE:-/var/cache/keylume-system}
BASE=$("$HERE/base.sh" "$KVER")
WORK=$(cd "$(dirname "$IMG")" && pwd)

mounts() { # mounts ROOT on|off [DIR...]: the host's file systems a chroot's scripts need
    local root=$1 how=$2 m
    shift 2
    [ $# -gt 0 ] || set -- proc sys dev dev/pts
    if [ "$how" = on ]; then
        for m in "$@"; do mount --bind "/$m" "$root/$m"; done
    else
        for m in dev/pts dev sys proc; do umount "$root/$m" 2>/dev/null || true; done
    fi
}

# What the package depends on and recommends (first alternatives), as apt would pull them in.
needed=$(for f in Depends Recommends; do dpkg-deb -f "$DEB" $f; done |
    sed -e 's/([^)]*)//g' -e 's/|[^,]*//g' -e 's/[[:space:]]//g' | tr ',' '\n' | sed '/^$/d' | sort -u)
DEPS=$CACHE/deps-$( { echo "${BASE##*/}"; echo "$needed"; } | sha256sum | cut -c1-16)
exec 9> "$CACHE/.lock"
flock 9
if [ ! -f "$DEPS/.keylume-done" ]; then
    echo "image: the package's dependencies into $DEPS (from the mirror; kept for later runs)"
    find "$CACHE" -mindepth 1 -maxdepth 1 -name 'deps-*' -exec rm -rf {} +
    cp -a "$BASE" "$DEPS"
    cp /etc/resolv.conf "$DEPS/etc/resolv.conf"
    mounts "$DEPS" on
    trap 'mounts "$DEPS" off' EXIT
    chroot "$DEPS" apt-get -q update > "$WORK/apt-deps.log" 2>&1
    # shellcheck disable=SC2086 # one word per package
    chroot "$DEPS" env DEBIAN_FRONTEND=noninteractive apt-get -y -q install $needed >> "$WORK/apt-deps.log" 2>&1 ||
        { echo "image: the dependencies could not be installed:"; tail -20 "$WORK/apt-deps.log"; exit 1; }
    chroot "$DEPS" apt-get clean
    mounts "$DEPS" off
    trap - EXIT
    : > "$DEPS/etc/resolv.conf"
    touch "$DEPS/.keylume-done"
fi

# The package as a user installs it: apt-get install with the file's path.
T=$WORK/root
rm -rf "$T"
cp -a "$DEPS" "$T"
flock -u 9
rm -f "$T/.keylume-done" "$T/.keylume-strapped"
"$HERE/customize.sh" "$T" > /dev/null
cp "$DEB" "$T/root/keylume.deb"
# No /proc or /sys: the package's scripts find no kernel to load modules into and no udev, and
# leave this machine alone (the booted image does both at start).
mounts "$T" on dev dev/pts
trap 'mounts "$T" off' EXIT
rc=0
chroot "$T" env DEBIAN_FRONTEND=noninteractive apt-get -y -q install /root/keylume.deb \
    > "$WORK/apt-install.log" 2>&1 || rc=$?
mounts "$T" off
trap - EXIT
[ $rc = 0 ] || { echo "image: apt-get install of the package failed ($rc):"; tail -20 "$WORK/apt-install.log"; exit 1; }
rm -f "$IMG"
mke2fs -q -t ext4 -L root -d "$T" "$IMG" 4G > /dev/null
rm -rf "$T"
