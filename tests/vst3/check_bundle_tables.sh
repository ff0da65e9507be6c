#!/usr/bin/env bash
# Checks what a built VST3 bundle shows hosts: the Linux module exports exactly GetPluginFactory,
# ModuleEntry and ModuleExit; the Windows module is a PE32+ for x86-64 that exports exactly
# GetPluginFactory, InitDll and ExitDll and imports from KERNEL32.dll and msvcrt.dll only, as the
# VST 2.4 DLL does; Contents/Resources/moduleinfo.json parses and names the factory's class IDs.
#   check_bundle_tables.sh BUILD/vst3/Tovrane.vst3
set -euo pipefail
bundle=$1
fail() { echo "check_bundle_tables: $bundle: $*" >&2; exit 1; }
. "$(dirname "$0")/../support/binary_tables.sh"
checked=0

linux=$bundle/Contents/x86_64-linux/Tovrane.so
if [ -f "$linux" ]; then
    exports=$(elf_exports "$linux")
    [ "$exports" = "GetPluginFactory ModuleEntry ModuleExit " ] || fail "Linux exports: $exports"
    echo "check_bundle_tables: $linux exports: $exports"
    checked=1
fi

windows=$bundle/Contents/x86_64-win/Tovrane.vst3
if [ -f "$windows" ]; then
    read_pe_tables "$windows" || fail "not a PE file"
    [ "$pe_machine" = "pei-x86-64 PE32+" ] || fail "machine: $pe_machine"
    [ "$pe_exports" = "ExitDll GetPluginFactory InitDll " ] || fail "Windows exports: $pe_exports"
    [ "$pe_imports" = "KERNEL32.dll msvcrt.dll " ] || fail "imports: $pe_imports"
    echo "check_bundle_tables: $windows ($pe_machine) exports: $pe_exports imports: $pe_imports"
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
