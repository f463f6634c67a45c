#!/usr/bin/env bash
# Measures the running player's CPU use and memory while it plays an MP3 with
# the spectrum and the lyrics visible (a lyric with word times lies beside
# the track): the lyric window, or with "desk" the desktop lyrics in its
# place. A private install under a virtual display (Xvfb),
# audio through PulseAudio (a private server with a null sink is started
# when none is reachable). Prints the CPU share of one core over the
# measured seconds and the memory: resident (VmRSS, peak VmHWM), the
# proportional share of shared pages (Pss) and the pages of its own.
#
#   bash bench/player_usage.sh [build-dir] [seconds] [window|desk]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-30}
lyrics=${3:-window}
desk=0
[[ "$lyrics" == desk ]] && desk=1
work=$(mktemp -d /tmp/qv-usage.XXXXXX)
cleanup() {
  # The player saves its settings as it exits: wait before removing them.
  [[ -n "${player:-}" ]] && { kill "$player" 2>/dev/null; wait "$player" 2>/dev/null; } || true
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
  [[ -n "${ownpulse:-}" ]] && pulseaudio --kill 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! pactl info >/dev/null 2>&1; then
  export XDG_RUNTIME_DIR="$work/pulse-run" PULSE_RUNTIME_PATH="$work/pulse-run/pulse"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --system=false \
    --load=module-null-sink --load=module-native-protocol-unix >/dev/null 2>&1
  ownpulse=1
fi
server=$(pactl info | sed -n 's/^Server String: //p')
[[ "$server" == /* ]] && server="unix:$server"

# A four-minute MP3 with some movement across the spectrum.
ffmpeg -nostdin -loglevel error -f lavfi -t 240 -i \
  "aevalsrc=0.25*sin(2*PI*220*t)*(1+sin(2*PI*2*t))/2+0.2*sin(2*PI*440*t)+0.12*sin(2*PI*1320*t)*(1+sin(2*PI*3*t))/2+0.06*sin(2*PI*3520*t):s=44100:c=stereo" \
  -b:a 192k "$work/track.mp3"
# One line every four seconds, each sung word by word.
for ((i = 0; i < 60; i++)); do
  t=$((i * 4))
  printf '[%02d:%02d.00]<%02d:%02d.00>Line %d <%02d:%02d.50>of the <%02d:%02d.00>test song\n' \
    $((t / 60)) $((t % 60)) $((t / 60)) $((t % 60)) "$i" $((t / 60)) $((t % 60)) \
    $(((t + 2) / 60)) $(((t + 2) % 60))
done >"$work/track.lrc"

mkdir -p "$work/install" "$work/run" "$work/home" "$work/cfg"
chmod 700 "$work/run"
cp -r "$build/dist/." "$work/install/"
rm -rf "$work/install/config" "$work/install/cache" "$work/install/download" "$work/install/lyrics"
mkdir -p "$work/install/config"
echo "<?xml version='1.0'?><config><main><showLive>0</showLive><showLrc>1</showLrc><deskLrcMode>$desk</deskLrcMode></main></config>" \
  > "$work/install/config/config.xml"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" &
xvfb=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" HOME="$work/home" XDG_CONFIG_HOME="$work/cfg"
export QT_QPA_PLATFORM=xcb PULSE_SERVER="$server"
XDG_RUNTIME_DIR="$work/run" "$work/install/QvTunaro" -local "" 2>/dev/null &
player=$!
sleep 4
XDG_RUNTIME_DIR="$work/run" "$work/install/QvTunaro" -play "$work/track.mp3" 2>/dev/null
sleep 5  # settle: the track plays, the spectrum runs

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$player/stat"; }
start=$(cpu)
sleep "$seconds"
end=$(cpu)
share=$(awk -v a="$start" -v b="$end" -v t="$ticks" -v s="$seconds" 'BEGIN{printf "%.2f", (b-a)/t/s*100}')
rss=$(awk '/VmRSS/{print $2}' "/proc/$player/status")
hwm=$(awk '/VmHWM/{print $2}' "/proc/$player/status")
echo "cpu: ${share}% of one core over ${seconds} s (lyrics: $lyrics)"
pss=$(awk '/^Pss:/{print $2}' "/proc/$player/smaps_rollup")
private=$(awk '/^Private_(Clean|Dirty):/{s+=$2} END{print s}' "/proc/$player/smaps_rollup")
echo "memory: VmRSS $((rss / 1024)) MB, peak VmHWM $((hwm / 1024)) MB," \
  "Pss $((pss / 1024)) MB, private $((private / 1024)) MB"
