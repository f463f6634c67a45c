#!/usr/bin/env bash
# Sets up, builds and starts the player. The player starts in the caller's
# folder, so relative paths given to -play and -add name the caller's files.
# The player's menu entries and icon are installed for the user on the way
# (only files that changed are written).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

# Copies a file unless the target already holds the same bytes.
copy_if_changed() {
  cmp -s "$1" "$2" 2>/dev/null && return 0
  mkdir -p "$(dirname "$2")"
  install -m 644 "$1" "$2.tmp-$$" && mv -f "$2.tmp-$$" "$2"
}

# The desktop entries of build/dist/share (templates whose @EXEC@ becomes
# the program, quoted and escaped as the desktop entry format requires) and
# the icons, into $XDG_DATA_HOME.
install_desktop_entries() {
  local dist="$root/build/dist" data="${XDG_DATA_HOME:-$HOME/.local/share}"
  local exec template target tmp
  exec="\"$(printf '%s' "$dist/QvTunaro" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g')\""
  tmp="$(mktemp)"
  for template in "$dist"/share/applications/*.desktop.in; do
    target="$data/applications/$(basename "$template" .in)"
    while IFS= read -r line || [ -n "$line" ]; do
      printf '%s\n' "${line//@EXEC@/"$exec"}"
    done < "$template" > "$tmp"
    copy_if_changed "$tmp" "$target"
  done
  rm -f "$tmp"
  (cd "$dist/share/icons" && find hicolor -name 'qvtunaro.*') | while read -r icon; do
    copy_if_changed "$dist/share/icons/$icon" "$data/icons/$icon"
  done
}
install_desktop_entries || echo "The menu entries could not be installed; starting anyway." >&2

exec "$root/build/dist/QvTunaro" "$@"
