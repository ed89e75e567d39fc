#!/bin/bash
# The system stage: the Debian package installed by apt into a Debian 12 image booted by systemd
# in QEMU, alice logged in on tty1 (seat0's active user), bob on tty2, and the USB stand-in
# keyboard plugged in; one boot runs every case of vm/scenario.sh as root and prints each as
# "PASS name" or "FAIL name: why", then "N passed, N failed".
#   run.sh SOURCE_DIR
# The package is build/release/keylume_*.deb, made first (make package) when missing or when the
# copy of the sources it was built from differs from the sources' tracked files. Exit 0 when every case passed, or, with a loud notice, when QEMU, a kernel
# image, root or the image tools are missing (KEYLUME_SYSTEM_REQUIRED=1 makes that a failure).
# The logs stay in build/release/system-test/.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "${1:?usage: run.sh SOURCE_DIR}" && pwd)
# Boot, the scenario's own waits and a loaded machine: the image took 2-5 minutes to boot to the
# seat's session on 2 busy cores.
TIMEOUT=${KEYLUME_SYSTEM_TIMEOUT:-1500}

skip() {
    printf '\n*** test-system SKIPPED: %s ***\n*** No system case ran. ***\n\n' "$1"
    [ "${KEYLUME_SYSTEM_REQUIRED:-0}" = 1 ] && exit 1
    exit 0
}
[ "$(id -u)" = 0 ] || skip "making the image needs root (chroot, mounts)"
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 not found (Debian: qemu-system-x86)"
KVER=${KVER:-$(ls /boot/vmlinuz-* 2>/dev/null | sed "s|/boot/vmlinuz-||" | sort -V | tail -1)}
[ -n "$KVER" ] && [ -r "/boot/vmlinuz-$KVER" ] && [ -r "/boot/initrd.img-$KVER" ] ||
    skip "no readable kernel image and initrd in /boot (Debian: linux-image-amd64)"
for tool in mmdebstrap mke2fs debugfs setpriv; do
    command -v $tool >/dev/null || skip "$tool not found (Debian: mmdebstrap, e2fsprogs, util-linux)"
done
CACHE=${KEYLUME_SYSTEM_CACHE:-/var/cache/keylume-system}
if ! ls -d "$CACHE"/base-*/.keylume-done >/dev/null 2>&1; then
    host=$(sed -n 's|^URIs:[[:space:]]*[a-z]*://\([^/[:space:]]*\).*|\1|p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    host=${host:-deb.debian.org}
    timeout 15 bash -c "exec 3<>/dev/tcp/$host/80" 2>/dev/null ||
        skip "the Debian mirror $host cannot be reached, and no image tree is kept in $CACHE"
fi

start=$(date +%s)
arch=$(dpkg --print-architecture)
DEB=$(ls "$SRC"/build/release/keylume_*_"$arch".deb 2>/dev/null | head -1)
# make package builds from a copy of the sources taken when it starts: the package is current
# when that copy holds every tracked file as it is now (without git: made anew).
current() {
    local copy=$SRC/build/release/deb/keylume list
    # (the tests and benchmarks are not part of the package)
    [ -n "$DEB" ] && [ -d "$copy" ] && list=$(cd "$SRC" && git ls-files -z -- . ':!tests' ':!bench' 2>/dev/null | tr '\0' '\n') &&
        [ -n "$list" ] &&
        [ "$(cd "$SRC" && echo "$list" | tr '\n' '\0' | xargs -0 sha256sum 2>&1)" = \
          "$(cd "$copy" && echo "$list" | tr '\n' '\0' | xargs -0 sha256sum 2>&1)" ]
}
if ! current; then
    echo "test-system: building the package (make package)"
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$SRC" package > "$SRC/build/package.log" 2>&1 ||
        { echo "test-system: FAILED: make package (log: $SRC/build/package.log)"; tail -20 "$SRC/build/package.log"; exit 1; }
    DEB=$(ls "$SRC"/build/release/keylume_*_"$arch".deb | head -1)
fi
W=$SRC/build/release/system-test
mkdir -p "$W"
echo "test-system: $(basename "$DEB") into a Debian 12 image (kernel $KVER; trees kept in $CACHE)"
"$HERE/image.sh" "$DEB" "$W/disk.img" "$KVER" || { echo "test-system: FAILED: the image could not be made"; exit 1; }
echo "test-system: image made in $(( $(date +%s) - start )) s; booting (QEMU, TCG), at most ${TIMEOUT} s"

# The second disk carries the cases in and the results out.
rm -rf "$W/stage" "$W/out" "$W/out.img"
mkdir -p "$W/stage/rig"
cp "$HERE"/vm/* "$HERE"/../kernel/rig/gadget.py "$HERE"/../kernel/rig/evread.py "$W/stage/rig/"
mke2fs -q -t ext4 -L out -d "$W/stage" "$W/out.img" 256M > /dev/null
boot=$(date +%s)
: > "$W/console.log"
rm -f "$W/monitor.sock" "$W/wakeups.log"
# S3 on (the guest can suspend to RAM), and the monitor on which waker.py wakes it again as a
# key press wakes a sleeping machine.
timeout -k 10 "$TIMEOUT" qemu-system-x86_64 -m 1536 -smp 2 -nographic -no-reboot \
    -global PIIX4_PM.disable_s3=0 -monitor unix:"$W/monitor.sock",server=on,wait=off \
    -kernel "/boot/vmlinuz-$KVER" -initrd "/boot/initrd.img-$KVER" \
    -append "root=/dev/vda rw console=ttyS0 loglevel=4 panic=-1 keylume.cases" \
    -drive file="$W/disk.img",if=virtio,format=raw \
    -drive file="$W/out.img",if=virtio,format=raw \
    < /dev/null > "$W/console.log" 2>&1 &
qemu=$!
python3 "$HERE/waker.py" "$W/monitor.sock" "$W/wakeups.log" 2>> "$W/wakeups.log" &
waker=$!
# The cases print on the console as they end (serial lines end in CR LF, and a login prompt may
# share the line); the reader ends with QEMU.
tail --pid="$qemu" -n +1 -F "$W/console.log" 2>/dev/null | grep -a --line-buffered -oE $'(PASS|FAIL) [a-z0-9-]+[^\r]*'
wait "$qemu"
qrc=$?
kill $waker 2>/dev/null; wait $waker 2>/dev/null
mkdir -p "$W/out"
debugfs -R "rdump / $W/out" "$W/out.img" > /dev/null 2>&1
rm -rf "$W/out/lost+found" "$W/out/rig"
rm -f "$W/disk.img"

results=$W/out/results.txt
passed=$(grep -c '^PASS ' "$results" 2>/dev/null)
failed=$(grep -c '^FAIL ' "$results" 2>/dev/null)
echo "test-system: qemu exit $qrc; image and boot $(( boot - start )) s + $(( $(date +%s) - boot )) s"
[ -s "$results" ] || { echo "--- console (last lines) ---"; tail -30 "$W/console.log"; }
for f in "$W"/out/security-*.txt; do
    [ -f "$f" ] && echo "test-system: systemd-analyze security $(basename "$f" .txt | sed 's/^security-//'): $(grep -o 'Overall exposure level.*' "$f")"
done
echo "${passed:-0} passed, ${failed:-0} failed"
if [ "${failed:-0}" != 0 ] || [ "${passed:-0}" = 0 ] || ! grep -q '^scenario wall' "$W/out/marks.log" 2>/dev/null; then
    echo "test-system: FAILED (logs in $W)"
    exit 1
fi
exit 0
