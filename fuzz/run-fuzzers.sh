#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for the given time, all at once, starting from the committed seed corpus. Fails when
# any target finds a crash, a leak, undefined behaviour or a broken invariant.
#   fuzz/run-fuzzers.sh SECONDS            one process per target
#   FUZZ_FORK=N fuzz/run-fuzzers.sh SECONDS  N worker processes per target (long runs)
#   FUZZ_TARGETS="au_entry_fuzzer" ...         only the named targets
# Crash inputs land in build/fuzz/artifacts/, logs in build/fuzz/logs/; the corpus a run grows
# stays in build/fuzz/corpus/ and is not committed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run-fuzzers.sh SECONDS}
fork=${FUZZ_FORK:-0}
read -r -a targets <<<"${FUZZ_TARGETS:-vst_dispatcher_fuzzer au_entry_fuzzer parameter_display_fuzzer blocks_differential_fuzzer lv2_instance_fuzzer vst3_fuzzer}"

if [ ! -f build/fuzz/CMakeCache.txt ]; then
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTOVRANE_BUILD_FUZZERS=ON -DTOVRANE_BUILD_TESTS=OFF -DTOVRANE_BUILD_BENCH=OFF \
        -DTOVRANE_SANITIZE=address,undefined \
        -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
fi
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]}"

mkdir -p build/fuzz/artifacts build/fuzz/logs
pids=()
for t in "${targets[@]}"; do
    mkdir -p "build/fuzz/corpus/$t"
    options=(-max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1
             -artifact_prefix="build/fuzz/artifacts/$t-")
    [ "$fork" -gt 0 ] && options+=(-fork="$fork")
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build/fuzz/fuzz/$t" "${options[@]}" "build/fuzz/corpus/$t" "fuzz/corpus/$t" \
        >"build/fuzz/logs/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then outcome=ok; else outcome=FAILED; failed=1; fi
    # The final statistics count the executions; in fork mode the last progress line (#N) does.
    execs=$(grep -oE 'number_of_executed_units: [0-9]+' "build/fuzz/logs/$t.log" |
        grep -oE '[0-9]+' || true)
    [ -n "$execs" ] ||
        execs=$(grep -oE '^#[0-9]+' "build/fuzz/logs/$t.log" | tail -1 | tr -d "#" || true)
    printf '%-26s %s, %s executions\n' "$t" "$outcome" "${execs:-?}"
    if [ "$outcome" = FAILED ]; then
        grep -m 5 -E 'ERROR|invariant broken|runtime error|Test unit written' \
            "build/fuzz/logs/$t.log" || true
    fi
done
exit "$failed"
