#!/usr/bin/env bash
# Renders a generated file through the LV2 bundle in real hosts (lv2apply, lv2file, ecasound,
# ffmpeg, Ardour 7 headless), and through the native Linux VST and the VST3 bundle in Ardour, and
# compares every sample with the project's own render of the same file and settings (tovrane
# render --plugin lv2 / lv2-mono / vst / vst3): within two float steps, the dither's reach between
# two noise seeds (the VST3 in Ardour: exactly, its seeds are ours; the LV2 plug-ins in Ardour:
# exactly, against the bundle run with the calls Ardour's export makes), and with the latency
# compensation each host applies (Ardour 1 frame for the LV2 and VST3 plug-ins, which report it,
# the others none). ecasound also renders with the bypass switch off (the input one frame late,
# bit for bit) and reads the gain-reduction meter back; jalv lists and applies the factory
# presets. Prints one line per host; a host that is not installed is skipped with a note.
#   tests/lv2/real_hosts.sh BUILD_DIR
# Exit status 0 when every installed host agrees, 1 otherwise.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: tests/lv2/real_hosts.sh BUILD_DIR}" && pwd)
tovrane=$build/tools/tovrane
check=$build/tests/lv2/tovrane_lv2_host_check
bundles=$build/lv2/bundles
ardour=$repo/../shared/hosts/ardour-render.sh
stereo=http://veldhaven.example/plugins/tovrane
mono=http://veldhaven.example/plugins/tovrane-mono
rate=48000 frames=96000
# Ardour activates the plug-in and then runs it over digital silence before the range, without
# a reset in between. Its length varies from export to export: for the LV2 plug-ins, which report
# one frame of latency, 103,167 frames at 48 kHz in most exports (100 blocks of 1024 and one of
# 767), in about one of twelve 102,143 or 104,191 (a block fewer or more), in about one of a
# hundred 103,151 (the short block 751 frames long), for both instances of the mono plug-in
# alike. It shapes the whole render, as the envelope's periods count from the activation, so it
# is found from the render itself (tovrane_lv2_host_check lead), within two blocks of the usual
# length: that of the LV2 and VST3 plug-ins, or that of the native VST, which reports no latency
# (99 blocks of 1024 and one of 768). (Counted with a call-logging bundle, tests/lv2/logged/ in
# the build tree, and for the VST with a shim that logged Ardour's calls.)
ardour_lead=103167 ardour_vst_lead=102144 ardour_lead_reach=2048
# Before that last activation the export runs each LV2 instance over blocks of silence, each
# block activated and deactivated: 2048 frames the stereo plug-in and the mono plug-in's left
# instance, 3072 its right one. Nothing in Ardour draws from rand before the instances are made,
# so their seeds are those of srand(1) in creation order. With all three the LV2 renders are
# matched bit for bit (tovrane_lv2_host_check sequence).
ardour_before_stereo=2048 ardour_before_mono="2048 3072"
# The native VST against tovrane's render with that silence in front: the envelope's first
# periods after it (three of 1312 frames at Speed 0.3) may differ by some float steps more, a few
# in a million at most, as the guard's noise filled the envelope during the silence.
ardour_settle=4000 ardour_settle_steps=64

