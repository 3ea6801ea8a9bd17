#!/usr/bin/env bash
# The main job: one whole call on the built-in machine profile. A private station, a
# simulated handset, the scriptable client and the panel, which starts the bridge; the
# transcript shows what the user pressed, what the client received, what the handset was
# told and what the panel showed, and ends with the panel asked to end.
# With --monitor, what crossed the station meanwhile (vzctl monitor) follows it. With --sip
# the client is baresip-client with a real baresip, and the call comes from a second
# baresip on 127.0.0.1 (scripts/demo_sip.sh). With --display the station is shown on a
# private X server (Xvfb) by vz-display, and a picture of the panel's window is written
# to build/default/panel.png.
set -euo pipefail
monitor=0
sip=0
display=0
for option in "$@"; do
  case $option in
    --monitor) monitor=1 ;;
    --sip) sip=1 ;;
    --display) display=1 ;;
  esac
done
cd "$(dirname "$0")/.."

# One line per step of the set-up: the packages, the build (counting on one line on a
# terminal, every tenth of the way otherwise), the run. A failed build shows what the
# compiler said.
build_log=$(mktemp /tmp/vedazaze-build.XXXXXX)
show_build() {
  local line done_ total tenth=-1
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$build_log"
    case $line in
      "setup: "*) echo "${line#setup: }" ;;
      "["[0-9]*/[0-9]*"]"*)
        done_=${line#[}
        done_=${done_%%/*}
        total=${line#*/}
        total=${total%%]*}
        if [ -t 1 ]; then
          printf '\rbuilding: %s of %s' "$done_" "$total"
        elif [ $((done_ * 10 / total)) -gt "$tenth" ]; then
          tenth=$((done_ * 10 / total))
          echo "building: $done_ of $total"
        fi
        ;;
    esac
  done
  [ -t 1 ] && [ "$tenth" = -1 ] && [ -n "${total:-}" ] && echo
  return 0
}
echo "setting up: the packages the programs need, then the programs"
# The programs only; with --sip or --display everything, as baresip and its client, Qt and
# the display come with the tests.
what=(--programs)
[ "$sip" = 1 ] || [ "$display" = 1 ] && what=()
if ! scripts/build.sh "${what[@]}" default 2>&1 | show_build; then
  echo "the build failed:" >&2
  # The failed steps and what the compiler said, without the steps that went well.
  sed -n '/^FAILED: /,$p' "$build_log" | grep -v '^\[[0-9]*/[0-9]*\] ' >&2 || cat "$build_log" >&2
  rm -f "$build_log"
  exit 1
