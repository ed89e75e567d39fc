#!/bin/sh
# Takes docs/binding-dialog.png: the binding dialog recording a macro (keylume-binding-dialog-demo:
# the real dialog over the shipped package, key events typed into the fake filter), under Xvfb.
#   tools/screenshot-binding-dialog.sh [program folder, default build/dev/bin] [output png]
# Build the demo first: cmake --build build/dev --target keylume-binding-dialog-demo
set -eu
bin=$(cd "${1:-build/dev/bin}" && pwd)
out=${2:-docs/binding-dialog.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR="$work/run" xvfb-run -a -s "-screen 0 1280x800x24" \
  "$bin/keylume-binding-dialog-demo" --grab "$work/shot.png"
cp "$work/shot.png" "$out"
echo "wrote $out"
