#!/usr/bin/env bash
# Runs clang-tidy with the committed .clang-tidy over the program's own
# sources (not the tests, benchmarks or generated files) and fails when it
# reports anything: a finding in a source file or in one of the program's
# headers that it includes.
#
#   bash scripts/tidy.sh             every source file of the program
#   bash scripts/tidy.sh --changed   only the files changed since the
#                                    merge-base with main (a changed header
#                                    is checked through the .cpp of its name)
#
# Needs a built tree in build/ (compile_commands.json, and the generated moc
# files some sources include): run scripts/setup.sh first. QV_TIDY_JOBS sets
# how many files are checked at once (2 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

dirs='app|library|lyrics|net|playback|platform|skin|ui|updater|tools|xml'
db=build/compile_commands.json
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "tidy: clang-tidy is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
if [ ! -f "$db" ]; then
  echo "tidy: $db is missing: configure and build first (scripts/setup.sh)" >&2
  exit 2
fi

# The program's translation units, as paths relative to the root.
mapfile -t all < <(python3 - "$db" "$root" "$dirs" <<'EOF'
import json, re, sys
db, root, dirs = sys.argv[1:4]
mine = re.compile(r'^(%s)/.*\.cpp$' % dirs)
seen = set()
for entry in json.load(open(db)):
    path = entry['file']
    if path.startswith(root + '/'):
        path = path[len(root) + 1:]
    if mine.match(path) and path not in seen:
        seen.add(path)
        print(path)
EOF
)

files=("${all[@]}")
if [ "${1:-}" = "--changed" ]; then
  base=$(git merge-base HEAD main)
  mapfile -t changed < <(git diff --name-only "$base" -- '*.cpp' '*.h'; git ls-files --others --exclude-standard -- '*.cpp' '*.h')
  files=()
  for file in "${all[@]}"; do
    for c in "${changed[@]}"; do
      if [ "$c" = "$file" ] || [ "${c%.h}.cpp" = "$file" ]; then
        files+=("$file")
        break
      fi
    done
  done
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no files to check"
  exit 0
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "tidy: checking ${#files[@]} files with ${QV_TIDY_JOBS:-2} jobs"
start=$SECONDS
# The header filter is anchored at this checkout, so a header of the program
# is checked wherever the build found it and system headers never are.
status=0
printf '%s\n' "${files[@]}" |
  xargs -P "${QV_TIDY_JOBS:-2}" -I{} "$tidy" -p build --quiet --header-filter="^$root/($dirs)/" {} \
    >"$out" 2>&1 || status=$?

# A header's findings come once per file that includes it: show each once.
findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$out" | sort -u || true)
echo "tidy: done in $((SECONDS - start)) s"
if [ -n "$findings" ]; then
  echo "$findings"
  echo "tidy: $(echo "$findings" | wc -l) findings"
  exit 1
fi
if [ $status -ne 0 ]; then
  # clang-tidy failed without a finding: a file did not compile.
  cat "$out"
  exit 1
fi
echo "tidy: no findings"
