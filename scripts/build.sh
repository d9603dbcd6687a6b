#!/bin/sh
# Installs what the build needs, then configures and builds Trellin into build/.
# Usage: scripts/build.sh [extra cmake arguments]
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"
