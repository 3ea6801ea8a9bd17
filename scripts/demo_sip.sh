# Sourced by scripts/demo.sh --sip: the client is baresip-client with a baresip of its own,
# and the call comes from a second baresip, the far end, which the demo drives through its
# control socket. Both stay on 127.0.0.1, with no SIP server and no sound card: a sine
# plays the microphone, an audio bridge the speaker. Uses $bin, $dir and pids from demo.sh.

# A port of 127.0.0.1 that nothing listens on (TCP and UDP, and TCP on the next for SIP).
free_port() {
  local port hex next
  while :; do
    port=$((20000 + RANDOM % 40000))
    hex=$(printf ':%04X ' "$port")
    next=$(printf ':%04X ' "$((port + 1))")
    grep -qi -e "$hex" -e "$next" /proc/net/tcp /proc/net/tcp6 /proc/net/udp /proc/net/udp6 \
      2>/dev/null || break
  done
  echo "$port"
}

# What keeps a baresip on the loopback and off the sound card.
sip_loopback_config() {
  printf '%s\n' "sip_listen 127.0.0.1:$1" "net_interface 127.0.0.1" "dns_server 127.0.0.1:53" \
    "ausrc_srate 48000" "ausrc_channels 2"
}

# One command to the far end: a netstring of JSON on its control socket (fd 4).
far_command() {
  local json="{\"command\":\"$1\",\"params\":\"$2\",\"token\":\"demo\"}"
  printf '%d:%s,' "${#json}" "$json" >&4
}

start_client() {
  near_sip=$(free_port)
  near_control=$(free_port)
  far_sip=$(free_port)
  far_control=$(free_port)
  mkdir -m 700 "$dir/near" "$dir/far"
  {
    printf '%s\n' "poll_method epoll" "ctrl_tcp_listen 127.0.0.1:$far_control" \
      "audio_player aubridge,far" "audio_source ausine,440" "audio_alert aubridge,far" \
      "module_path /usr/lib/baresip/modules" "module g711.so" "module ausine.so" \
      "module aubridge.so" "module_tmp account.so" "module_app menu.so" "module_app ctrl_tcp.so"
    sip_loopback_config "$far_sip"
  } >"$dir/far/config"
  echo "<sip:2002@127.0.0.1:$far_sip>;regint=0" >"$dir/far/accounts"
  baresip -f "$dir/far" </dev/null >"$dir/far.log" 2>&1 &
  pids+=($!)

  echo "<sip:1001@127.0.0.1:$near_sip>;regint=0" >"$dir/near/accounts"
  local extra=()
  while read -r line; do extra+=(--baresip-config "$line"); done < <(sip_loopback_config "$near_sip")
  "$bin/baresip-client" --start-baresip --baresip-home "$dir/near" \
    --connect "127.0.0.1:$near_control" "${extra[@]}" \
    --player "=aubridge,default" --source "=ausine,440" \
    --player "USB Audio Device=aubridge,handset" --source "USB Audio Device=ausine,880" \
    --dial-plan "sip:{number}@127.0.0.1:$far_sip" <"$dir/client.in" >"$dir/client.out" 2>&1 &
  pids+=($!)

  for _ in $(seq 250); do
    exec 4<>"/dev/tcp/127.0.0.1/$far_control" 2>/dev/null && break
    sleep 0.02
  done
  cat <&4 >"$dir/far.out" &
  pids+=($!)
}

incoming_call() {
  echo "a call comes in (the far end, sip:2002@127.0.0.1:$far_sip, dials the handset's line)"
  far_command dial "sip:1001@127.0.0.1:$near_sip"
  await "^-> CALL 1 TYPE"
  received
  told
}

# What the far end's baresip saw of the call.
far_end_saw() {
  echo "the far end saw (its baresip's events):"
  grep -o '"type":"CALL_[A-Z_]*"[^}]*' "$dir/far.out" |
    grep -v -e CALL_RTCP -e _SDP -e RTPESTAB -e DTMF_END |
    sed -e 's/"type":"\([A-Z_]*\)".*"param":"\([^"]*\)".*/  \1 \2/' -e 's/"type":"\([A-Z_]*\)".*/  \1/'
}
