#!/usr/bin/env bash
# Audacity 3.2 (Debian's audacity) under Xvfb, scripted through mod-script-pipe, in a home folder
# of its own: "Tovrane Mono" from the Effect menu with its factory preset "Gentle" on a mono file,
# exported and compared with tovrane render --preset gentle of the same file: every sample within
# two float steps, and the frame of latency compensated (Audacity reads the latency port before
# the first run, so the plug-in must have written it by then).
#   tests/lv2/audacity_check.sh BUILD_DIR
# Needs audacity, xvfb and python3; about two minutes, most of it the first start, which scans
# every installed plug-in. Audacity's pipes are named after the user, so run one at a time.
# Exit status 0 pass, 1 fail or Audacity not answering.
set -euo pipefail
build=$(cd "${1:?usage: tests/lv2/audacity_check.sh BUILD_DIR}" && pwd)
check=$build/tests/lv2/tovrane_lv2_host_check
for tool in audacity Xvfb python3; do
    command -v $tool >/dev/null || { echo "skipped: $tool not installed"; exit 0; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrane-audacity.XXXXXX")
home=$work/home cfg=$work/home/.config/audacity/audacity.cfg
pipe=/tmp/audacity_script_pipe.to.$(id -u)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$home/.lv2" "$work/tmp"
# Started with its working folder in this checkout, Audacity 3.2 crashed in its plug-in scan (its
# debug report window); from a scratch folder it does not.
cd "$work"
cp -r "$build/lv2/bundles/tovrane.lv2" "$home/.lv2/"

display=
for n in $(seq 70 99); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1600x1000x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 1

start_audacity() {
    HOME=$home DISPLAY=$display audacity >"$work/audacity.log" 2>&1 &
    audacity_pid=$!
    pids+=($audacity_pid)
}
stop_audacity() {
    kill "$audacity_pid" 2>/dev/null || true
    wait "$audacity_pid" 2>/dev/null || true
    rm -rf "$work/tmp"/*
    # A killed Audacity offers to recover its project at the next start: forget it.
    python3 - "$cfg" <<'EOF'
import re, sys
s = open(sys.argv[1]).read()
s = re.sub(r"\[ActiveProjects\]\n(\d+=.*\n)*", "", s)
open(sys.argv[1], "w").write(s)
EOF
}

# The first start scans the plug-ins and writes the configuration; then the pipe is enabled, the
# temporary folder moved here and WAV export set to float.
start_audacity
for _ in $(seq 300); do
    grep -qs tovrane-mono "$home/.config/audacity/pluginregistry.cfg" && [ -s "$cfg" ] && break
    sleep 1
done
sleep 3
stop_audacity
python3 - "$cfg" "$work/tmp" <<'EOF'
import sys
path, tmp = sys.argv[1], sys.argv[2]
s = open(path).read()
s = s.replace("mod-script-pipe=4", "mod-script-pipe=1", 1)
lines = [l for l in s.split("\n") if not l.startswith("TempDir=")]
s = "\n".join(lines).replace("[Directories]", "[Directories]\nTempDir=" + tmp, 1)
s += "\n[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n"
open(path, "w").write(s)
EOF
rm -f "$pipe" "${pipe%.to.*}.from.$(id -u)"
start_audacity
for _ in $(seq 60); do [ -p "$pipe" ] && break; sleep 1; done
[ -p "$pipe" ] || { echo "FAIL: Audacity opened no script pipe"; exit 1; }
sleep 3

"$check" signal "$work/mono.wav" 48000 1 96000
"$build/tools/tovrane" render "$work/mono.wav" -o "$work/ours.wav" --plugin lv2-mono \
    --plugin-file "$build/lv2/bundles/tovrane.lv2" --preset gentle >/dev/null
timeout 120 python3 - "$pipe" "$work" <<'EOF'
import sys
to_path, work = sys.argv[1], sys.argv[2]
to = open(to_path, "w")
back = open(to_path.replace(".to.", ".from."), "r")
for command in ["Import2: Filename=%s/mono.wav" % work, "SelectAll:",
                'TovraneMono: Use_Preset="Factory Preset:Gentle"',
                "Export2: Filename=%s/audacity.wav NumChannels=1" % work]:
    to.write(command + "\n")
    to.flush()
    lines = []
    while True:  # an answer ends with its status line and an empty line
        line = back.readline()
        if not line or (line == "\n" and lines and lines[-1].startswith("BatchCommand")):
            break
        if line.strip():
            lines.append(line.strip())
    if not lines or not lines[-1].endswith("OK"):
        sys.exit("Audacity refused %s: %s" % (command, " ".join(lines)))
EOF
result=$("$check" compare "$work/audacity.wav" "$work/ours.wav" 0 1 2) || true
echo "Audacity   Tovrane Mono  $result"
[[ $result == pass:* ]]
