#!/usr/bin/env bash
# Checks that a built x86-64 Windows binary has 256-bit vector code and no move of a 32- or
# 64-byte value that needs an aligned address (vmovaps, vmovapd, vmovdqa*, the non-temporal
# moves) with a memory operand: 64-bit Windows aligns the stack to 16 bytes only, so such a move
# of a spilled value faults on some calls.
#   check_wide_moves.sh Tovrane64.dll
set -euo pipefail
binary=$1
fail() { echo "check_wide_moves: $binary: $*" >&2; exit 1; }

code=$(x86_64-w64-mingw32-objdump -d --no-show-raw-insn "$binary") || fail "cannot disassemble"
wide=$(grep -cE '%[yz]mm' <<<"$code" || true)
[ "$wide" -gt 0 ] || fail "no 256-bit vector code"
aligned=$(grep -E '\s(vmovap[sd]|vmovdqa(32|64)?|vmovnt(ps|pd|dq|dqa))\s' <<<"$code" |
    grep -E '%[yz]mm' | grep -F '(' || true)
[ -z "$aligned" ] || fail "aligned wide moves with a memory operand:"$'\n'"$aligned"
echo "check_wide_moves: $binary: $wide instructions on 256- and 512-bit registers, no aligned wide move to or from memory"
