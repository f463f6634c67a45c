#!/usr/bin/env bash
# Sets up, builds and starts the player. The player starts in the caller's
# folder, so relative paths given to -play and -add name the caller's files.
# The player's menu entries and icon are installed for the user on the way
# (only files that changed are written).
#
# Unless another server is configured, the local stand-in of the online
# service (tools/service) is started on a free port first, the player is
# pointed at it through a global.ini of this run (QVTUNARO_GLOBAL_INI), and
# the stand-in is stopped when the player ends. Another server is configured
# when QVTUNARO_GLOBAL_INI is already set, or when the install folder's
# global.ini names a server other than the shipped 127.0.0.1:18080.
# QV_SERVICE=off never starts the stand-in; QV_SERVICE_PORT picks its port.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
dist="$root/build/dist"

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
  local data="${XDG_DATA_HOME:-$HOME/.local/share}"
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


# Prints KEY's value in SECTION of an ini file (sections and keys compared
# without letter case, as the player reads them).
ini_value() {
  awk -v section="$2" -v key="$3" -F= '
    /^[[:space:]]*\[/ { gsub(/[][[:space:]]/, ""); current = tolower($0); next }
    current == section && tolower($1) ~ "^[[:space:]]*" key "[[:space:]]*$" {
      sub(/^[^=]*=[[:space:]]*/, ""); sub(/[[:space:]]*$/, ""); print; exit }' "$1"
}

wants_stand_in() {
  [ "${QV_SERVICE:-on}" != "off" ] || return 1
  [ -z "${QVTUNARO_GLOBAL_INI:-}" ] || return 1
  [ -f "$dist/global.ini" ] || return 0
  local host port
  host=$(ini_value "$dist/global.ini" server serverhost)
  port=$(ini_value "$dist/global.ini" server serverport)
  [[ "$host" == "127.0.0.1" || "$host" == "localhost" ]] && [ "$port" = "18080" ]
}

if ! wants_stand_in; then
  exec "$dist/QvTunaro" "$@"
fi

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/qvtunaro-run.XXXXXX")
service_pid=""
stop_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$run_dir"
}
trap stop_service EXIT
trap 'exit 130' INT TERM

# The stand-in prints "listening on http://127.0.0.1:PORT/" first; the first
# start also generates its catalogue, which takes a few seconds.
mkfifo "$run_dir/service.out"
python3 "$root/tools/service/qvservice.py" --port "${QV_SERVICE_PORT:-0}" \
  >"$run_dir/service.out" 2>"$run_dir/service.err" &
service_pid=$!
exec 3<"$run_dir/service.out"
line=""
read -r -t 180 -u 3 line || true
base=${line#listening on }
if [[ "$base" != http://127.0.0.1:*/ ]]; then
  echo "The stand-in service did not start:" >&2
  cat "$run_dir/service.err" >&2
  exit 1
fi
echo "Online service stand-in at $base (accounts: see README)"
port=${base##*:}
port=${port%/}

cat >"$run_dir/global.ini" <<EOF
; Written by scripts/run.sh for this run: the local stand-in service.
[server]
musicHome=${base}music/
liveLink=${base}live/
serverHost=127.0.0.1
serverPort=$port

[update]
updateServerLink=${base}update/
EOF
export QVTUNARO_GLOBAL_INI="$run_dir/global.ini"
"$dist/QvTunaro" "$@" 3<&-
