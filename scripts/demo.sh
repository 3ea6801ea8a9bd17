#!/usr/bin/env bash
# The main job: one whole call on the built-in machine profile. A private station, a
# simulated handset, the scriptable client and the panel, which starts the bridge; the
# transcript shows what the user pressed, what the client received, what the handset was
# told and what the panel showed, and ends with the panel asked to end.
# With --monitor, what crossed the station meanwhile (vzctl monitor) follows it. With --sip
# the client is baresip-client with a real baresip, and the call comes from a second
# baresip on 127.0.0.1 (scripts/demo_sip.sh).
set -euo pipefail
monitor=0
sip=0
for option in "$@"; do
  case $option in
    --monitor) monitor=1 ;;
    --sip) sip=1 ;;
  esac
done
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null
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
if [ "$monitor" = 1 ]; then
  "$bin/vzctl" monitor >"$dir/monitor.out" &
  pids+=($!)
  for _ in $(seq 250); do  # the station's log tells when it watches
    "$bin/vzctl" log | grep -q "monitor attached" && break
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
# Shows what the client received since the last step (its sound devices have a step of
# their own).
received() {
  sleep 0.3
  local total
  total=$(wc -l <"$dir/client.out")
  tail -n +"$((seen + 1))" "$dir/client.out" | head -n "$((total - seen))" |
    grep -v -E ' DURATION |^(<- (GET|SET) |-> )(AUDIO_OUT|AUDIO_IN|RINGER)' |
    sed -n -e 's/^<- /  client received: /p' -e 's/^-> /  client reported: /p'
  seen=$total
}
told() {
  local last hex
  # "NUMBER HEX WORDS": the report's number, its bytes, and what they mean.
  last=$("$bin/vzctl" hid reports "$handset" --decode | tail -n 1)
  if [ -z "$last" ]; then
    echo "  handset told:     nothing yet"
    return
  fi
  hex=${last#* }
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
incoming_call
press 27 "YES (answer)"
press 34 "5 (a DTMF digit)"
mute_press "MUTE"
mute_press "MUTE again"
press 22 "NO (hang up)"
press 26 "RING TONE (in standby)"
far_end_saw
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
