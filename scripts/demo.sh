#!/usr/bin/env bash
# Shows what Tovrane does: installs what is missing, builds the release tree if needed, renders
# the built-in drum loop through the VST plug-in at a few settings and says where the files are.
#   scripts/demo.sh [DIR]    input, outputs and plots go to DIR (default demo-out/)
set -euo pipefail
out=${1:-demo-out}
case $out in
/*) ;;
*) out="$PWD/$out" ;;
esac
cd "$(dirname "$0")/.."

scripts/install-deps.sh
if [ ! -f build/release/build.ninja ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build/release --target tovrane
build/release/tools/tovrane demo "$out"
