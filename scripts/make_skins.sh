#!/bin/sh
# Re-renders the default skins (skins/dark, skins/light, skins/common) from
# the generator in tools/skingen: images drawn with QPainter, layout
# documents filled from tools/skingen/templates. Run after changing either.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
cmake --build "$build" --target skingen
"$build/devtools/skingen" "$here/tools/skingen/templates" "$here/skins"
echo "skins rendered into $here/skins"
