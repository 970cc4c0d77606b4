# SPDX-License-Identifier: MIT
# Shared by the sound tests: a private PulseAudio with a null sink, reached only
# through our own socket; nothing in the user's runtime directory or home is
# touched, and no client may spawn another server. Source it after setting
# `work` (a scratch folder); start_pulse_server sets server_pid, and returns 1
# when the server does not come up. fail prints its words and the logs in
# `work`, and ends the test.

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }
  done
  exit 1
}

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
# The server is a session of its own: a test may stop it (SIGSTOP), and a stopped
# process in a process group that loses its last tie to the session (a job whose
# shell went on without it) is sent SIGHUP and SIGCONT by the kernel, it and every
# other process of that group. (A background job of this shell leads no group,
# so setsid makes the session without a fork: $! stays the server's.)
start_pulse_server() {
  setsid pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=file:"$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && [ "$(cat "/proc/$server_pid/comm" 2>/dev/null)" = pulseaudio ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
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
