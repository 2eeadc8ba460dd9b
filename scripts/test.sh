#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs every test: the plain build, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, and bounded fuzzing runs of
# every reader of outside data (archives, images, effects, meshes, media, settings, resource
# packs, dialog templates, RIFF files).
#
# Each build folder is removed once its tests have passed, so the run needs the disk of its
# largest build only (see the README); a folder whose build or tests failed stays for a look.
# VX_KEEP_BUILDS=1 keeps every folder; VX_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${VX_JOBS:-$(nproc)}

done_with() {
  if [ "${VX_KEEP_BUILDS:-0}" != 1 ]; then rm -rf "$1"; fi
}

# Every option each build relies on is set here, so a folder configured otherwise before
# (by hand or by another script) is brought back to it; a run that finds no tests fails.
# Line tables (-g1) are all the sanitizers' reports need of the debug information.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DVX_SANITIZE=ON -DVX_TESTS=ON -DVX_FUZZ=OFF -DVX_BENCHMARKS=OFF -DVX_WERROR=ON
cmake --build build/asan -j "$jobs"
# The program's scenes under Xvfb (label x11_program) run in the release build below; their
# scenes play under the sanitizers headless, through the saver application's tests.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$jobs" -LE x11_program
done_with build/asan

if [ -f tests/fuzz/CMakeLists.txt ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON -DVX_SANITIZE=ON -DVX_TESTS=ON \
    -DVX_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  # Every target that reads outside data, below build/fuzz/tests, with the allocation (MB)
  # over which a run fails.
  targets=(
    fuzz/fuzz_archive:256                        # archives through every filed registry
    fuzz/fuzz_archive_reads:256                  # the archive's primitive and record reads
    fuzz/fuzz_scene:256                          # the scene loader, the sound objects' WAV reader
    fuzz/fuzz_resources:256                      # the document resources' readers
    fuzz/fuzz_mesh:512                           # .X meshes built and drawn on the device
    fuzz/fuzz_sound:256                          # WAV data made into playing sound buffers
    fuzz/fuzz_settings:256                       # the settings file through the saver's reads
    platform/d3dx9/d3dx9_fuzz_image:512          # image files
    platform/d3dx9/d3dx9_fuzz_texture:512        # pictures loaded onto the device, then copied
    platform/d3dx9/d3dx9_fuzz_effect_format:512  # effect files
    platform/d3dx9/d3dx9_fuzz_xfile:512          # .X meshes
    platform/dshow/dshow_fuzz_media:512          # WAV, MP3 and OGG through probing and decoding
    platform/win32/win32_fuzz_registry_file:512  # the settings file
    platform/win32/win32_fuzz_resource_pack:512  # resource packs and program images
    platform/win32/win32_fuzz_dialog_template:512
    platform/winmm/winmm_fuzz_riff:512           # RIFF files
  )
  quiet='^(#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)[[:space:]]|[[:space:]]+NEW_FUNC\[|".*" # Uses: [0-9]+$|'
  quiet+='Note: |Warning: (Xing stream size|Encountered more data|Big change|Real sample count)|\[src/libmpg123/|'
  quiet+='The scene cannot be read: |.*" at byte [0-9]+ \(the |resources: |\.X data: |registry: .* is corrupt \(|$)'
  names=()
  for entry in "${targets[@]}"; do names+=("$(basename "${entry%%:*}")"); done
  cmake --build build/fuzz -j "$jobs" --target "${names[@]}"
  for entry in "${targets[@]}"; do
    target="build/fuzz/tests/${entry%%:*}"
    corpus="build/fuzz/corpus/$(basename "$target")"
    rm -rf "$corpus" && mkdir -p "$corpus"
    # Seeds: written by the target (VX_FUZZ_SEEDS: the archive fuzzer one per filed class, the
    # scene loader a scene of each slide version, the .X reader one scene per form, the
    # texture loader pictures of each format for each of the player's loads ...) or made at
    # build time (fuzz-seeds/<target>: the media and image fuzzers').
    VX_FUZZ_SEEDS="$corpus" "$target" -runs=0 >/dev/null 2>&1
    seeds="$(dirname "$target")/fuzz-seeds/$(basename "$target")"
    if [ -d "$seeds" ]; then cp "$seeds"/* "$corpus"/; fi
    # Bounded run: a crash, leak, hang (10 s) or an allocation over the limit fails the script.
    # Out of the log: the fuzzer's progress lines (each new input, reduction, pulse and
    # newly covered function: thousands a run) and the entries of the dictionary it
    # recommends; the one-line reports of each broken input, made for users (a scene that
    # cannot be read, the rest of it when the class name it quotes holds a line break, a
    # resource module not found, a mesh that is no .X data, a settings file set aside as
    # corrupt: a hundred thousand lines a run); and the
    # MP3 decoder's reports of every broken frame it meets ("Note: ...", its "Warning: ...
    # Frankenstein" lines, its source-located errors, the blank lines between them). In it:
    # each target's start and end lines and final statistics, every finding and every report
    # of the sanitizers.
    ASAN_OPTIONS=detect_leaks=1 VX_HEADLESS=1 SDL_AUDIODRIVER=dummy "$target" -max_total_time="${VX_FUZZ_SECONDS:-20}" -max_len=65536 \
      -rss_limit_mb=2048 -malloc_limit_mb="${entry##*:}" -timeout=10 -print_final_stats=1 "$corpus" 2>&1 |
      { grep -v -E "$quiet" || true; }
  done
  done_with build/fuzz
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_TESTS=ON -DVX_FUZZ=OFF \
  -DVX_SANITIZE=OFF -DVX_BENCHMARKS=OFF -DVX_WERROR=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"
done_with build/release
