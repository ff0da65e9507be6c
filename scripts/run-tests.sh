#!/usr/bin/env bash
# Builds everything and runs every test: the release build with its suites, the Windows DLLs
# with their suites under Wine, the sanitizer build
# (AddressSanitizer and UndefinedBehaviorSanitizer), a short run of the benchmarks, the
# ThreadSanitizer thread test, the LV2 bundle in real hosts, a short soak, a render past 4 GiB
# and a minute of each fuzzer.
#   scripts/run-tests.sh          everything, as CI runs it
#   scripts/run-tests.sh --quick  the release build and its suites only
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
[ "${1:-}" = "--quick" ] && quick=true

scripts/install-deps.sh

jobs=$(nproc)
step() { printf '\n=== %s\n' "$*"; }

step "release build and tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

if $quick; then
    exit 0
fi

step "Windows cross builds: Tovrane32.dll, Tovrane64.dll and the VST3 bundle, their tables, the suites under Wine"
windows_build() { # build folder, toolchain file
    # The toolchain file counts only when the build folder is configured the first time.
    if [ -f "build/$1/CMakeCache.txt" ]; then
        cmake -S . -B "build/$1"
    else
        cmake -S . -B "build/$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="cmake/$2" -DTOVRANE_BUILD_BENCH=OFF
    fi
    cmake --build "build/$1" -j "$jobs"
}
windows_build win32 toolchain-mingw-i686.cmake
windows_build win64 toolchain-mingw-x86_64.cmake
tests/vst/check_plugin_tables.sh build/win32/bin/Tovrane32.dll
tests/vst/check_plugin_tables.sh build/win64/bin/Tovrane64.dll
tests/vst/check_wide_moves.sh build/win64/bin/Tovrane64.dll
tests/vst3/check_bundle_tables.sh build/win64/vst3/Tovrane.vst3
tests/vst/check_wide_moves.sh build/win64/vst3/Tovrane.vst3/Contents/x86_64-win/Tovrane.vst3
(
    # One prefix for both: a 64-bit prefix runs 32-bit programs too, and its first start (about
    # 13 s) is paid once. wine64 is Debian's 64-bit loader.
    export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine64=/usr/lib/wine/wine64
    cd build/win32/bin
    wine tovrane_core_tests.exe
    wine tovrane_vst_tests.exe
    wine tovrane_vst_fixed_render.exe fixed64.raw
    cd ../../win64/bin
    "$wine64" tovrane_core_tests.exe
    "$wine64" tovrane_vst_tests.exe
    "$wine64" tovrane_vst_fixed_render.exe fixed64.raw
    "$wine64" tovrane_vst3_sdk_tests.exe
    "$wine64" tovrane_vst3_effect_tests.exe
    "$wine64" tovrane_vst3_fixed_render.exe fixed64-vst3.raw
    # Again on an emulated processor without AVX2 (qemu's Nehalem model), where the plug-in runs
    # the SSE2 block variant. WINELOADERNOEXEC keeps Wine's loader in the emulated process
    # instead of starting it again natively.
    WINELOADERNOEXEC=1 qemu-x86_64 -cpu Nehalem "$wine64" tovrane_vst_tests.exe | tee sse2.log
    grep -q "^block forms on this processor: sse2\s*$" sse2.log # the console writes CRLF
    WINELOADERNOEXEC=1 qemu-x86_64 -cpu Nehalem "$wine64" tovrane_vst_fixed_render.exe fixed64-sse2.raw
)
# The 64-bit path gives the same bits on Linux and in both DLLs, whichever block variant runs,
# and through the VST3 bundle on Linux and Windows.
build/release/tests/vst/tovrane_vst_fixed_render build/release/fixed64.raw
build/release/tests/vst3/tovrane_vst3_fixed_render build/release/fixed64-vst3.raw
for rendered in build/win32/bin/fixed64.raw build/win64/bin/fixed64.raw \
    build/win64/bin/fixed64-sse2.raw build/release/fixed64-vst3.raw \
    build/win64/bin/fixed64-vst3.raw; do
    cmp build/release/fixed64.raw "$rendered"
done

step "tovrane render past 4 GiB: RF64 output read back whole (skipped when the disk is short)"
build/release/tests/tools/tovrane_long_file_test

step "benchmarks, short run"
build/release/bench/tovrane_bench --benchmark_min_time=0.01 >/dev/null
build/release/bench/tovrane_au_bench --benchmark_min_time=0.01 >/dev/null
build/release/bench/tovrane_block_ratio 3 >/dev/null
bench/command_speed.sh build/release 5 2 >/dev/null

step "AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOVRANE_SANITIZE=address,undefined -DTOVRANE_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"

step "ThreadSanitizer build: processing against automation from another thread, the render's pipeline"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOVRANE_SANITIZE=thread -DTOVRANE_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target tovrane_thread_tests tovrane_tool_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/threads/tovrane_thread_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/tools/tovrane_tool_tests \
    --gtest_filter='StagePipeline.*:RenderFile.*'

step "LV2 bundle in real hosts (lv2apply, lv2file, ecasound, jalv, ffmpeg, Ardour 7), and the Linux VST and VST3 in Ardour 7"
tests/lv2/real_hosts.sh build/release

step "soak, short run"
build/release/tests/soak/tovrane_soak 50000000

step "fuzzers, a minute each"
fuzz/run-fuzzers.sh 60
