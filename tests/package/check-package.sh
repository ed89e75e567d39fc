#!/usr/bin/env bash
# Builds the Debian package and checks it: its files against the expected set, lintian without
# errors, the maintainer scripts in a machine without systemd, and keylumectl run from the
# unpacked package with HOME in a temporary folder (settings land in HOME/.config/keylume,
# nothing is written in the program folder).
#
#   check-package.sh SOURCE_DIR VERSION
set -euo pipefail

src=$1
version=$2
arch=$(dpkg --print-architecture)
deb="$src/build/release/keylume_${version}_${arch}.deb"
work=$(mktemp -d "${TMPDIR:-/tmp}/keylume-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

echo "== building $deb"
# A make of its own: the jobserver of a calling make is not ours to use.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$src" package
[ -f "$deb" ] || {
    echo "FAIL: no package at $deb" >&2
    exit 1
}

echo "== files"
expected() {
    printf '%s\n' \
        /etc/keylume/config.xml \
        /usr/bin/keylume \
        /usr/bin/keylumectl \
        /usr/lib/keylume/config.xml \
        /usr/lib/keylume/keylume \
        /usr/lib/keylume/keylumectl \
        /usr/lib/modules-load.d/keylume.conf \
        /usr/lib/systemd/system/keylume-vhidev.service \
        /usr/lib/systemd/system/keylume-vhidflt.service \
        /usr/lib/udev/rules.d/70-keylume.rules \
        /usr/libexec/keylume/keylume-vhidev \
        /usr/libexec/keylume/keylume-vhidflt \
        /usr/share/doc/keylume/changelog.gz \
        /usr/share/doc/keylume/copyright
    # The program folder's data, as in the source tree.
    (cd "$src" && find uires driver -type f) | sed 's|^|/usr/lib/keylume/|'
    # Desktop integration, once the source tree has it.
    local d="$src/data/desktop"
    [ -f "$d/keylume.desktop" ] && echo /usr/share/applications/keylume.desktop
    [ -f "$d/keylume-autostart.desktop" ] && echo /etc/xdg/autostart/keylume.desktop
    [ -d "$d/icons" ] && (cd "$d/icons" && find . -type f) | sed 's|^\.|/usr/share/icons/hicolor|'
    return 0
}
expected | sort >"$work/expected"
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ {print $6}' "$work/contents" | sed 's|^\.||' | sort >"$work/actual"
if ! diff -u "$work/expected" "$work/actual"; then
    fail "the package's files differ from the expected set (- expected, + in the package)"
fi
grep -q ' ./usr/bin/keylumectl -> ../lib/keylume/keylumectl$' "$work/contents" ||
    fail "/usr/bin/keylumectl is not a link into /usr/lib/keylume"
if awk '{print $2}' "$work/contents" | grep -v '^root/root$' >/dev/null; then
    fail "files not owned by root"
fi
dpkg-deb -f "$deb" Depends >"$work/depends"
grep -q 'libqt6widgets6' "$work/depends" || fail "no dependencies from the shared libraries"

echo "== lintian"
if ! lintian --fail-on error --tag-display-limit 0 "$deb"; then
    fail "lintian reports errors"
fi

echo "== maintainer scripts, with systemd, udev and the modules stubbed"
dpkg-deb -e "$deb" "$work/control"
mkdir "$work/stubs"
for c in modprobe udevadm systemctl deb-systemd-helper deb-systemd-invoke; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$c" "$work/calls" >"$work/stubs/$c"
    chmod +x "$work/stubs/$c"
done
for step in "postinst configure" "prerm remove" "postrm remove" "postrm purge"; do
    read -r script argument <<<"$step"
    PATH="$work/stubs:/usr/bin:/bin" sh "$work/control/$script" "$argument" ||
        fail "$step failed"
done
for call in "modprobe uhid" "modprobe uinput" "deb-systemd-helper enable keylume-vhidev.service" \
    "deb-systemd-helper enable keylume-vhidflt.service" \
    "deb-systemd-helper disable keylume-vhidev.service" \
    "deb-systemd-helper purge keylume-vhidflt.service"; do
    grep -qx "$call" "$work/calls" || fail "the maintainer scripts did not call: $call"
done
if [ -d /run/systemd/system ]; then
    grep -qx "deb-systemd-invoke restart keylume-vhidflt.service" "$work/calls" ||
        fail "postinst did not start the filter"
else
    grep -q "^deb-systemd-invoke\|^systemctl" "$work/calls" &&
        fail "systemd was called on a machine without it"
fi

echo "== keylumectl from the unpacked package"
root="$work/root"
home="$work/home"
mkdir -p "$root" "$home"
dpkg -x "$deb" "$root"
(cd "$root" && find . -type f -exec md5sum {} + | sort) >"$work/before"
run() {
    env -u XDG_CONFIG_HOME HOME="$home" "$root/usr/bin/keylumectl" --simulate "$@" \
        >"$work/out" 2>"$work/err" </dev/null
}
run light main 19 --brightness 3 || fail "keylumectl light main: $(cat "$work/err")"
run light || fail "keylumectl light: $(cat "$work/err")"
run bindings set A --key B || fail "keylumectl bindings set: $(cat "$work/err")"
run bindings || fail "keylumectl bindings: $(cat "$work/err")"
grep -q '^A	' "$work/out" || fail "the binding was not read back: $(cat "$work/out")"
for f in ledeffect.xml sidemodel.xml record.xml; do
    [ -f "$home/.config/keylume/$f" ] || fail "$f is not in HOME/.config/keylume"
done
[ "$(stat -c %a "$home/.config/keylume")" = 700 ] || fail "HOME/.config/keylume is not private"
(cd "$root" && find . -type f -exec md5sum {} + | sort) >"$work/after"
if ! diff -u "$work/before" "$work/after"; then
    fail "keylumectl wrote into the package's folders"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the package passed every check"
