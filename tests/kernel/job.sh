#!/bin/bash
# The cases of the kernel stage, run as root inside the VM (see run.sh). B: the build's bin
# folder, R: the rig. Each case appends "PASS name" or "FAIL name: why" to /vmout/results.txt;
# the logs of every program stay in /vmout for a failure's post-mortem.
set -u
export HOME=/root XDG_RUNTIME_DIR=/run/user/0 XDG_CONFIG_HOME=/tmp/cfg
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
OUT=/vmout/results.txt
W=/vmout
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/keylume"
chmod 700 "$XDG_RUNTIME_DIR"
CTL=$B/keylumectl
SOCK=/run/keylume/vhidflt.sock

pass() { echo "PASS $1" >> "$OUT"; }
fail() { echo "FAIL $1: $2" >> "$OUT"; }
note() { echo "$(cut -d' ' -f1 /proc/uptime) $*" >> "$W/job.log"; }

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false when the time is up.
wait_for() {
    local end=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -ge "$end" ] && return 1
        sleep 0.2
    done
}

# The event nodes of the input devices with this vendor and product (lower-case hex), as a
# comma-separated list.
nodes_of() {
    local d
    for d in /sys/class/input/event*; do
        [ "$(cat "$d/device/id/vendor" 2>/dev/null):$(cat "$d/device/id/product" 2>/dev/null)" = "$1:$2" ] &&
            printf '/dev/input/%s,' "${d##*/}"
    done
}
VK="deed feed"     # the virtual keyboard: what bound keys type
FWD="deed f117"    # the filter daemon's own keyboard: the keys it passes on
KBD="1209 0001"    # the stand-in keyboard's own nodes
READERS=()

