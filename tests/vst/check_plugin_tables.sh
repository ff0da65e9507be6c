#!/usr/bin/env bash
# Checks what a built plug-in binary shows the loader: it exports exactly VSTPluginMain and main;
# a Windows DLL imports from KERNEL32.dll and msvcrt.dll only, and is built for the machine its
# name tells (Tovrane32.dll a PE32 for i386, Tovrane64.dll a PE32+ for x86-64).
#   check_plugin_tables.sh Tovrane32.so|Tovrane32.dll|Tovrane64.dll
set -euo pipefail
binary=$1
fail() { echo "check_plugin_tables: $binary: $*" >&2; exit 1; }
. "$(dirname "$0")/../support/binary_tables.sh"

case "$binary" in
*.dll)
    case "$binary" in
    *32.dll) machine="pei-i386 PE32" ;;
    *64.dll) machine="pei-x86-64 PE32+" ;;
    *) fail "the name tells no machine (...32.dll or ...64.dll)" ;;
    esac
    read_pe_tables "$binary" || fail "not a PE file"
    [ "$pe_machine" = "$machine" ] || fail "machine: $pe_machine, expected $machine"
    exports=$pe_exports
    imports=$pe_imports
    [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "imports: $imports"
    ;;
*)
    exports=$(elf_exports "$binary")
    ;;
esac
[ "$exports" = "main VSTPluginMain " ] || [ "$exports" = "VSTPluginMain main " ] ||
    fail "exports: $exports"
echo "check_plugin_tables: $binary ${machine:+($machine) }exports: $exports${imports:+imports: $imports}"