fi
rm -f "$build_log"
echo "running the main job"
echo
bin=$PWD/build/default/bin
dir=$(mktemp -d /tmp/vedazaze-demo.XXXXXX)
chmod 700 "$dir"
export VEDAZAZE_STATION=$dir
pids=()
# The pid of the process owning the first window of a class.
owner_of() {
  "$bin/vzctl" windows --class "$1" | sed -n '1s/.* pid=\([0-9]*\) .*/\1/p'
}
cleanup() {
  bridge=$(owner_of TDialbridgeForm 2>/dev/null || true)
  [ -n "$bridge" ] && pids+=("$bridge")
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$bin/vzctl" stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

"$bin/vzctl" start >/dev/null
if [ "$display" = 1 ]; then
  # A display number the X server picks among the free ones, and vz-display on it.
  Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$dir/display.no" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$dir/display.no" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$dir/display.no")
  screenshot=$PWD/build/default/panel.png
  rm -f "$screenshot"
  QT_QPA_PLATFORM=xcb "$bin/vz-display" --screenshot "$screenshot" >"$dir/display.out" 2>&1 &
  pids+=($!)
fi
if [ "$monitor" = 1 ]; then
  "$bin/vzctl" monitor >"$dir/monitor.out" 2>"$dir/monitor.err" &
  pids+=($!)
  for _ in $(seq 250); do  # it says on standard error when it watches
    grep -q "^monitoring " "$dir/monitor.err" && break
    sleep 0.02
  done
fi
handset=$("$bin/vzctl" hid add --vid 0x062a --pid 0x9001)
mkfifo "$dir/client.in"
start_client() {
  "$bin/skypesim" --stay <"$dir/client.in" >"$dir/client.out" 2>&1 &
  pids+=($!)
}
incoming_call() { client "a call comes in" ".ring 1218"; }
far_end_saw() { :; }
[ "$sip" = 1 ] && source scripts/demo_sip.sh
start_client
exec 3>"$dir/client.in"
# The panel without arguments starts the bridge beside it.
"$bin/dialbridge_ui.exe" >"$dir/panel.out" 2>&1 &
panel=$!
pids+=($panel)

seen=0  # lines of the client's output already shown
# Waits until the client's output holds a line matching $1, or $2 such lines (up to 5 s).
await() {
  local want=${2:-1} found
  for _ in $(seq 500); do
    found=$(grep -c -- "$1" "$dir/client.out" 2>/dev/null || true)
    [ "${found:-0}" -ge "$want" ] && return 0
    sleep 0.01
  done
  echo "  (timed out waiting for: $1)"
}
in_call=0  # while a call is on, the bridge asks the client for its calls once a second
# Shows what the client received since the last step (its sound devices have a step of
# their own). The bridge's once-a-second poll of the calls lands under whichever step
# is running when it comes: it is left out, and said once when the call has ended. A
# SEARCH ACTIVECALLS right after the client told of a call's end or of MUTE OFF is the
# bridge's answer to that news, and stays.
received() {
  sleep 0.3
  local total
  total=$(wc -l <"$dir/client.out")
  tail -n +"$((seen + 1))" "$dir/client.out" | head -n "$((total - seen))" |
    grep -v -E ' DURATION |^(<- (GET|SET) |-> )(AUDIO_OUT|AUDIO_IN|RINGER)' |
    awk -v in_call="$in_call" '
      # Whether the client'"'"'s news asks the bridge for the calls again.
      function asks_again(line) {
        return line ~ /^-> MUTE OFF/ ||
               (line ~ /^-> CALL [0-9]+ STATUS / && line !~ / STATUS (INPROGRESS|RINGING|ROUTING)$/)
      }
      /^<- SEARCH ACTIVECALLS/ && in_call && !asks_again(last) { poll_answer = 1; next }
      /^-> CALLS/ && poll_answer { poll_answer = 0; next }
      /^-> / { last = $0 }
      /^<- / { sub(/^<- /, "  client received: "); print; next }
      /^-> / { sub(/^-> /, "  client reported: "); print }'
  seen=$total
}
last_told=""
# What the bridge last wrote to the handset, when it differs from what was shown last.
told() {
  local last hex
  # "NUMBER HEX WORDS": the report's number, its bytes, and what they mean.
  last=$("$bin/vzctl" hid reports "$handset" --decode -n 1)
  [ -z "$last" ] && return
  hex=${last#* }
  [ "$hex" = "$last_told" ] && return
  last_told=$hex
  hex=${hex%% *}
  # Report id, 0x40, indication (06 = mute light on), ring tone; the rest is zeros.
  echo "  handset told:     $(echo "${hex:0:8}" | sed 's/../& /g')... (${last#* * })"
}
# A key held for 100 ms, as a finger presses it: the bridge tells the panel which key is
# down when it gets to the report, and a release right behind the press would be read there.
key() {
  "$bin/vzctl" hid key --hold 100 "$handset" "$1"
}
press() {
  echo "user presses $2 (key $1)"
  key "$1"
  received
  told
}
client() {
  echo "$1"
  echo "$2" >&3
  received
  told
}

# What the tray icon of the panel shows: image 1 while the bridge reports a handset.
tray() {
  for _ in $(seq 100); do
    "$bin/vzctl" tray | grep -q "ImageListTrayIcon\[$1\]" && break
    sleep 0.05
  done
  echo "  tray shows:       $("$bin/vzctl" tray | sed -n 's/.*image="\([^"]*\)".*/\1/p')"
}

# A mixer control of the handset's sound device as the station holds it: its value, the
# first channel's for a volume. $1 is the destination (0 speaker, 1 microphone), $2 the
# control's type.
handset_control() {
  "$bin/vzctl" sound list | awk -v dest="$1" -v type="$2" '
    /^device / { usb = index($0, "\"USB Audio Device\"") > 0 }
    /^    destination / { d = $2 }
    /^      control / && usb && d == dest && $3 == type { split($NF, v, ","); print v[1]; exit }'
}
# Waits up to 2 s for a control to leave the value $3; prints the value it has then.
control_after() {
  local now
  for _ in $(seq 100); do
    now=$(handset_control "$1" "$2")
    [ "$now" != "$3" ] && break
    sleep 0.02
  done
  echo "$now"
}
on_off() { [ "$1" = 0 ] && echo off || echo on; }
# One of the client's three devices: the last SET the client received for it, and the
# device its last reply names.
device_step() {
  await "^-> $1 USB"
  grep "^<- SET $1 " "$dir/client.out" | tail -n 1 | sed 's/^<- /  client received: /'
  grep "^-> $1 " "$dir/client.out" | tail -n 1 | sed 's/^-> /  client reported: /'
}
volume_press() {
  local before after
  before=$(handset_control 0 volume)
  echo "user presses $2 (key $1)"
  key "$1"
  after=$(control_after 0 volume "$before")
  echo "  speaker level:    $before -> $after (the handset's mixer, vzctl sound list)"
  received
}
mute_press() {
  local before
  before=$(handset_control 1 mute)
  press 21 "$1"
  echo "  microphone mute:  $(on_off "$(control_after 1 mute "$before")") (the handset's mixer)"
}

await "attached"
# The bridge's start-up queries end with a second list of calls (after "MUTE OFF"); a call
# that rang before that list came back would be taken for one already in progress.
await "^-> CALLS" 2
echo "the panel started the bridge, which found the handset and attached to the client:"
received
echo "the panel linked to the bridge:"
tray 1
echo "the panel switched the client's output, input and ringing devices to the handset:"
device_step AUDIO_OUT
device_step AUDIO_IN
device_step RINGER
volume_press 38 "VOLUME UP"
in_call=1
incoming_call
press 27 "YES (answer)"
press 34 "5 (a DTMF digit)"
mute_press "MUTE"
mute_press "MUTE again"
press 22 "NO (hang up)"
in_call=0
echo "  (while the call was on, the bridge also asked for the calls once a second:"
echo "   SEARCH ACTIVECALLS, answered CALLS 1218; those polls are left out above)"
press 26 "RING TONE (in standby)"
far_end_saw
if [ "$display" = 1 ]; then
  echo "the panel's window is shown (a second start of the panel), on the display"
  "$bin/dialbridge_ui.exe" >/dev/null 2>&1 || true
  for _ in $(seq 200); do grep -q "^screenshot " "$dir/display.out" && break; sleep 0.05; done
  if grep -q "^screenshot " "$dir/display.out"; then
    echo "  screenshot:       $screenshot"
  else
    echo "  (no screenshot came: $(tail -n 1 "$dir/display.out"))"
  fi
  # Showing the window asks the client for its devices again: not part of the call.
  seen=$(wc -l <"$dir/client.out")
fi
echo "the panel is asked to end (dialbridge_ui.exe RudDestroyMode)"
"$bin/dialbridge_ui.exe" RudDestroyMode
for _ in $(seq 100); do kill -0 "$panel" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$panel" 2>/dev/null; then
  echo "  the panel still runs"
else
  code=0
  wait "$panel" || code=$?
  echo "  the panel ended (exit code $code)"
fi
echo ".quit" >&3
if [ "$monitor" = 1 ]; then
  sleep 0.3
  echo
  echo "what crossed the station (vzctl monitor):"
  cat "$dir/monitor.out"
fi
