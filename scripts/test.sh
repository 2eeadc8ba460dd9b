#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs every test: the plain build, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, and bounded fuzzing runs
# of the archive reader, the scene loader, the image readers, the effect parser and the .X
# reader.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

if [ -f tests/fuzz/CMakeLists.txt ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON -DVX_SANITIZE=ON -DVX_TESTS=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build build/fuzz -j "$jobs" --target fuzz_archive fuzz_scene fuzz_resources d3dx9_fuzz_image d3dx9_fuzz_effect_format d3dx9_fuzz_xfile
  rm -rf build/fuzz/corpus && mkdir -p build/fuzz/corpus
  # Seeds: one per filed class. Bounded run: a crash, leak, hang (10 s) or an allocation
  # over 256 MB fails the script.
  VX_FUZZ_SEEDS=build/fuzz/corpus build/fuzz/tests/fuzz/fuzz_archive -runs=0 >/dev/null 2>&1
  ASAN_OPTIONS=detect_leaks=1 build/fuzz/tests/fuzz/fuzz_archive -max_total_time="${VX_FUZZ_SECONDS:-60}" \
    -max_len=65536 -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=10 -print_final_stats=1 build/fuzz/corpus
  # The image readers, the effect parser and the .X reader, which read the same outside data.
  for target in d3dx9_fuzz_image d3dx9_fuzz_effect_format d3dx9_fuzz_xfile; do
    rm -rf "build/fuzz/$target" && mkdir -p "build/fuzz/$target"
    # Targets that have seeds write them here (the .X reader: one scene per form).
    VX_FUZZ_SEEDS="build/fuzz/$target" "build/fuzz/tests/platform/d3dx9/$target" -runs=0 >/dev/null 2>&1
    ASAN_OPTIONS=detect_leaks=1 "build/fuzz/tests/platform/d3dx9/$target" -max_total_time="${VX_FUZZ_SECONDS_OTHER:-20}" \
      -max_len=65536 -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 "build/fuzz/$target"
  done
  # The scene loader as a whole (slides, layers, playlist, manager) and the sound objects' WAV
  # reader; seeds: a scene of each slide version and a WAV file.
  rm -rf build/fuzz/fuzz_scene && mkdir -p build/fuzz/fuzz_scene
  VX_FUZZ_SEEDS=build/fuzz/fuzz_scene build/fuzz/tests/fuzz/fuzz_scene -runs=0 >/dev/null 2>&1
  ASAN_OPTIONS=detect_leaks=1 VX_HEADLESS=1 SDL_AUDIODRIVER=dummy build/fuzz/tests/fuzz/fuzz_scene \
    -max_total_time="${VX_FUZZ_SECONDS_OTHER:-20}" -max_len=65536 -rss_limit_mb=2048 \
    -malloc_limit_mb=256 -timeout=10 build/fuzz/fuzz_scene
  # The document resources' own readers: the manager's tables, image lists, module image
  # sequences and texture sources; seeds: tables of each version, one of each other form.
  rm -rf build/fuzz/fuzz_resources && mkdir -p build/fuzz/fuzz_resources
  VX_FUZZ_SEEDS=build/fuzz/fuzz_resources build/fuzz/tests/fuzz/fuzz_resources -runs=0 >/dev/null 2>&1
  ASAN_OPTIONS=detect_leaks=1 VX_HEADLESS=1 build/fuzz/tests/fuzz/fuzz_resources \
    -max_total_time="${VX_FUZZ_SECONDS_OTHER:-20}" -max_len=65536 -rss_limit_mb=2048 \
    -malloc_limit_mb=256 -timeout=10 build/fuzz/fuzz_resources
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"
