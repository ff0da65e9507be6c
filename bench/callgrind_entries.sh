#!/usr/bin/env bash
# Instructions per frame of the VST 2.4 process entry and of the VST3 process call, without and
# with an output parameter-change list for the meter, over the same signal, under callgrind
# (repeatable, unlike times), and the VST3 call's difference.
#   bench/callgrind_entries.sh BUILD_DIR [BLOCKS]
set -euo pipefail
build=${1:?build directory}
blocks=${2:-400}
driver="$build/bench/tovrane_entry_instructions"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*measured*' \
        "$driver" "$@" >/dev/null 2>"$out/log"
    grep -E '^summary:' "$out/cg" | awk '{print $2}'
}
for precision in 32 64; do
    for frames in 512 32; do
        vst2=$(count vst2 "$precision" "$frames" "$blocks")
        vst3=$(count vst3 "$precision" "$frames" "$blocks")
        meter=$(count vst3-meter "$precision" "$frames" "$blocks")
        awk -v a="$vst2" -v b="$vst3" -v m="$meter" -v n=$((frames * blocks)) -v p="$precision" \
            -v f="$frames" 'BEGIN { printf "%s-bit %3d-frame blocks: VST 2.4 %6.2f, VST3 %6.2f (%+.2f %%), with the meter %6.2f (%+.2f %%) instructions per frame\n", p, f, a / n, b / n, 100 * b / a - 100, m / n, 100 * m / a - 100 }'
    done
done