work=$(mktemp -d "${TMPDIR:-/tmp}/tovrane-lv2-hosts.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export LV2_PATH=$bundles

# Stereo settings for the stereo plug-in, others for the mono one.
s_comp=0.7 s_speed=0.3 s_wet=0.8
m_comp=0.4 m_speed=0.6 m_wet=1
"$check" signal stereo.wav $rate 2 $frames
"$check" signal mono.wav $rate 1 $frames
ours() {  # IN OUT KIND COMP SPEED WET [RENDER-OPTIONS...]
    "$tovrane" render "$1" -o "$2" --plugin "$3" --comp "$4" --speed "$5" --dry-wet "$6" \
        "${@:7}" >/dev/null
}
ours stereo.wav ours-stereo.wav lv2 $s_comp $s_speed $s_wet
ours mono.wav ours-mono.wav lv2-mono $m_comp $m_speed $m_wet
ours stereo.wav ours-mono2.wav lv2-mono $m_comp $m_speed $m_wet

failed=0
row() {  # HOST PLUGIN COMMAND... -- CHECK...: the host's command, then a check that prints the result
    local host=$1 plugin=$2
    shift 2
    local cmd=()
    while [ "$1" != -- ]; do cmd+=("$1"); shift; done
    shift
    local result
    if ! "${cmd[@]}" >"$work/host.log" 2>&1; then
        result="FAIL: the host failed: $(tail -1 "$work/host.log")"
    else
        result=$("$@") || true
    fi
    printf '%-10s %-13s %s\n' "$host" "$plugin" "$result"
    [[ $result == pass:* ]] || failed=1
}
compare() {  # HOST.wav OURS.wav LEAD LATENCY ULPS [SETTLE SETTLE_ULPS]
    "$check" compare "$@"
}
ardour_found_lead() {  # HOST.wav ENVELOPES LATENCY USUAL COMP SPEED WET
    "$check" lead "$1" stereo.wav "$2" "$5" "$6" "$7" "$3" \
        $(($4 - ardour_lead_reach)) $(($4 + ardour_lead_reach))
}
# An LV2 render in Ardour, bit for bit against the bundle run with the calls of Ardour's export.
ardour_lv2() {  # HOST.wav stereo|mono COMP SPEED WET BEFORE...
    local host=$1 form=$2 lead detector=linked
    [[ $form == mono ]] && detector=per-channel
    lead=$(ardour_found_lead "$host" "$detector" 1 \
        $ardour_lead "$3" "$4" "$5") || { echo "FAIL: no silence in front found"; return; }
    "$check" sequence stereo.wav "ours-$host" "$bundles/tovrane.lv2" "$form" "$3" "$4" "$5" \
        "$lead" "${@:6}"
    compare "$host" "ours-$host" "$lead" 1 0
}
# A VST or VST3 render in Ardour against tovrane's with the silence Ardour ran in front of it.
ardour_tovrane() {  # HOST.wav LATENCY ULPS USUAL KIND COMP SPEED WET [RENDER-OPTIONS...]
    local host=$1 latency=$2 ulps=$3 lead
    lead=$(ardour_found_lead "$host" linked "$latency" "$4" "$6" "$7" "$8") ||
        { echo "FAIL: no silence in front found"; return; }
    [ -f "lead$lead.wav" ] || "$check" signal "lead$lead.wav" $rate 2 $frames "$lead"
    ours "lead$lead.wav" "ours-$host" "$5" "$6" "$7" "$8" "${@:9}"
    compare "$host" "ours-$host" "$lead" "$latency" "$ulps" $ardour_settle $ardour_settle_steps
}
have() {
    command -v "$1" >/dev/null && return 0
    printf '%-10s %-13s skipped: %s not installed\n' "$2" "" "$1"
    return 1
}

if have lv2apply lv2apply; then
    row lv2apply "Tovrane" lv2apply -i stereo.wav -o a.wav -c comp $s_comp -c speed $s_speed \
        -c dry_wet $s_wet $stereo -- compare a.wav ours-stereo.wav 0 0 2
    row lv2apply "Tovrane Mono" lv2apply -i mono.wav -o am.wav -c comp $m_comp -c speed $m_speed \
        -c dry_wet $m_wet $mono -- compare am.wav ours-mono.wav 0 0 2
fi
if have lv2apply lv2apply; then
    # The switch off: the input one frame late, bit for bit (the plug-in starts bypassed, so no
    # fade).
    row lv2apply "Tovrane off" lv2apply -i stereo.wav -o ab.wav -c comp $s_comp -c speed $s_speed \
        -c dry_wet $s_wet -c enabled 0 $stereo -- compare ab.wav stereo.wav 0 -1 0
    row lv2apply "Mono off" lv2apply -i mono.wav -o abm.wav -c comp $m_comp -c speed $m_speed \
        -c dry_wet $m_wet -c enabled 0 $mono -- compare abm.wav mono.wav 0 -1 0
fi
if have lv2file lv2file; then
    row lv2file "Tovrane" lv2file -i stereo.wav -o f.wav -p comp:$s_comp -p speed:$s_speed \
        -p dry_wet:$s_wet --ignore-clipping $stereo -- compare f.wav ours-stereo.wav 0 0 2
    row lv2file "Tovrane Mono" lv2file -i mono.wav -o fm.wav -p comp:$m_comp -p speed:$m_speed \
        -p dry_wet:$m_wet --ignore-clipping $mono -- compare fm.wav ours-mono.wav 0 0 2
fi
if have ecasound ecasound; then
    # A mono plug-in in a stereo chain: ecasound runs one instance per channel. Its -elv2 values
    # go to every control port in index order, outputs too, and a port given none gets 0, not its
    # default: after the three controls come the latency and the meter (any value) and the
    # switch, which must be 1.
    row ecasound "Tovrane" ecasound -q -f:f32_le,2,$rate -i stereo.wav -o e.wav \
        -elv2:$stereo,$s_comp,$s_speed,$s_wet,0,0,1 -- compare e.wav ours-stereo.wav 0 0 2
    row ecasound "Tovrane Mono" ecasound -q -f:f32_le,2,$rate -i stereo.wav -o em.wav \
        -elv2:$mono,$m_comp,$m_speed,$m_wet,0,0,1 -- compare em.wav ours-mono2.wav 0 0 2
fi
if have ecasound ecasound; then
    # The meter as ecasound reads it back after its last run of 1024 frames, on files cut at
    # three lengths, against tovrane's gain trace over the same frames (to the 3 decimals
    # ecasound prints; the trace leaves out the guard's noise, less than 0.001 dB).
    readings=() result=pass
    for n in 30000 45000 70000 96000; do
        "$check" signal "meter$n.wav" $rate 2 $n
        got=$(printf 'run\ncop-status\nquit\n' | ecasound -c -b:1024 -f:f32_le,2,$rate \
            -i "meter$n.wav" -o null -elv2:$stereo,$s_comp,$s_speed,$s_wet,0,0,1 2>&1 |
            tr '\n' ' ' | sed -n 's/.*Gain reduction \(-\{0,1\}[0-9.]*\).*/\1/p')
        want=$("$check" meter "meter$n.wav" 1024 $s_comp $s_speed $s_wet)
        readings+=("${got:-none} dB (trace $want)")
        awk -v a="${got:-nan}" -v b="$want" 'BEGIN { d = a - b; exit !(a == a + 0 && d * d <= 4e-6) }' ||
            result=FAIL
    done
    printf '%-10s %-13s %s\n' ecasound "meter" "$result: after 30000, 45000, 70000, 96000 frames: ${readings[*]}"
    [[ $result == pass ]] || failed=1
fi
if have jalv jalv && have jackd jalv; then
    # Presets as jalv offers and applies them, on a JACK server of its own (dummy driver).
    server=tovrane-hosts-$$
    JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n $server -d dummy -r $rate -p 1024 \
        >jack.log 2>&1 &
    jack=$!
    JACK_DEFAULT_SERVER=$server jack_wait -w -t 10 >/dev/null 2>&1 || true
    for uri in $stereo $mono; do
        for name in gentle heavy; do
            # Under load jalv now and then loses its JACK connection before it reads a command
            # ("Cannot read socket"); it then lists no preset at all, and is asked again.
            for _ in 1 2 3; do
                out=$(printf 'presets\npreset %s\ncontrols\n' "$uri#preset-$name" |
                    JACK_DEFAULT_SERVER=$server timeout -k 5 20 jalv "$uri" 2>&1 |
                    tr '\n' ' ') || true
                [[ $out == *"#preset-"* ]] && break
            done
            want=$("$tovrane" info --plugin lv2 | awk -v n=$name '$1 == n && $2 == "Comp" {
                printf "comp = %.6f speed = %.6f dry_wet = %.6f", $3, $5, $7 }')
            # A grep that finds none fails the pipeline, which would end the script here with no
            # line printed (jalv gives nothing when its JACK server did not come up).
            offered=$(echo "$out" | grep -o "#preset-[a-z]* ([A-Za-z]*)" | wc -l) || true
            if [[ $offered -eq 4 && $out == *"> $want enabled = 1.000000"* ]]; then
                result="pass: offers 4 presets; $name applied: $want"
            else
                result="FAIL: $name not applied or not offered: $out"
                failed=1
            fi
            printf '%-10s %-13s %s\n' jalv "$([[ $uri == "$mono" ]] && echo "Tovrane Mono" || echo Tovrane)" "$result"
        done
    done
    kill "$jack"
    wait "$jack" 2>/dev/null || true
fi
if have ffmpeg ffmpeg; then
    # The filter's options are split at ':' twice over, so the URI's colon is escaped twice.
    ff() {  # URI CONTROLS IN OUT
        ffmpeg -nostdin -v error -y -i "$3" -af "lv2=p=${1/:/\\\\\\:}:c=$2" -c:a pcm_f32le "$4"
    }
    row ffmpeg "Tovrane" ff $stereo "comp=$s_comp|speed=$s_speed|dry_wet=$s_wet" stereo.wav \
        g.wav -- compare g.wav ours-stereo.wav 0 0 2
    row ffmpeg "Tovrane Mono" ff $mono "comp=$m_comp|speed=$m_speed|dry_wet=$m_wet" mono.wav \
        gm.wav -- compare gm.wav ours-mono.wav 0 0 2
fi
if [ ! -x "$ardour" ]; then
    printf '%-10s %-13s skipped: %s absent\n' "Ardour 7" "" "$ardour"
elif have ardour7-export "Ardour 7"; then
    # Ardour counts control input ports from 0: comp, speed, dry_wet. A mono plug-in on its
    # stereo track runs twice, once per channel.
    row "Ardour 7" "Tovrane" bash "$ardour" lv2 "$bundles/tovrane.lv2" stereo.wav r.wav \
        --uri $stereo --set 0=$s_comp --set 1=$s_speed --set 2=$s_wet \
        -- ardour_lv2 r.wav stereo $s_comp $s_speed $s_wet $ardour_before_stereo
    row "Ardour 7" "Tovrane Mono" bash "$ardour" lv2 "$bundles/tovrane.lv2" stereo.wav rm.wav \
        --uri $mono --set 0=$m_comp --set 1=$m_speed --set 2=$m_wet \
        -- ardour_lv2 rm.wav mono $m_comp $m_speed $m_wet $ardour_before_mono
    # The native Linux VST: parameters by index, restored from its chunk in the export process.
    row "Ardour 7" "Tovrane VST" bash "$ardour" lxvst "$build/vst/Tovrane32.so" stereo.wav rv.wav \
        --set 0=$s_comp --set 1=$s_speed --set 2=$s_wet \
        -- ardour_tovrane rv.wav 0 2 $ardour_vst_lead vst $s_comp $s_speed $s_wet \
        --plugin-file "$build/vst/Tovrane32.so"
    # The VST3 bundle: the values are set, the session saved and reopened by the export, so they
    # pass through the processor's and the controller's saved states; defaults would not match.
    # Its seeds are ours, so every sample is equal.
    row "Ardour 7" "Tovrane VST3" bash "$ardour" vst3 "$build/vst3/Tovrane.vst3" stereo.wav r3.wav \
        --set 0=$s_comp --set 1=$s_speed --set 2=$s_wet \
        -- ardour_tovrane r3.wav 1 0 $ardour_lead vst3 $s_comp $s_speed $s_wet
fi
exit $failed
