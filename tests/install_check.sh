#!/usr/bin/env bash
# cmake --install puts every Linux plug-in in the folder its hosts search (the build's
# TOVRANE_*_INSTALL_DIR), staged under a scratch DESTDIR, and the installed copies load.
#   tests/install_check.sh BUILD_DIR TOVRANE
set -euo pipefail
build=${1:?build directory}
tovrane=${2:?tovrane command}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/usr/local
folder() { # the installed folder of one kind, under the staging root
    local dir
    dir=$(sed -n "s/^TOVRANE_$1_INSTALL_DIR:STRING=//p" "$build/CMakeCache.txt")
    [[ $dir == /* ]] || dir=$prefix/$dir
    echo "$stage$dir"
}
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
lv2=$(folder LV2)/tovrane.lv2
vst=$(folder VST)/Tovrane32.so
vst3=$(folder VST3)/Tovrane.vst3
for f in "$lv2"/manifest.ttl "$lv2"/tovrane.ttl "$lv2"/presets.ttl "$lv2"/tovrane.so "$vst" \
    "$vst3"/Contents/x86_64-linux/Tovrane.so "$vst3"/Contents/Resources/moduleinfo.json; do
    [[ -f $f ]] || { echo "not installed: ${f#"$stage"}"; exit 1; }
done
"$tovrane" info --plugin lv2 --plugin-file "$lv2" | grep -q gain_reduction ||
    { echo "the installed LV2 bundle does not load"; exit 1; }
"$tovrane" info --plugin vst --plugin-file "$vst" | grep -q Tovrane ||
    { echo "the installed VST plug-in does not load"; exit 1; }
"$(dirname "$0")"/vst3/check_bundle_tables.sh "$vst3" >/dev/null ||
    { echo "the installed VST3 bundle is not as built"; exit 1; }
echo "installed and loaded: ${lv2#"$stage"}, ${vst#"$stage"}; installed: ${vst3#"$stage"}"