# keys NAME WHICH... : starts reading key events of each device (VK, FWD, KBD) into
# W/NAME.<which> and returns once every reader is reading; keys_done ends them.
keys() {
    local name=$1 secs=120 which
    shift
    keys_done # the last case's readers
    READERS=()
    for which in "$@"; do
        rm -f "$W/$name.$which"
        python3 "$R/evread.py" "$(nodes_of ${!which})" "$W/$name.$which" "$secs" \
            2>>"$W/evread.log" &
        READERS+=($!)
    done
    for which in "$@"; do
        wait_for 20 test -e "$W/$name.$which" || note "reader $name.$which did not start"
    done
}
# settle NAME.WHICH CODE VALUE: waits (bounded) for an event that is to come, then a moment more
# for any that should not; keys_done then ends the readers.
settle() { wait_for 20 has "$@"; sleep 1; }
keys_done() {
    [ ${#READERS[@]} -eq 0 ] && return
    kill "${READERS[@]}" 2>/dev/null
    wait "${READERS[@]}" 2>/dev/null
    READERS=()
}
# has NAME.WHICH CODE VALUE: the log holds the key event.
has() { grep -q " key $2 $3\$" "$W/$1"; }
# order NAME.WHICH: the key events as "code:value" words, in order.
order() { awk '$2 == "key" { printf "%s:%s ", $3, $4 }' "$W/$1"; }

type_keys() { python3 "$R/gadget.py" type "$@"; }

note "setup"
for m in uhid uinput evdev hid-generic usbmon; do modprobe $m; done
# udev, as on a user's machine: the programs' arrival and removal notices come from it. No
# trigger of what is there already: replaying every device under TCG takes minutes.
/lib/systemd/systemd-udevd --daemon --resolve-names=never 2>>"$W/udevd.log"
python3 "$R/gadget.py" up 2>>"$W/gadget.log"
udevadm settle --timeout=30
wait_for 30 test -n "$(nodes_of $KBD)" || note "the stand-in keyboard's event nodes did not appear"
note "keyboard up"

# ---- discovery: the command interface by its interface and collection numbers ----
"$CTL" devices > "$W/devices.txt" 2>&1
if grep -q 'hid#vid_1209&pid_0001&mi_01&col02#hidraw' "$W/devices.txt"; then
    pass discovery
else
    fail discovery "$(tr '\n' '|' < "$W/devices.txt")"
fi

# ---- every report keylumectl sends, byte for byte and with its report type ----
# What the wire carries comes from usbmon (each class request to an interface, with its report
# type in wValue: 03xx feature, 02xx output, the interface in wIndex); what the keyboard receives
# comes from the stand-in's own capture (the data of each SET_REPORT). Each command's requests
# are compared whole, in order, so a missing, extra, reordered or refused report fails too.
# Expected bytes are written out here, not derived from the program's code: 07 FF FF effect
# brightness speed position 00 (position: left 0, center 1, right 2; effect 12 keeps the factory
# record's 0), side 07 FF FF 20 00 00 level*16+effect 00, version 07 F1 and its read-back,
# restore: the side light of side effect 0 at its factory level 4, then 07 F0 AA as an output
# report.
REPORT_CASES=(
    "light main 1 --brightness 3 --speed 2 --position right|SET_REPORT 0307 0001 07ffff0103020200"
    "light main 12 --brightness 2 --speed 1|SET_REPORT 0307 0001 07ffff0c02010000"
    "light side 5 --level 6|SET_REPORT 0307 0001 07ffff2000006500"
    "version|SET_REPORT 0307 0001 07f1000000000000;GET_REPORT 0307 0001 len 0008"
    "restore --yes|SET_REPORT 0307 0001 07ffff2000004000;SET_REPORT 0207 0001 07f0aa0000000000"
)
mountpoint -q /sys/kernel/debug || mount -t debugfs none /sys/kernel/debug
USBMON=/sys/kernel/debug/usb/usbmon/0u
rm -f "$W/usbmon.txt" "$W/cmd-capture.txt"
cat "$USBMON" > "$W/usbmon.txt" 2>>"$W/job.log" &
MON=$!
python3 "$R/gadget.py" capture cmd "$W/cmd-capture.txt" 300 2>>"$W/gadget.log" &
CAPTURE=$!
wait_for 20 test -e "$W/cmd-capture.txt" || note "the stand-in's capture did not start"
requests() { tail -n +$(($1 + 1)) "$W/usbmon.txt" | awk -f "$R/usbmon-requests.awk"; }
received() { tail -n +$(($1 + 1)) "$W/cmd-capture.txt" | awk '{ $1 = ""; gsub(/ /, ""); print }'; }
report_faults=()
if [ -r "$USBMON" ] && kill -0 "$MON" 2>/dev/null; then
    for entry in "${REPORT_CASES[@]}"; do
        args=${entry%%|*}
        IFS=';' read -ra want <<< "${entry#*|}"
        want_wire=$(for r in "${want[@]}"; do echo "$r status 0"; done)
        want_data=$(for r in "${want[@]}"; do
            [[ $r == SET_REPORT* ]] && echo "${r##* }"
        done)
        m0=$(wc -l < "$W/usbmon.txt")
        g0=$(wc -l < "$W/cmd-capture.txt")
        # shellcheck disable=SC2086 # the arguments are words of the table
        "$CTL" $args > "$W/report.log" 2>&1
        rc=$?
        # usbmon and the capture are read by other processes: wait until as many requests as
        # expected are in (a short one fails below), and a moment more for any extra one.
        wait_for 10 sh -c "[ \$(tail -n +$((m0 + 1)) '$W/usbmon.txt' |
            awk -f '$R/usbmon-requests.awk' | wc -l) -ge ${#want[@]} ]"
        sleep 1
        got_wire=$(requests "$m0")
        got_data=$(received "$g0")
        if [ "$rc" -ne 0 ] || [ "$got_wire" != "$want_wire" ] || [ "$got_data" != "$want_data" ]; then
            report_faults+=("keylumectl $args (exit $rc): wire want [$(echo "$want_wire" | paste -sd';')] got [$(echo "$got_wire" | paste -sd';')]; keyboard want [$(echo "$want_data" | paste -sd';')] got [$(echo "$got_data" | paste -sd';')]; $(tr '\n' ' ' < "$W/report.log")")
        fi
    done
else
    report_faults+=("usbmon could not be read ($USBMON)")
fi
kill "$MON" "$CAPTURE" 2>/dev/null
wait "$MON" "$CAPTURE" 2>/dev/null
if [ ${#report_faults[@]} -eq 0 ]; then
    pass reports-byte-exact-with-report-type
else
    fail reports-byte-exact-with-report-type "$(printf '%s\n' "${report_faults[@]}" | paste -sd'|')"
fi

# ---- the virtual keyboard, on its own bus, found by the program ----
"$B/keylume-vhidev" 2>>"$W/vhidev.log" &
VHIDEV=$!
if wait_for 30 sh -c 'ls -d /sys/bus/hid/devices/0006:DEED:FEED.* >/dev/null 2>&1'; then
    udevadm settle --timeout=30
    ls -d /sys/bus/hid/devices/*:DEED:FEED.* > "$W/vk-sysfs.txt" 2>&1
    "$CTL" devices --all > "$W/devices-all.txt" 2>&1
    if grep -qi 'hid#vid_deed&pid_feed&col01#hidraw' "$W/devices-all.txt"; then
        pass virtual-keyboard-found
    else
        fail virtual-keyboard-found "not listed: $(tr '\n' '|' < "$W/devices-all.txt")"
    fi
else
    fail virtual-keyboard-found "keylume-vhidev made no device on bus 0006: $(ls /sys/bus/hid/devices | tr '\n' ' ')"
fi

"$B/keylume-vhidflt" --config "$B/config.xml" 2>>"$W/vhidflt.log" &
VHIDFLT=$!
wait_for 30 test -S "$SOCK" || note "no filter socket"

# Bindings, set before the engine starts: A types B; C types Control+C; E plays a macro (X, Y);
# the keyboard's Home media key types N. D and the Mute media key stay unbound.
cat > "$XDG_CONFIG_HOME/keylume/macro.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<macro>
	<group name="XY">
		<item code="458779" state="1" delay="20" name="X"/>
		<item code="458779" state="0" delay="20" name="X"/>
		<item code="458780" state="1" delay="20" name="Y"/>
		<item code="458780" state="0" delay="20" name="Y"/>
	</group>
</macro>
XML
{
    "$CTL" bindings set 70004 --key 70005 &&
        "$CTL" bindings set 70006 --combo Copy &&
        "$CTL" bindings set 70008 --macro XY --mode count &&
        "$CTL" bindings set c0223 --key 70011 &&
        "$CTL" bindings
} > "$W/bindings.txt" 2>&1 || note "bindings: $(cat "$W/bindings.txt")"

start_run() {
    "$CTL" run > "$W/run$1.log" 2>&1 &
    RUN=$!
    # Until it runs the bindings, or ends (a failure, said in its log).
    wait_for 90 sh -c "grep -q 'running the key bindings' '$W/run$1.log' || ! kill -0 $RUN 2>/dev/null"
    grep -q 'running the key bindings' "$W/run$1.log"
}
note "starting keylumectl run"
if start_run 1; then
    pass run-starts
else
    fail run-starts "keylumectl run: $(tr '\n' '|' < "$W/run1.log")"
fi

note "run started"
cat /proc/bus/input/devices > "$W/input-devices.txt"

# ---- keylumectl run: A bound to B types B, and A reaches nobody ----
keys direct VK FWD
type_keys 04
settle direct.VK 48 0
keys_done
if has direct.VK 48 1 && has direct.VK 48 0 && ! has direct.FWD 30 1; then
    pass run-direct-A-types-B
else
    fail run-direct-A-types-B "virtual: $(order direct.VK) passed: $(order direct.FWD)"
fi

# ---- a combination and a macro, through the same engine ----
keys combo VK FWD
type_keys 06
settle combo.VK 46 0
if [[ "$(order combo.VK)" == *"29:1 "*"46:1 "* ]] && ! has combo.FWD 46 1; then
    pass run-combination-C-types-Control-C
else
    fail run-combination-C-types-Control-C "virtual: $(order combo.VK) passed: $(order combo.FWD)"
fi
keys macro VK FWD
type_keys 08
settle macro.VK 21 0
if [[ "$(order macro.VK)" == *"45:1 45:0 21:1 21:0 "* ]] && ! has macro.FWD 18 1; then
    pass run-macro-E-plays-X-Y
else
    fail run-macro-E-plays-X-Y "virtual: $(order macro.VK) passed: $(order macro.FWD)"
fi

# ---- unbound keys pass on at once ----
keys unbound VK FWD
type_keys 07
settle unbound.FWD 32 0
if has unbound.FWD 32 1 && has unbound.FWD 32 0 && ! has unbound.VK 32 1; then
    pass unbound-key-passed
else
    fail unbound-key-passed "virtual: $(order unbound.VK) passed: $(order unbound.FWD)"
fi

# ---- media keys: the keyboard's consumer collection is read and grabbed too ----
keys media VK FWD
python3 "$R/gadget.py" consumer 223
settle media.VK 49 0
if has media.VK 49 1 && ! has media.FWD 172 1; then
    pass media-key-bound-types-N
else
    fail media-key-bound-types-N "virtual: $(order media.VK) passed: $(order media.FWD)"
fi
keys mute VK FWD
python3 "$R/gadget.py" consumer e2
settle mute.FWD 113 0
if has mute.FWD 113 1 && has mute.FWD 113 0; then
    pass media-key-unbound-passed
else
    fail media-key-unbound-passed "virtual: $(order mute.VK) passed: $(order mute.FWD)"
fi

# ---- every key device of the keyboard is grabbed (a second grab is refused: EBUSY) ----
rm -f "$W/grab.txt"
python3 "$R/evread.py" "$(nodes_of $KBD)" "$W/grab.txt" 0 grab
count=$(nodes_of $KBD | tr ',' '\n' | grep -c event)
if [ "$count" -ge 2 ] && [ "$(grep -c 'grab failed errno 16' "$W/grab.txt")" -eq "$count" ]; then
    pass grab-every-key-device
else
    fail grab-every-key-device "$count nodes: $(tr '\n' '|' < "$W/grab.txt")"
fi

# ---- unplug ends the engine (as it ends the window); after a replug it types again ----
python3 "$R/gadget.py" unbind
if wait_for 60 sh -c "! kill -0 $RUN 2>/dev/null"; then
    wait "$RUN"
    unplug_rc=$?
else
    unplug_rc=running
fi
python3 "$R/gadget.py" bind
wait_for 60 test -n "$(nodes_of $KBD)"
udevadm settle --timeout=30
note "replugged"
start_run 2
keys replug VK FWD
type_keys 04
settle replug.VK 48 0
if [ "$unplug_rc" = 2 ] && has replug.VK 48 1 && ! has replug.FWD 30 1; then
    pass unplug-replug-with-udev
else
    fail unplug-replug-with-udev "run after unplug: $unplug_rc; virtual: $(order replug.VK) passed: $(order replug.FWD)"
fi

# ---- the filter daemon restarts: the engine reconnects and sends its list again ----
kill "$VHIDFLT"
wait "$VHIDFLT"
"$B/keylume-vhidflt" --config "$B/config.xml" 2>>"$W/vhidflt.log" &
VHIDFLT=$!
wait_for 30 test -S "$SOCK"
wait_for 30 test -n "$(nodes_of $FWD)"
note "daemon restarted"
typed=no
for attempt in 1 2 3 4 5; do
    kill -0 "$RUN" 2>/dev/null || break
    keys restart VK FWD
    type_keys 04
    wait_for 8 has restart.VK 48 0
    sleep 1
    keys_done
    if has restart.VK 48 1 && ! has restart.FWD 30 1; then
        typed=$attempt
        break
    fi
done
if [ "$typed" != no ] && kill -0 "$RUN" 2>/dev/null; then
    pass daemon-restart-client-reconnects
else
    fail daemon-restart-client-reconnects "virtual: $(order restart.VK) passed: $(order restart.FWD); run: $(tail -3 "$W/run2.log" | tr '\n' '|')"
fi

# ---- Enter, Escape and Backspace alone are typed at once and repeat as any key ----
# Held 0.8 s: past the kernel's repeat delay. The time is from the stand-in's report to the
# event on our keyboard's node, both on the monotonic clock.
keys chord FWD
rm -f "$W/chord.sent"
SENT_LOG="$W/chord.sent" type_keys +2a sleep0.8 -2a
settle chord.FWD 14 0
keys_done
chord_ms=$(awk -v sent="$(awk '$2 ~ /^00002a/ { print $1; exit }' "$W/chord.sent")" \
    '$2 == "key" && $3 == 14 && $4 == 1 { printf "%.1f", ($1 - sent) * 1000; exit }' "$W/chord.FWD")
note "chord key alone: ${chord_ms:-none} ms from report to forwarded press"
if [ -n "$chord_ms" ] && awk -v ms="$chord_ms" 'BEGIN { exit !(ms < 20) }' &&
    [[ "$(order chord.FWD)" == "14:1 14:2 "*"14:0 " ]]; then
    pass chord-key-alone-forwarded-at-once
else
    fail chord-key-alone-forwarded-at-once "${chord_ms:-no press} ms; passed: $(order chord.FWD)"
fi

# ---- the panic chord lets the keyboard go: Backspace and Escape, typed, are let go; Enter,
# which completes it, goes nowhere; and A no longer types B ----
keys panic VK FWD KBD
type_keys +2a +29 +28 -28 -29 -2a sleep0.5 04
settle panic.KBD 30 0
if has panic.KBD 30 1 && ! has panic.VK 48 1 && has panic.FWD 14 0 && has panic.FWD 1 0 &&
    ! has panic.FWD 28 1 && kill -0 "$RUN" 2>/dev/null; then
    pass panic-chord-lets-go
else
    fail panic-chord-lets-go "virtual: $(order panic.VK) passed: $(order panic.FWD) keyboard: $(order panic.KBD)"
fi
keys_done

note "end"
kill "$RUN" "$VHIDFLT" "$VHIDEV" 2>/dev/null
wait "$RUN" "$VHIDFLT" "$VHIDEV"
exit 0
