#!/usr/bin/env bash
# The block room's figures for one checkout, so that two trees (an old commit in a worktree of its
# own, and now) can be put side by side: its size, how deep and how wide a block call goes, its
# instructions and its times.
#   bench/block_room_figures.sh SOURCE_DIR BUILD_DIR [PARTS]
# PARTS, comma-separated, default all: room,files,levels,instructions,times. The script builds what
# it needs in BUILD_DIR/release (the project's Release flags) and BUILD_DIR/o0 (-O0 -g, only for
# the files crossed and the call levels). Times run pinned to core TOVRANE_BENCH_CORE (default: the
# last). Figures print first, one "figure<TAB>value" line each; the stacks and lists behind them
# follow under "details". Needs cmake, ninja, universal-ctags, gdb (with Python), valgrind.
set -euo pipefail
src=$(cd "${1:?source directory}" && pwd)
mkdir -p "${2:?build directory}"
build=$(cd "$2" && pwd)
parts=",${3:-room,files,levels,instructions,times},"
cpu=${TOVRANE_BENCH_CORE:-$(($(nproc) - 1))}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
details=$tmp/details

want() { [[ $parts == *",$1,"* ]]; }
figure() { printf '%s\t%s\n' "$1" "$2"; }

# build_targets DIR TYPE TARGET...: configures once, builds only the targets asked for.
build_targets() {
    local dir=$1 type=$2
    shift 2
    [[ -f $dir/build.ninja ]] ||
        cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_FLAGS_DEBUG='-O0 -g' \
            -DTOVRANE_BUILD_TESTS=OFF >"$dir.log" 2>&1 || { tail -n 20 "$dir.log" >&2; exit 1; }
    cmake --build "$dir" -j6 --target "$@" >>"$dir.log" 2>&1 || { tail -n 40 "$dir.log" >&2; exit 1; }
}

if want room; then
    cd "$src"
    mapfile -t room < <(find core -path 'core/block*' -type f | sort)
    figure "lines of core/block* and core/blocks*" "$(cat "${room[@]}" | wc -l) in ${#room[@]} files"
    # Named definitions, as universal-ctags tags them (.inc read as C++): functions (not lambdas),
    # classes, structs, unions, enums and their values, type aliases, variables and macros, and the
    # members declared constexpr. Plain data members and namespaces are not counted.
    ctags --langmap=C++:+.inc -x -f - --_xformat='%K|%N|%C' "${room[@]}" 2>/dev/null |
        awk -F'|' '$1 ~ /^(function|class|struct|union|enum|enumerator|typedef|variable|macro)$/ &&
                   $2 !~ /^__anon/ || $1 == "member" && $3 ~ /constexpr/ { n[$1]++; total++ }
                   END { for (k in n) printf "%s %d\n", k, n[k] > "/dev/stderr"; print total }' \
            2>"$tmp/kinds" >"$tmp/names"
    figure "named definitions (ctags rule)" "$(cat "$tmp/names")"
    { echo "## named definitions by ctags kind"; sort "$tmp/kinds"; } >>"$details"
    cd - >/dev/null
fi

if want files; then
    build_targets "$build/o0" Debug tovrane_bench Tovrane32
    # One 32-frame processReplacing call in the steady state (the sixth call through the
    # benchmark's entry pointer: the first fills the coefficient cache), stepped line by line
    # under gdb until it returns; at -O0 nothing is inlined, so the files of the lines it runs are
    # the files on its call stacks.
    cat >"$tmp/step.py" <<'PYTHON'
import gdb
gdb.execute("break processThroughEntry<float>")
gdb.execute("run")
for _ in range(5):
    gdb.execute("continue")
caller = gdb.selected_frame().older()
while gdb.selected_frame() != caller:
    gdb.execute("step", to_string=True)
    symtab = gdb.selected_frame().find_sal().symtab
    if symtab:
        print("crossed", symtab.fullname())
gdb.execute("kill")
PYTHON
    gdb -batch -x "$tmp/step.py" --args "$build/o0/bench/tovrane_bench" \
        --benchmark_filter='BM_VstProcess32/32$' --benchmark_min_time=0.05 2>/dev/null |
        sed -n "s|^crossed $src/||p" | grep -E '^(core|vst)/' | sort -u >"$tmp/crossed"
    figure "files a 32-frame processReplacing call crosses (core + vst)" \
        "$(wc -l <"$tmp/crossed") ($(grep -c '^core/' "$tmp/crossed") + $(grep -c '^vst/' "$tmp/crossed"))"
    { echo "## files crossed"; cat "$tmp/crossed"; } >>"$details"
