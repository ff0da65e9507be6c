#!/usr/bin/env bash
# Instructions per process call through the VST entry under callgrind (repeatable, unlike times),
# both sample types: the whole call, and the part outside the core's block entry.
#   bench/callgrind_vst_entry.sh BUILD_DIR [FRAMES] [BLOCKS] [PLUGIN]
# PLUGIN: another build's Tovrane32.so, measured by this build's driver.
set -euo pipefail
build=${1:?build directory}
frames=${2:-32}
blocks=${3:-200}
plugin=${4:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for bits in 32 64; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.$bits" --toggle-collect='*measured*' \
        "$build/bench/tovrane_vst_entry_instructions" "$bits" "$frames" "$blocks" $plugin \
        >/dev/null 2>"$out/log.$bits"
    ir=$(grep -E '^summary:' "$out/cg.$bits" | awk '{print $2}')
    kernel=$(callgrind_annotate --inclusive=yes --threshold=100 "$out/cg.$bits" |
        awk -v f="processLinkedBlock$bits" '$0 ~ f "\\(" { c = $1; gsub(",", "", c); print c; exit }')
    awk -v ir="$ir" -v k="${kernel:-0}" -v n="$blocks" -v b="$bits" -v fr="$frames" \
        'BEGIN { printf "%s-bit %5d-frame calls: %9.1f instructions per call, %6.1f outside the block entry\n", b, fr, ir / n, (ir - k) / n }'
done
