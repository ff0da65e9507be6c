#!/usr/bin/env bash
# Wall time of `tovrane render` on a generated stereo 32-bit float WAV at 48 kHz, against copying
# the file (cp, cat) and, where installed, sox and ffmpeg compressing it, side by side in one
# hyperfine run; then the plug-in's own benchmark time for the same frames and the ratios.
#   bench/command_speed.sh BUILD_DIR [SECONDS [RUNS [DIR]]]
# SECONDS of audio (600: a 10-minute file of 230 MB), RUNS per command (5), DIR for the files
# (default: a fresh folder in /dev/shm, a RAM disk, where there is one; removed at the end).
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
seconds=${2:-600}
runs=${3:-5}
tovrane="$build/tools/tovrane"
if [ -n "${4:-}" ]; then
    dir=$(mktemp -d "$4/tovrane-speed.XXXXXX")
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
    dir=$(mktemp -d /dev/shm/tovrane-speed.XXXXXX)
else
    dir=$(mktemp -d)
fi
trap 'rm -rf "$dir"' EXIT

"$build/bench/tovrane_bench_wav" "$dir/in.wav" "$seconds"
frames=$((seconds * 48000))

# The peers at settings like the peers benchmark's: threshold -24 dB, ratio 4:1, attack 10 ms,
# release 100 ms, 32-bit float out.
commands=(
    "cp in.wav copy.wav"
    "cat in.wav > cat.wav"
    "$tovrane render in.wav -o tovrane.wav"
)
names=(cp cat tovrane)
if command -v sox >/dev/null; then
    commands+=("sox in.wav sox.wav compand 0.01,0.1 6:-24,-24,0,-18")
    names+=(sox)
fi
if command -v ffmpeg >/dev/null; then
    commands+=("ffmpeg -y -v error -i in.wav -af acompressor=threshold=0.063:ratio=4:attack=10:release=100 -c:a pcm_f32le ffmpeg.wav")
    names+=(ffmpeg)
fi
(cd "$dir" && hyperfine --style basic --warmup 1 --runs "$runs" --export-json times.json \
    "${commands[@]}")

# The plug-in alone: its process entry at 512-frame blocks, ns per stereo frame.
"$build/bench/tovrane_bench" --benchmark_filter='^BM_VstProcess32/512$' \
    --benchmark_repetitions=3 --benchmark_format=json >"$dir/plugin.json"

python3 - "$dir/times.json" "$dir/plugin.json" "$frames" "${names[@]}" <<'EOF'
import json, statistics, sys
times, plugin, frames, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
median = {n: r["median"] for n, r in zip(names, json.load(open(times))["results"])}
per_frame = statistics.median(
    b["ns_per_frame"] for b in json.load(open(plugin))["benchmarks"] if b.get("run_type") == "iteration")
median["plug-in"] = per_frame * frames * 1e-9
floor = median["cat"] + median["plug-in"]
print(f"\n{frames} stereo frames, medians of the runs:")
for n in names + ["plug-in"]:
    print(f"  {n:8s} {median[n]:7.3f} s")
print(f"  tovrane / (cat + plug-in): {median['tovrane'] / floor:.2f} (target: at most 1.5)")
for peer in ("sox", "ffmpeg"):
    if peer in median:
        print(f"  {peer} / tovrane: {median[peer] / median['tovrane']:.2f} (target: at least 3.5)")
EOF