fi

if want levels; then
    build_targets "$build/o0" Debug tovrane_block_instructions
    # A breakpoint on the envelope loop, and a stack at every hit (one block, every run of it).
    # The driver's measured* function calls the table entry, so the entry is the frame below it
    # and the levels are the frames from the entry down to envelopeRunOf, both counted.
    printf '%s\n' 'set print frame-arguments presence' 'set pagination off' 'break envelopeRunOf' \
        'commands' 'bt' 'continue' 'end' 'run' >"$tmp/gdb"
    for variant in narrow wide widest; do
        for form in linked32 linked64 channel pair; do
            for frames in 32 512; do
                gdb -batch -x "$tmp/gdb" --args "$build/o0/bench/tovrane_block_instructions" \
                    "$form" "$frames" 1 "$variant" 2>&1 | grep '^#' |
                    sed -E 's/^(#[0-9]+ +)0x[0-9a-f]+ in /\1/; s/\(anonymous namespace\)/{anon}/g' |
                    sed "s| at $src/| at |" >"$tmp/bt"
                # Every hit's depth, and the first stack of each distinct depth.
                awk '/measured/ { sub("#", "", $1); print $1 }' "$tmp/bt" | sort -un >"$tmp/depths"
                figure "levels, table entry to envelope loop, $form $frames frames $variant" \
                    "$(paste -sd/ "$tmp/depths")"
                [[ $variant == widest ]] || continue
                awk -v head="## stack, $form, $frames frames, $variant" '
                    /^#0 / { hit = ""; } { hit = hit $0 "\n" }
                    /measured/ { split($1, f, "#"); if (!(f[2] in shown)) { shown[f[2]] = 1
                                 printf "%s (%d levels)\n%s", head, f[2], hit } }' "$tmp/bt" >>"$details"
            done
        done
    done
fi

if want instructions; then
    build_targets "$build/release" Release tovrane_block_instructions tovrane_au_bench
    for variant in narrow wide; do
        for frames in 32 512; do
            bash "$src/bench/callgrind_blocks.sh" "$build/release" "$frames" 200 "$variant" |
                awk -v v="$variant" -v n="$frames" \
                    '{ printf "instructions per frame, %s %s %s frames\t%s\n", $1, v, n, $(NF-3) }'
        done
    done
    for frames in 32 512; do
        # Its last line: renders, then the instructions per render outside the kernel and in it.
        figure "Audio Unit render, $frames frames, per render (outside / kernel)" \
            "$(bash "$src/bench/callgrind_au_render.sh" "$build/release" "$frames" | tail -n 1 |
                sed -E 's/.*: ([0-9.]+) outside the kernel, ([0-9.]+) in it/\1 \/ \2/')"
    done
fi

if want times; then
    build_targets "$build/release" Release tovrane_bench tovrane_peers_bench Tovrane32 tovrane_lv2
    taskset -c "$cpu" "$build/release/bench/tovrane_bench" --benchmark_format=csv \
        --benchmark_filter='Variant/(narrow|wide|widest)/|VstProcess(32|64)/(512|32)$' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
        awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"ns_per_frame\"") at = i }
                 $1 ~ /_median"$/ { gsub(/"|_median/, "", $1); printf "ns per frame, %s\t%.2f\n", $1, $at }'
    # The peers program prints its own table last: ns per stereo frame, Tovrane's VST first.
    taskset -c "$cpu" "$build/release/bench/tovrane_peers_bench" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true 2>/dev/null |
        awk '/^compressor, 512-frame blocks/ { table = 1; next }
             table && NF { ns = $(NF-1); name = $0; sub(/ +[0-9.]+ +[0-9.]+$/, "", name)
                           if (name ~ /^peers\/Tovrane \(VST/) vst = ns
                           else if (name !~ /^peers\/Tovrane/ && (best == "" || ns < best)) { best = ns; peer = name } }
             END { printf "peers: processReplacing at 512 frames, ns per frame\t%.2f\n", vst
                   printf "peers: fastest peer, ns per frame\t%.2f (%s)\n", best, peer
                   printf "peers: fastest peer / processReplacing\t%.2f\n", best / vst }'
fi

if [[ -f $details ]]; then
    echo
    echo "details"
    cat "$details"
fi
