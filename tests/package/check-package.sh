#!/usr/bin/env bash
# Builds the Debian package and checks it: its files against the expected set, every program
# hardened (hardening-check), lintian --pedantic with nothing but its overrides, the AppStream
# metadata valid, the maintainer scripts in a machine without systemd, and keylumectl run from
# the unpacked package with HOME in a temporary folder (settings land in HOME/.config/keylume,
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
# Where the building release's debhelper puts units and udev rules: Debian 12 below /lib, later
# releases below /usr/lib. Only Debian 12's lintian needs the overrides.
# shellcheck disable=SC1091
release_id=$(. /etc/os-release && echo "${VERSION_ID:-}")
system_lib=/usr/lib
[ "$release_id" = 12 ] && system_lib=/lib
expected() {
    printf '%s\n' \
        /etc/keylume/config.xml \
        $system_lib/systemd/system/keylume-vhidev.service \
        $system_lib/systemd/system/keylume-vhidflt.service \
        $system_lib/udev/rules.d/70-keylume.rules \
        /usr/bin/keylume \
        /usr/bin/keylumectl \
        /usr/lib/keylume/driver/x64/devcon \
        /usr/lib/keylume/driver/x64/vhidev.inf \
        /usr/lib/keylume/driver/x64/vhidflt.inf \
        /usr/lib/keylume/keylume \
        /usr/lib/keylume/keylumectl \
        /usr/lib/keylume/uires \
        /usr/lib/systemd/user/keylume-arrival.service \
        /usr/lib/modules-load.d/keylume.conf \
        /usr/libexec/keylume/keylume-vhidev \
        /usr/libexec/keylume/keylume-vhidflt \
        /usr/share/applications/keylume.desktop \
        /usr/share/bash-completion/completions/keylumectl \
        /usr/share/doc/keylume/changelog.gz \
        /usr/share/doc/keylume/copyright \
        /usr/share/gnome-shell/extensions/keylume-focus@keylume.invalid/extension.js \
        /usr/share/gnome-shell/extensions/keylume-focus@keylume.invalid/metadata.json \
        /usr/share/man/man1/keylume.1.gz \
        /usr/share/man/man1/keylumectl.1.gz \
        /usr/share/man/man8/keylume-vhidev.8.gz \
        /usr/share/man/man8/keylume-vhidflt.8.gz \
        /usr/share/metainfo/invalid.keylume.keylume.metainfo.xml
    [ "$release_id" = 12 ] && echo /usr/share/lintian/overrides/keylume
    # The resource package, as in the source tree, and the icons.
    (cd "$src" && find uires -type f) | sed 's|^|/usr/share/keylume/|'
    (cd "$src/data/desktop/icons" && find . -type f) | sed 's|^\.|/usr/share/icons/hicolor|'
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
grep -q ' ./usr/lib/keylume/uires -> ../../share/keylume/uires$' "$work/contents" ||
    fail "/usr/lib/keylume/uires is not a link to /usr/share/keylume/uires"
if awk '{print $2}' "$work/contents" | grep -v '^root/root$' >/dev/null; then
    fail "files not owned by root"
fi
dpkg-deb -f "$deb" Depends >"$work/depends"
grep -q 'libqt6widgets6' "$work/depends" || fail "no dependencies from the shared libraries"

dpkg-deb -f "$deb" Recommends | grep -q 'fonts-noto-cjk | fonts-wqy-microhei' ||
    fail "no CJK font is recommended"

echo "== hardening-check"
mkdir "$work/unpacked"
dpkg -x "$deb" "$work/unpacked"
# Not control-flow protection: bookworm's C start files carry no CET property note, so no program
# linked on bookworm can show it, whatever its own flags (dpkg-buildflags asks for it only from
# trixie on). Nor branch protection, which trixie's hardening-check asks of every program: it is
# AArch64's BTI and PAC, which no program of another architecture can have.
skipped=(--nocfprotection)
if [ "$arch" != arm64 ] && grep -q nobranchprotection "$(command -v hardening-check)"; then
    skipped+=(--nobranchprotection)
fi
for program in usr/lib/keylume/keylume usr/lib/keylume/keylumectl \
    usr/libexec/keylume/keylume-vhidev usr/libexec/keylume/keylume-vhidflt; do
    hardening-check "${skipped[@]}" "$work/unpacked/$program" | sed "s|$work/unpacked||" ||
        fail "$program is not hardened"
done

echo "== AppStream metadata"
appstreamcli validate --no-net --pedantic \
    "$work/unpacked/usr/share/metainfo/invalid.keylume.keylume.metainfo.xml" ||
    fail "the AppStream metadata is not valid"

echo "== lintian --pedantic"
# Every tag counts, down to the pedantic ones; what is accepted is in debian/*lintian-overrides
# with the reason.
if ! lintian --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb"; then
    fail "lintian reports tags that are not overridden"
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
    "deb-systemd-helper purge keylume-vhidev.service" \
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
# The program reads /etc/keylume/config.xml of the machine it runs on, not the unpacked one's:
# the user's own copy stands in for it here (the clean-root install reads the real one).
mkdir -p "$home/.config/keylume"
chmod 700 "$home/.config" "$home/.config/keylume"
cp "$root/etc/keylume/config.xml" "$home/.config/keylume/config.xml"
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
(cd "$root" && find . -type f -exec md5sum {} + | sort) >"$work/after"
if ! diff -u "$work/before" "$work/after"; then
    fail "keylumectl wrote into the package's folders"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the package passed every check"
