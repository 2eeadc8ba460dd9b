#!/usr/bin/env bash
# Installs what the build needs, builds the program (release, without the tests) and runs it
# in its test window on the built-in scene. Arguments replace "/t" (for example /s or /c).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_TESTS=OFF >/dev/null
ninja -C build/release lumen-reel
exec build/release/lumen-reel "${@:-/t}"
