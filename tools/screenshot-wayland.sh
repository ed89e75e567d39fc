#!/bin/sh
# Takes the window's picture on a Wayland desktop, natively (no Xwayland): the program with
# --simulate on a private headless compositor, as a user of that desktop sees it.
#   tools/screenshot-wayland.sh sway  [program folder, default build/dev/bin] [output png]
#   tools/screenshot-wayland.sh gnome [program folder] [output png]
# sway: docs/window-sway.png, taken with grim (packages sway, grim); sway will not run as root,
# so under root it runs as "nobody", and the program with it. gnome: docs/window-gnome.png,
# gnome-shell --headless on private buses, the picture taken by the Shell's own screenshot code
# through a small extension beside this script (tools/gnome-shell), once both windows are on
# screen (a busy machine can take well over a few seconds to show them).
set -eu
desktop=${1:?usage: tools/screenshot-wayland.sh sway|gnome [program folder] [output png]}
bin=$(cd "${2:-build/dev/bin}" && pwd)
out=${3:-docs/window-$desktop.png}
tools=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/settings" "$work/run"
cp "$bin/config.xml" "$work/settings/"
cp -r "$bin/uires" "$work/settings/"
chmod 700 "$work/run"

# Until a command succeeds, for up to 30 s.
until_ok() {
  tries=0
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 300 ] || { echo "screenshot-wayland: gave up waiting for: $*" >&2; exit 1; }
    sleep 0.1
  done
}

case $desktop in
sway)
  user=
  if [ "$(id -u)" -eq 0 ]; then
    user="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
    chown -R nobody "$work"
    chmod 755 "$work"
  fi
  as_user() {
    $user env -i XDG_RUNTIME_DIR="$work/run" HOME="$work" PATH=/usr/bin:/bin \
      WAYLAND_DISPLAY=wayland-1 XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway \
      SWAYSOCK="$(ls "$work"/run/sway-ipc.*.sock 2>/dev/null)" "$@"
  }
  printf 'xwayland disable\noutput HEADLESS-1 resolution 1600x900\n' > "$work/config"
  $user env -i XDG_RUNTIME_DIR="$work/run" HOME="$work" PATH=/usr/bin:/bin \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/config" >"$work/sway.log" 2>&1 &
  pids="$!"
  sway_up() { ls "$work"/run/sway-ipc.*.sock; }
  until_ok sway_up
  as_user "$bin/keylume" --simulate --folder "$work/settings" >"$work/keylume.log" 2>&1 &
  pids="$! $pids"
  keylume_mapped() { as_user swaymsg -t get_tree | grep -q '"app_id": "keylume"'; }
  until_ok keylume_mapped
  sleep 3 # both windows painted
  as_user grim "$work/run/shot.png"
  ;;
gnome)
  mkdir -p "$work/home/.local/share/gnome-shell/extensions"
  cp -r "$tools/gnome-shell/keylume-screenshot@keylume.invalid" \
    "$work/home/.local/share/gnome-shell/extensions/"
  dbus-daemon --session --nofork --address="unix:path=$work/bus" >/dev/null 2>&1 &
  pids="$!"
  dbus-daemon --session --nofork --address="unix:path=$work/system_bus" >/dev/null 2>&1 &
  pids="$! $pids"
  until_ok test -S "$work/bus"
  until_ok test -S "$work/system_bus"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/run" HOME="$work/home" \
    GSETTINGS_BACKEND=memory DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus" \
    gnome-shell --headless --wayland --no-x11 --wayland-display wayland-gs \
    --virtual-monitor 1920x1080 >"$work/shell.log" 2>&1 &
  pids="$! $pids"
  until_ok sh -c 'gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.EnableExtension keylume-screenshot@keylume.invalid |
    grep -q true'
  env -u DISPLAY XDG_RUNTIME_DIR="$work/run" HOME="$work/home" WAYLAND_DISPLAY=wayland-gs \
    XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORM=wayland \
    "$bin/keylume" --simulate --folder "$work/settings" >"$work/keylume.log" 2>&1 &
  pids="$! $pids"
  shot() {
    method=$1
    shift
    gdbus call --session --dest org.gnome.Shell --object-path /org/keylume/Screenshot \
      --method "org.keylume.Screenshot.$method" -- "$@"
  }
  # Both windows on screen, as the Shell sees them (a busy machine takes its time).
  both_mapped() { shot Windows | grep "'Keylume'" | grep -q "'Simulated keyboard'"; }
  until_ok both_mapped
  shot Prepare >/dev/null
  shot Place "Simulated keyboard" -1 40 | grep -q true
  shot Place Keylume 0 40 | grep -q true
  sleep 1 # the overview's animation, the last frames
  shot Take "$work/run/shot.png" >/dev/null
  ;;
*)
  echo "screenshot-wayland: sway or gnome, not \"$desktop\"" >&2
  exit 1
  ;;
esac
cp "$work/run/shot.png" "$out"
echo "wrote $out"
