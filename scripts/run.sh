#!/usr/bin/env bash
# Installs what the build needs, builds the program (release, without the tests, in a build
# folder of its own, so that scripts/test.sh never finds it) and runs it in its test window on
# the built-in scene. Arguments replace "/t" (for example /s or /c).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_TESTS=OFF >/dev/null
ninja -C build/run lumen-reel vxpack
exec build/run/lumen-reel "${@:-/t}"
