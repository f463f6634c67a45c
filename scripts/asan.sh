#!/usr/bin/env bash
# Builds the player core's tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (apart from build/) and runs the
# test that quits the player core while each kind of file plays. Any report
# (a use after free, undefined behaviour, a leak) fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize="-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# The program's own warnings are checked by the normal build; optimisation
# and sanitizer instrumentation bring compiler warnings of their own.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  ${QV_CMAKE_ARGS:-} -DQV_WERROR=OFF

# The test program and what the engine and the bridge load at run time: the
# demultiplexer library, the codec stand-ins and the downloader.
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build build-asan -j "$jobs" --target app_tests wmfdemux bass bass_ape bass_flac \
  bass_tta bass_wv Kettrel

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen QVTUNARO_AUDIO=null
build-asan/tests/app_tests --gtest_filter='CorePlaybackTest.QuittingWhileEachKindOfFilePlays'
