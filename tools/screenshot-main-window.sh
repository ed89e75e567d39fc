#!/bin/sh
# Takes docs/main-window.png: the window program with the simulated keyboard, under Xvfb. The
# simulated keyboard panel opens beside the window, the two centred together on a 2120 x 680
# screen, so the window is the screen's left 1120 x 680 (from x = 14).
#   tools/screenshot-main-window.sh [program folder, default build/dev/bin] [output png] [cn]
# With "cn" the program starts in Chinese (docs/main-window-zh.png); the CJK font is the desktop's
# (fonts-noto-cjk or fonts-wqy-zenhei, needed for the picture only).
set -eu
bin=$(cd "${1:-build/dev/bin}" && pwd)
out=${2:-docs/main-window.png}
language=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/config.xml" "$work/"
if [ "$language" = cn ]; then
  sed -i 's/<local language="[a-z]*"/<local language="cn"/' "$work/config.xml"
fi
cp -r "$bin/uires" "$work/"
mkdir -m 700 "$work/run"
# A lived-in state: the Aurora effect, the side light in cyan, Caps Lock bound to Left Control.
{
  echo '<?xml version="1.0"?>'
  echo '<effect sel="13">'
  for i in $(seq 0 19); do echo '	<item speed="1" brightness="4" deriction="0" selection="1" />'; done
  echo '</effect>'
} > "$work/ledeffect.xml"
{
  echo '<?xml version="1.0"?>'
  echo '<effect sel="7">'
  for i in $(seq 0 11); do echo '	<item brightness="5" />'; done
  echo '</effect>'
} > "$work/sidemodel.xml"
cat > "$work/record.xml" <<'XML'
<?xml version="1.0"?>
<record code="70039" play="1" type="1" repeat="0" name="Caps Lock" group="Left Control">
	<item code="700e0" state="1" delay="0" name="Left Control" />
</record>
XML
XDG_RUNTIME_DIR="$work/run" xvfb-run -a -s "-screen 0 2120x680x24" sh -c '
  "$1/keylume" --simulate --folder "$2" >/dev/null 2>&1 &
  app=$!
  sleep 4
  import -window root -crop 1120x680+14+0 +repage "$3"
  kill $app
  wait $app 2>/dev/null || true
' sh "$bin" "$work" "$work/shot.png"
cp "$work/shot.png" "$out"
echo "wrote $out"
