#!/usr/bin/env bash
# Sets up, builds and starts the player. The player starts in the caller's
# folder, so relative paths given to -play and -add name the caller's files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
exec "$root/build/dist/QvTunaro" "$@"
