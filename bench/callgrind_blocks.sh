#!/usr/bin/env bash
# Instructions per frame of each block form under callgrind (repeatable, unlike times).
#   bench/callgrind_blocks.sh BUILD_DIR [FRAMES] [BLOCKS] [chains|narrow|wide|widest]
# (narrow: SSE2, wide: AVX2, widest: the widest this processor runs; valgrind emulates no AVX-512,
# so there widest is AVX2 too)
set -euo pipefail
build=${1:?build directory}
frames=${2:-512}
blocks=${3:-200}
variant=${4:-}
driver="$build/bench/tovrane_block_instructions"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for form in linked32 linked64 channel pair; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.$form" --toggle-collect='*measured*' \
        "$driver" "$form" "$frames" "$blocks" $variant >"$out/run.$form" 2>"$out/log.$form"
    ir=$(grep -E '^summary:' "$out/cg.$form" | awk '{print $2}')
    name=$(sed -E 's/^[a-z0-9]+ \(([a-z0-9]+)\).*/\1/' "$out/run.$form")
    awk -v ir="$ir" -v n=$((frames * blocks)) -v f="$form" -v b="$frames" -v v="$name" \
        'BEGIN { printf "%-9s %-7s %5d-frame blocks: %8.2f instructions per frame\n", f, v, b, ir / n }'
done
