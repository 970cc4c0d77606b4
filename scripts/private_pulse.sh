# A PulseAudio server of our own with a null sink, for scripts that capture
# through a real sound server. Sourced; the caller sets work (a scratch folder)
# and fail (how to give up). At exit the server and the player ($player_pid, if
# the caller starts one) are killed and the folder removed.
#
# The server is reached only through our own socket; nothing in the user's
# runtime directory or home is touched, and no client may spawn another.
mkdir -p "$work/run/pulse" "$work/home" "$work/state"
export XDG_RUNTIME_DIR="$work/run" PULSE_RUNTIME_PATH="$work/run/pulse"
export PULSE_STATE_PATH="$work/state" HOME="$work/home"
export PULSE_SERVER="unix:$work/run/pulse/native"
echo "autospawn = no" > "$work/client.conf"
export PULSE_CLIENTCONFIG="$work/client.conf"
export SDL_AUDIODRIVER=pulseaudio
cat > "$work/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/run/pulse/native
load-module module-null-sink sink_name=vuly_null
set-default-sink vuly_null
set-default-source vuly_null.monitor
PA

server_pid=
player_pid=
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {
  pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=file:"$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "pulseaudio is installed but did not start"
}

# SECONDS of a HZ tone at half scale, 16-bit mono at 44100 Hz, into FILE.
make_tone() {
  local hz=$1 seconds=$2 file=$3
  LC_ALL=C awk -v hz="$hz" -v n=$((seconds * 44100)) 'BEGIN {
    for (i = 0; i < n; i++) {
      v = int(16384 * sin(2 * 3.141592653589793 * hz * i / 44100))
      if (v < 0) v += 65536
      printf "%c%c", v % 256, int(v / 256)
    }
  }' > "$file"
}
