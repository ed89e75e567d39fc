#!/bin/sh
# Takes docs/simulated-keyboard.png: the window program with --simulate under Xvfb, the main window
# and the simulated keyboard panel side by side, with a bound key and a few unbound ones pressed
# on the panel (xdotool) so its output line shows both kinds, and A held down with the mouse (at
# its place on a 2120 x 720 screen).
#   tools/screenshot-simulated-keyboard.sh [program folder, default build/dev/bin] [output png]
set -eu
bin=$(cd "${1:-build/dev/bin}" && pwd)
out=${2:-docs/simulated-keyboard.png}
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/config.xml" "$work/"
cp -r "$bin/uires" "$work/"
mkdir -m 700 "$work/run"
# The main window screenshot's state: the Aurora effect, the side light in cyan, Caps Lock bound
# to Left Control.
{
  echo '<?xml version="1.0"?>'
  echo '<effect sel="13">'
  for i in $(seq 0 19); do echo '	<item speed="1" brightness="5" deriction="0" selection="1" />'; done
  echo '</effect>'
} > "$work/ledeffect.xml"
{
  echo '<?xml version="1.0"?>'
  echo '<effect sel="7">'
  for i in $(seq 0 11); do echo '	<item brightness="6" />'; done
  echo '</effect>'
} > "$work/sidemodel.xml"
cat > "$work/record.xml" <<'XML'
<?xml version="1.0"?>
<record code="70039" play="1" type="1" repeat="0" name="Caps Lock" group="Left Control">
	<item code="700e0" state="1" delay="0" name="Left Control" />
</record>
XML
XDG_RUNTIME_DIR="$work/run" xvfb-run -a -s "-screen 0 2120x720x24" sh -c '
  "$1/keylume" --simulate --folder "$2" >/dev/null 2>&1 &
  app=$!
  sleep 4
  panel=$(xdotool search --sync --name "^Simulated keyboard\$" | head -n 1)
  xdotool windowfocus --sync "$panel"
  xdotool key --delay 150 Caps_Lock k e y Caps_Lock
  xdotool mousemove 1282 268 mousedown 1
  sleep 1
  import -window root "$3"
  xdotool mouseup 1
  kill $app
  wait $app 2>/dev/null || true
' sh "$bin" "$work" "$work/shot.png"
cp "$work/shot.png" "$out"
echo "wrote $out"
