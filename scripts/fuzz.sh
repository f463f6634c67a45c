#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# a fixed time on a copy of its seed corpus (default 20 s each). Fails when a
# target finds a crash, a leak or a time-out; the input is left in
# build-fuzz/fuzz/findings/. A longer run: bash scripts/fuzz.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
only=${2:-}
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_FUZZ=ON ${QV_CMAKE_ARGS:-} >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzzers

findings=build-fuzz/fuzz/findings
mkdir -p "$findings"
failed=0
for target in build-fuzz/fuzz/*_fuzzer; do
  name=$(basename "$target")
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  corpus=$(mktemp -d)
  cp -r "fuzz/corpus/${name%_fuzzer}/." "$corpus/" 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
       "$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=65536 -artifact_prefix="$findings/$name-" -print_final_stats=1 \
       >"$findings/$name.log" 2>&1; then
    echo "fuzz: $name FAILED (see $findings/$name.log)"
    tail -n 40 "$findings/$name.log"
    failed=$((failed + 1))
  else
    grep -E '^stat::number_of_executed_units' "$findings/$name.log" | sed "s/^/fuzz: $name /" || true
  fi
  rm -rf "$corpus"
done
if [ "$failed" -gt 0 ]; then
  echo "fuzz: $failed target(s) failed"
  exit 1
fi
echo "fuzz: every target ran clean"
