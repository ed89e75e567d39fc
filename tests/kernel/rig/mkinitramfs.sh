#!/bin/sh
# Builds OUT/initramfs.gz (busybox, the 9p/overlay/virtio modules of kernel KVER, our init) in a
# build folder: the source tree may be read-only. Usage: mkinitramfs.sh OUT KVER
set -e
RIG=$(cd "$(dirname "$0")" && pwd)
OUT=$1 KVER=$2
M=/lib/modules/$KVER/kernel
TREE=$OUT/initramfs-tree
rm -rf "$TREE"
mkdir -p "$TREE/bin" "$TREE/mods" "$TREE/proc" "$TREE/sys" "$TREE/dev" "$TREE/tmp" "$TREE/newroot"
cp /bin/busybox "$TREE/bin/busybox"
cp "$RIG/init" "$TREE/init"
chmod 0755 "$TREE/init"
for m in drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_modern_dev \
         drivers/virtio/virtio_pci_legacy_dev drivers/virtio/virtio_pci fs/netfs/netfs \
         fs/fscache/fscache net/9p/9pnet net/9p/9pnet_virtio fs/9p/9p fs/overlayfs/overlay; do
    src=$(ls "$M/$m".ko* 2>/dev/null | head -1)
    # Built into some kernels: then there is no module to load, and init's insmod says so.
    [ -n "$src" ] && cp "$src" "$TREE/mods/" || echo "mkinitramfs: $m is no module of $KVER"
done
(cd "$TREE" && find . | cpio -o -H newc 2>/dev/null) | gzip -1 > "$OUT/initramfs.gz"
echo "$KVER" > "$OUT/initramfs.kver"
