#!/usr/bin/env bash
# Sets up, builds and runs every test. Starts a private PulseAudio server with
# a null sink for the audio tests and stops it afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
QV_CMAKE_ARGS="-DQV_WERROR=ON ${QV_CMAKE_ARGS:-}" bash scripts/setup.sh

runtime=$(mktemp -d /tmp/qvtest-runtime.XXXXXX)
export XDG_RUNTIME_DIR="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse"
export QT_QPA_PLATFORM=offscreen
cleanup() {
  pulseaudio --kill >/dev/null 2>&1 || true
  rm -rf "$runtime"
}
trap cleanup EXIT
if command -v pulseaudio >/dev/null; then
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --system=false \
    --load=module-null-sink --load=module-native-protocol-unix >/dev/null 2>&1 \
    || echo "note: PulseAudio did not start; audio tests use the null renderer"
fi

jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
