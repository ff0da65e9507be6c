#!/usr/bin/env bash
# Instructions per frame of each block form under callgrind (repeatable, unlike times).
#   bench/callgrind_blocks.sh BUILD_DIR [FRAMES] [BLOCKS]
set -euo pipefail
build=${1:?build directory}
frames=${2:-512}
blocks=${3:-200}
driver="$build/bench/tovrane_block_instructions"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for form in linked32 linked64 channel; do
    case $form in
    linked32) fn='tovrane::processLinkedBlock32*' ;;
    linked64) fn='tovrane::processLinkedBlock64*' ;;
    channel) fn='tovrane::processChannelBlock*' ;;
    esac
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.$form" --toggle-collect="$fn" \
        "$driver" "$form" "$frames" "$blocks" >/dev/null 2>"$out/log.$form"
    ir=$(grep -E '^summary:' "$out/cg.$form" | awk '{print $2}')
    awk -v ir="$ir" -v n=$((frames * blocks)) -v f="$form" -v b="$frames" \
        'BEGIN { printf "%-9s %5d-frame blocks: %8.2f instructions per frame\n", f, b, ir / n }'
done
