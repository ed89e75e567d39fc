#!/bin/bash
# The kernel stage: boots Debian's kernel once in QEMU, with this machine's root shared read-only
# under a tmpfs overlay, and runs every case of job.sh against the USB stand-in keyboard with the
# build's own programs and daemons. Usage: run.sh BUILD_DIR
# Prints each case as it ends. Exit 0 when every case passed, or, with a loud notice, when QEMU or
# a kernel image is missing (KEYLUME_KERNEL_REQUIRED=1 makes that a failure); 1 otherwise.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
BIN=$BUILD/bin
# Under 10 minutes with the initramfs built, yet room for a loaded CI (502 s seen at load 13).
TIMEOUT=${KEYLUME_KERNEL_TIMEOUT:-570}

skip() {
    printf '\n*** test-kernel SKIPPED: %s ***\n*** No kernel case ran. ***\n\n' "$1"
    [ "${KEYLUME_KERNEL_REQUIRED:-0}" = 1 ] && exit 1
    exit 0
}
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 not found (Debian: qemu-system-x86)"
KVER=${KVER:-$(ls /boot/vmlinuz-* 2>/dev/null | sed "s|/boot/vmlinuz-||" | sort -V | tail -1)}
[ -n "$KVER" ] && [ -r "/boot/vmlinuz-$KVER" ] || skip "no readable kernel image in /boot (Debian: linux-image-amd64)"
[ -d "/lib/modules/$KVER" ] || skip "no modules for kernel $KVER in /lib/modules"
for tool in busybox cpio python3; do
    command -v $tool >/dev/null || skip "$tool not found"
done
for p in keylumectl keylume-vhidev keylume-vhidflt; do
    [ -x "$BIN/$p" ] || { echo "test-kernel: $BIN/$p is missing: build first"; exit 1; }
done

WORK=$BUILD/kernel-test
JOB=$WORK/job
mkdir -p "$WORK"
if [ "$(cat "$WORK/initramfs.kver" 2>/dev/null)" != "$KVER" ] || [ "$HERE/rig/init" -nt "$WORK/initramfs.gz" ]; then
    "$HERE/rig/mkinitramfs.sh" "$WORK" "$KVER" || { echo "test-kernel: cannot build the initramfs"; exit 1; }
fi
rm -rf "$JOB"
mkdir -p "$JOB"
cp "$HERE/rig/pid1.sh" "$JOB/pid1.sh"
printf 'export B=%q R=%q; exec bash %q\n' "$BIN" "$HERE/rig" "$HERE/job.sh" > "$JOB/job.sh"
: > "$JOB/results.txt"

echo "test-kernel: booting $KVER (QEMU, TCG), at most ${TIMEOUT} s"
start=$(date +%s)
tail -n +1 -F "$JOB/results.txt" 2>/dev/null &
tailer=$!
# Two CPUs: QEMU's TCG runs them on threads of their own, and the daemons run beside the tests.
timeout -k 5 "$TIMEOUT" qemu-system-x86_64 -m 1024 -smp 2 -nographic -no-reboot \
    -kernel "/boot/vmlinuz-$KVER" -initrd "$WORK/initramfs.gz" \
    -append "console=ttyS0 quiet panic=-1" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs local,path="$JOB",mount_tag=out,security_model=none \
    < /dev/null > "$JOB/console.log" 2>&1
qrc=$?
sleep 0.5
kill "$tailer" 2>/dev/null
wait "$tailer" 2>/dev/null
wall=$(( $(date +%s) - start ))

passed=$(grep -c '^PASS ' "$JOB/results.txt")
failed=$(grep -c '^FAIL ' "$JOB/results.txt")
jrc=$(cat "$JOB/job.rc" 2>/dev/null || echo none)
echo "test-kernel: $passed passed, $failed failed; qemu exit $qrc, job exit $jrc, wall ${wall} s"
if [ "$failed" -ne 0 ] || [ "$jrc" != 0 ] || [ "$passed" -eq 0 ]; then
    [ "$jrc" = none ] && { echo "--- console (last lines) ---"; tail -30 "$JOB/console.log"; }
    echo "test-kernel: FAILED (logs in $JOB)"
    exit 1
fi
echo "test-kernel: OK"
