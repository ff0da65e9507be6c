#!/usr/bin/env bash
# Instructions per render call of the Audio Unit through its entry, per function (self counts),
# under callgrind: BM_AuRenderCall/FRAMES, counted inside AuPlugin::render only. Functions of the
# core (tovrane::, not tovrane::hosting::) are the kernel work; everything else is the render path.
#   bench/callgrind_au_render.sh BUILD_DIR [FRAMES]
set -euo pipefail
build=${1:?build directory}
frames=${2:-32}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
    --toggle-collect='tovrane::hosting::AuPlugin::render(*' \
    "$build/bench/tovrane_au_bench" --benchmark_filter="BM_AuRenderCall/$frames\$" \
    --benchmark_min_time=0.5 >/dev/null 2>"$out/log"

# The host's input callback runs once per render, so its calls count the renders.
renders=$(callgrind_annotate --tree=caller --threshold=100 "$out/cg" | awk '
    / < / && match($0, /\([0-9,]+x\)/) {
        n = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", n); pending += n; next
    }
    / \* / { if ($0 ~ /AuPlugin::inputCallback/) total += pending; pending = 0; next }
    { pending = 0 }
    END { print total }')

callgrind_annotate --threshold=100 "$out/cg" | awk -v renders="$renders" '
    /^ *[0-9,]+ \( *[0-9.]+%\) / && !/PROGRAM TOTALS/ {
        count = $1; gsub(",", "", count)
        name = $0
        sub(/^ *[0-9,]+ \( *[0-9.]+%\) +/, "", name)
        sub(/ \[[^]]*\]$/, "", name)
        gsub(/\(anonymous namespace\)/, "{anon}", name)
        sub(/^[^:]*:/, "", name)
        sub(/^void /, "", name) # a function template name starts with its return type
        if (index(name, "(") > 0) name = substr(name, 1, index(name, "(") - 1)
        kernel = name ~ /^tovrane::/ && name !~ /^tovrane::hosting::/
        if (kernel) inside += count; else outside += count
        if (count / renders >= 0.5)
            printf "%9.1f  %s%s\n", count / renders, kernel ? "[kernel] " : "", name
    }
    END {
        printf "%d renders of %s frames; per render: %.1f outside the kernel, %.1f in it\n",
               renders, '"$frames"', outside / renders, inside / renders
    }'
