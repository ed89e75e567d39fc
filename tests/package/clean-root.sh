#!/usr/bin/env bash
# Keeps a clean Debian root as a tarball for the tests that install into one: RELEASE with
# PACKAGE... (and what they depend on), made with mmdebstrap from the machine's own Debian mirror,
# its suites renamed when RELEASE is not the machine's own. A tarball younger than a week that
# holds every package is kept, so later runs need no network.
#
#   clean-root.sh RELEASE TARBALL PACKAGE...
# Exit 0: TARBALL is there; 77: the mirror cannot be reached and none is kept; 1: mmdebstrap failed.
set -euo pipefail

release=$1
tarball=$2
shift 2
needed=$(printf '%s\n' "$@" | sort -u)
mkdir -p "$(dirname "$tarball")"
find "$(dirname "$tarball")" -maxdepth 1 -name '*.tar' -mtime +7 -delete
if [ -f "$tarball" ] && [ -f "$tarball.packages" ] &&
    [ -z "$(comm -23 <(echo "$needed") <(sort -u "$tarball.packages"))" ]; then
    echo "== the clean $release root kept in $tarball holds every package"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/keylume-root-XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC1091
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=()
if [ -f /etc/apt/sources.list.d/debian.sources ] && [ -n "$host_release" ]; then
    sed "s/\b$host_release\b/$release/g" /etc/apt/sources.list.d/debian.sources \
        >"$work/debian.sources"
    mirror=("$work/debian.sources")
fi
host=$(sed -n 's|^URIs:[[:space:]]*[a-z]*://\([^/[:space:]]*\).*|\1|p' "${mirror[@]:-/dev/null}" | head -n 1)
host=${host:-deb.debian.org}
if ! timeout 15 bash -c "exec 3<>/dev/tcp/$host/80" 2>/dev/null; then
    echo "the Debian mirror $host cannot be reached, and no clean $release root is kept in $tarball"
    exit 77
fi
echo "== making a clean $release root (kept in $tarball)"
rm -f "$tarball" "$tarball.packages"
timeout 2400 mmdebstrap --quiet --mode=root --variant=apt --format=tar \
    --include="$(echo "$needed" | paste -sd,)" "$release" "$tarball.part" "${mirror[@]}" || {
    rm -f "$tarball.part"
    echo "FAIL: mmdebstrap could not make the root" >&2
    exit 1
}
mv "$tarball.part" "$tarball"
echo "$needed" >"$tarball.packages"
