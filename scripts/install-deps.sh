#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the demo and the benchmarks need.
# Idempotent: when every package is already there it does nothing and needs no network.
set -euo pipefail

packages=(
    # build and test
    cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev
    # the Windows DLLs, their test hosts under Wine; an emulated processor without AVX2
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 qemu-user
    # the command-line host: audio files and plots; flac checks the streams it writes
    libsndfile1-dev libflac-dev libcairo2-dev flac
    # fuzzers and sanitizer runtimes, instruction counts, command timing
    clang libclang-rt-14-dev valgrind hyperfine
    # peer compressors for the side-by-side benchmarks (sox: the command-level one)
    swh-plugins ladspa-sdk x42-plugins liblilv-dev lv2-dev zam-plugins lsp-plugins-lv2 sox
    # the LV2 bundle's Turtle check (lv2_validate needs sordi); the Ardour script reads with numpy
    sordi python3-numpy
)
# The real hosts the LV2 bundle is rendered in, installed without their recommendations (Ardour's
# alone would bring a desktop's worth); jalv, which lists and applies the presets, runs on a JACK
# server of its own.
lean_packages=(lilv-utils lv2file ecasound ffmpeg ardour jalv jackd2)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_lean=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
for p in "${lean_packages[@]}"; do
    installed "$p" || missing_lean+=("$p")
done
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} ${missing_lean[*]} (run as root, or install them yourself)" >&2
    exit 1
fi
echo "installing: ${missing[*]} ${missing_lean[*]}"
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -q
[ ${#missing[@]} -eq 0 ] || apt-get install -y -q "${missing[@]}"
[ ${#missing_lean[@]} -eq 0 ] || apt-get install -y -q --no-install-recommends "${missing_lean[@]}"

