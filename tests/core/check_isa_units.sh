#!/usr/bin/env bash
# Every symbol an instruction set's unit of the core library defines for the linker must lie in that
# unit's own namespace: an inline function it emitted in another namespace could be the copy the
# linker keeps for every caller, and hand AVX2 code to a processor without it.
#   tests/core/check_isa_units.sh LIBRARY (libtovrane_core.a)
set -euo pipefail
library=${1:?core library}
nm -C --defined-only "$library" | awk '
    /^blocks_[a-z0-9]+\.cpp\.o:$/ { unit = $0; sub(/^blocks_/, "", unit); sub(/\.cpp\.o:$/, "", unit); next }
    /^[^ ]+\.o:$/ { unit = ""; next }
    unit != "" && NF >= 3 && $2 ~ /^[A-Zuvw]$/ {
        name = $0; sub(/^[0-9a-f]* *[A-Za-z] /, "", name)
        if (index(name, "tovrane::blockwidths::" unit "blocks::") != 1) {
            print "blocks_" unit ".cpp defines " name " outside its namespace"; bad = 1
        }
        seen[unit] = 1
    }
    END {
        n = 0; for (u in seen) n++
        if (n == 0) { print "no instruction-set unit found"; exit 1 }
        exit bad
    }'
