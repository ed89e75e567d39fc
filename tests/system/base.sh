#!/bin/bash
# base.sh KVER: prints the path of a Debian 12 tree (mmdebstrap bookworm with updates and
# security, and the modules of kernel KVER) kept below $KEYLUME_SYSTEM_CACHE
# (/var/cache/keylume-system) and keyed by this script, KVER and the mirror; makes it when it is
# not kept (root and the Debian mirror needed, 5 to 25 minutes). Older trees are removed.
set -eu
KVER=${1:?usage: base.sh KVER}
CACHE=${KEYLUME_SYSTEM_CACHE:-/var/cache/keylume-system}
# The mirrors this machine's apt uses (URIs of its deb822 sources, or of sources.list).
MIRROR=${MIRROR:-$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)}
MIRROR=${MIRROR:-$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)}
MIRROR=${MIRROR:-http://deb.debian.org/debian}
SECURITY=${SECURITY:-$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | sed -n 2p)}
SECURITY=${SECURITY:-http://deb.debian.org/debian-security}
key=$( { cat "$0"; echo "$KVER $MIRROR $SECURITY"; } | sha256sum | cut -c1-16)
BASE=$CACHE/base-$key
mkdir -p "$CACHE"
# Several clones on one machine share the trees: one makes them while the others wait.
exec 9> "$CACHE/.lock"
flock 9
if [ ! -f "$BASE/.keylume-done" ]; then
    echo "base: making $BASE (mmdebstrap from $MIRROR; kept for later runs)" >&2
    find "$CACHE" -mindepth 1 -maxdepth 1 \( -name 'base-*' -o -name 'deps-*' \) ! -name "${BASE##*/}" -exec rm -rf {} +
    [ -f "$BASE/.keylume-strapped" ] || rm -rf "$BASE"
    [ -f "$BASE/.keylume-strapped" ] || timeout 1500 mmdebstrap --quiet --variant=minbase \
        --include=systemd-sysv,udev,kmod,dbus,libpam-systemd,python3,procps,acl,login,passwd,util-linux,less \
        bookworm "$BASE" "deb $MIRROR bookworm main" "deb $MIRROR bookworm-updates main" \
        "deb $SECURITY bookworm-security main" >&2
    touch "$BASE/.keylume-strapped"
    # the modules of the kernel booted from the host's /boot (initramfs-tools is not needed:
    # the host's initrd boots it)
    cp /etc/resolv.conf "$BASE/etc/resolv.conf"
    chroot "$BASE" apt-get -q update >&2
    chroot "$BASE" env DEBIAN_FRONTEND=noninteractive INITRD=No apt-get -y -q --no-install-recommends \
        install "linux-image-$KVER" >&2
    chroot "$BASE" apt-get clean
    : > "$BASE/etc/resolv.conf"
    [ -d "$BASE/lib/modules/$KVER" ] || { echo "base: no modules for $KVER in $BASE" >&2; exit 1; }
    touch "$BASE/.keylume-done"
fi
echo "$BASE"
