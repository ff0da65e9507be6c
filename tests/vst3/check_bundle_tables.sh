#!/usr/bin/env bash
# Checks what a built VST3 bundle shows hosts: the Linux module exports exactly GetPluginFactory,
# ModuleEntry and ModuleExit; the Windows module is a PE32+ for x86-64 that exports exactly
# GetPluginFactory, InitDll and ExitDll and imports from KERNEL32.dll and msvcrt.dll only, as the
# VST 2.4 DLL does; Contents/Resources/moduleinfo.json parses and names the factory's class IDs.
#   check_bundle_tables.sh BUILD/vst3/Tovrane.vst3
set -euo pipefail
bundle=$1
fail() { echo "check_bundle_tables: $bundle: $*" >&2; exit 1; }
checked=0

linux=$bundle/Contents/x86_64-linux/Tovrane.so
if [ -f "$linux" ]; then
    exports=$(nm -D --defined-only "$linux" | awk '{print $3}' | sort | tr '\n' ' ')
    [ "$exports" = "GetPluginFactory ModuleEntry ModuleExit " ] || fail "Linux exports: $exports"
    echo "check_bundle_tables: $linux exports: $exports"
    checked=1
fi

windows=$bundle/Contents/x86_64-win/Tovrane.vst3
if [ -f "$windows" ]; then
    tables=$(x86_64-w64-mingw32-objdump -p "$windows") || fail "not a PE file"
    format=$(sed -n 's/.*file format \(\S*\)$/\1/p' <<<"$tables")
    magic=$(sed -n 's/^Magic\s.*(\(.*\))$/\1/p' <<<"$tables")
    [ "$format $magic" = "pei-x86-64 PE32+" ] || fail "machine: $format $magic"
    exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
        sed -n 's/^\s*\[\s*[0-9]*\]\s*\(\S*\)$/\1/p' | sort | tr '\n' ' ')
    [ "$exports" = "ExitDll GetPluginFactory InitDll " ] || fail "Windows exports: $exports"
    imports=$(sed -n 's/^\s*DLL Name: \(.*\)$/\1/p' <<<"$tables" | sort -f | tr '\n' ' ')
    [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "imports: $imports"
    echo "check_bundle_tables: $windows ($format $magic) exports: $exports imports: $imports"
    checked=1
fi
[ "$checked" = 1 ] || fail "no module in Contents/x86_64-linux or Contents/x86_64-win"

info=$bundle/Contents/Resources/moduleinfo.json
python3 - "$info" <<'PY' || fail "moduleinfo.json"
import json, sys
info = json.load(open(sys.argv[1]))
cids = [c["CID"] for c in info["Classes"]]
# The class IDs of vst3/class_ids.h, as GUID text.
assert cids == ["56535474767271746F7672616E650000", "56534574767271746F7672616E650000"], cids
assert info["Classes"][0]["Sub Categories"] == ["Fx", "Dynamics"]
PY
echo "check_bundle_tables: $info lists both classes"
