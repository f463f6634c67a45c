#!/bin/sh
# Renders every window layout of every skin offscreen into PNG files:
#   build/skin-renders/<skin>/<layout id>.png and <skin>/scene.png
# Usage: scripts/render_skins.sh [output folder] [hue angle]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=${1:-$build/skin-renders}
cmake --build "$build" --target skinrender
QT_QPA_PLATFORM=offscreen "$build/devtools/skinrender" "$here/skins" "$out" ${2:-0}
