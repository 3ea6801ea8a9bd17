#!/usr/bin/env bash
# The panel seen and driven through vz-display on a private X server (Xvfb) and a
# private session bus (run under dbus-run-session): its tray icon registers with a
# StatusNotifierItem watcher of our own, and a click on it opens the panel's menu, whose
# Setup shows the window and whose Exit ends the panel; the window appears with its
# controls and a picture of it is kept; a click on the speaker's mute
# box mutes the handset's speaker in the station; a click on the speaker's track bar
# changes the level; a level set with vzctl moves the slider on screen; a device picked
# in a list sends the client a SET. Usage: panel_on_screen.sh BIN_DIR ARTIFACT_DIR
set -euo pipefail
bin=$1
artifacts=$2
mkdir -p "$artifacts"
dir=$(mktemp -d /tmp/vz-display-test.XXXXXX)
chmod 700 "$dir"
export VEDAZAZE_STATION=$dir/station
export XDG_RUNTIME_DIR=$dir/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  bridge=$("$bin/vzctl" windows --class TDialbridgeForm 2>/dev/null |
    sed -n '1s/.* pid=\([0-9]*\) .*/\1/p' || true)
  [ -n "${bridge:-}" ] && pids+=("$bridge")
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$bin/vzctl" stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
failures=0
check() {  # check WHAT COMMAND...: says ok or FAILED
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Waits up to 10 s for a command to succeed.
within() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done
  return 1
}

# A display number the server picks itself among the free ones.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display.no" 2>"$dir/xvfb.err" &
pids+=($!)
within test -s "$dir/display.no" || { echo "Xvfb did not start"; cat "$dir/xvfb.err"; exit 1; }
export DISPLAY=:$(cat "$dir/display.no")
export QT_QPA_PLATFORM=xcb

"$bin/vzctl" start >/dev/null
handset=$("$bin/vzctl" hid add --vid 0x062a --pid 0x9001)
mkfifo "$dir/client.in"
"$bin/skypesim" --stay <"$dir/client.in" >"$dir/client.out" 2>&1 &
pids+=($!)
exec 3>"$dir/client.in"
"$bin/dialbridge_ui.exe" >"$dir/panel.out" 2>&1 &
panel=$!
pids+=($panel)
within "$bin/vzctl" tray >/dev/null 2>&1
within sh -c "'$bin/vzctl' tray | grep -q ImageListTrayIcon"

"$bin/sni_watcher" >"$dir/watcher.out" 2>&1 &
pids+=($!)
within grep -q "^watching" "$dir/watcher.out" || { echo "the watcher did not start"; exit 1; }
"$bin/vz-display" --trace --screenshot "$artifacts/panel.png" >"$dir/display.out" 2>"$dir/display.err" &
pids+=($!)
check "the tray icon registers with the watcher" within grep -q "^registered " "$dir/watcher.out"
item=$(sed -n 's/^registered //p' "$dir/watcher.out" | head -n 1)
# A click on the icon as the desktop's tray gives it; the panel opens its menu.
menus_shown() { grep -c "^menu " "$dir/display.out" || true; }
tray_menu() {  # tray_menu KEY: opens the menu and types the item's letter
  local before
  before=$(menus_shown)
  dbus-send --session --type=method_call --dest="$item" /StatusNotifierItem \
    org.kde.StatusNotifierItem.Activate \
    int32:0 int32:0
  menu_opened() { [ "$(menus_shown)" -gt "$before" ]; }
  within menu_opened && sleep 0.3 && xdotool key "$1"
}
check "a click on the tray icon opens the panel's menu" tray_menu s
shown() { grep -q "^shown " "$dir/display.out"; }
check "the menu's Setup shows the panel's window" within shown
# Without the tray the rest can still be seen: a second start shows the window.
shown || "$bin/dialbridge_ui.exe" >/dev/null 2>&1 || true
within shown
# "placed HWND id=ID X Y WIDTH HEIGHT": where the display put each control.
place_of() { awk -v id="id=$1" '$1 == "placed" && $3 == id { print $4, $5, $6, $7; exit }' "$dir/display.out"; }
for id in 105 106 108 109 112 113 114; do
  check "control $id is on screen" test -n "$(place_of $id)"
done
check "the screenshot was written" within grep -q "^screenshot " "$dir/display.out"
check "the screenshot is the window's size" "$bin/vz-display-compare" --size "$artifacts/panel.png" \
  "$("$bin/vzctl" windows --class TForm1 | sed -n '1s/.* width=\([0-9]*\) height=\([0-9]*\) .*/\1x\2/p')"
check "the screenshot shows the expected layout" "$bin/vz-display-compare" \
  "$artifacts/panel.png" "$(dirname "$0")/expected_panel.png"

# A control of the handset's sound device as the station holds it (demo.sh's reading).
handset_control() {
  "$bin/vzctl" sound list | awk -v dest="$1" -v type="$2" '
    /^device / { usb = index($0, "\"USB Audio Device\"") > 0 }
    /^    destination / { d = $2 }
    /^      control / && usb && d == dest && $3 == type { split($NF, v, ","); print v[1]; exit }'
}
click_at() {  # click_at ID [FRACTION_OF_WIDTH]: a click inside control ID
  read -r x y w h <<<"$(place_of "$1")"
  local fx=${2:-0.5}
  xdotool mousemove "$(awk -v x="$x" -v w="$w" -v f="$fx" 'BEGIN { printf "%d", x + w * f }')" \
    "$((y + h / 2))" click 1
}
# The speaker's mute box: a click mutes the speaker, as a click on the panel's own would.
mute_before=$(handset_control 0 mute)
mute_changed() { [ "$(handset_control 0 mute)" != "$mute_before" ]; }
click_at 106 0.05
check "a click on the speaker's mute box mutes the handset's speaker" within mute_changed
check "the box shows the check the panel keeps" within grep -q "^check $(awk '$1 == "placed" && $3 == "id=106" { print $2 }' "$dir/display.out") 1" "$dir/display.out"

# The speaker's track bar: a click near its right end moves it, and the level follows.
volume_before=$(handset_control 0 volume)
volume_changed() { [ "$(handset_control 0 volume)" != "$volume_before" ]; }
click_at 105 0.95
check "a click on the speaker's track bar changes the speaker's level" within volume_changed

# A level set in the station moves the slider on screen.
bar=$(awk '$1 == "placed" && $3 == "id=105" { print $2 }' "$dir/display.out")
device=$("$bin/vzctl" sound list | awk '/^device / && index($0, "\"USB Audio Device\"") { print $2; exit }')
before=$(grep -c "^slider $bar " "$dir/display.out" || true)
"$bin/vzctl" sound set "$device" playback --level -40 >/dev/null
slider_moved() { [ "$(grep -c "^slider $bar " "$dir/display.out" || true)" -gt "$before" ]; }
check "a level set with vzctl moves the slider" within slider_moved

# A device picked in the client's output list: the panel sends the client a SET.
sets() { grep -c "^<- SET AUDIO_OUT " "$dir/client.out" || true; }
sets_before=$(sets)
set_sent() { [ "$(sets)" -gt "$sets_before" ]; }
click_at 112
sleep 0.3
xdotool key Up Return
check "a device picked in the output list sends the client a SET" within set_sent

# The menu's Exit ends the panel.
panel_ended() { ! kill -0 "$panel" 2>/dev/null; }
check "the menu's Exit ends the panel" tray_menu x
check "the panel ends" within panel_ended

[ "$failures" = 0 ] || { echo "--- display"; cat "$dir/display.out" "$dir/display.err"; }
exit "$failures"
