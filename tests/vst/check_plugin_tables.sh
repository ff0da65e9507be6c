#!/usr/bin/env bash
# Checks what a built plug-in binary shows the loader: it exports exactly VSTPluginMain and main;
# a Windows DLL imports from KERNEL32.dll and msvcrt.dll only, and is built for the machine its
# name tells (Tovrane32.dll a PE32 for i386, Tovrane64.dll a PE32+ for x86-64).
#   check_plugin_tables.sh Tovrane32.so|Tovrane32.dll|Tovrane64.dll
set -euo pipefail
binary=$1
fail() { echo "check_plugin_tables: $binary: $*" >&2; exit 1; }

case "$binary" in
*.dll)
    case "$binary" in
    *32.dll) machine="pei-i386 PE32" ;;
    *64.dll) machine="pei-x86-64 PE32+" ;;
    *) fail "the name tells no machine (...32.dll or ...64.dll)" ;;
    esac
    # The x86-64 tools read both formats.
    tables=$(x86_64-w64-mingw32-objdump -p "$binary") || fail "not a PE file"
    format=$(sed -n 's/.*file format \(\S*\)$/\1/p' <<<"$tables")
    magic=$(sed -n 's/^Magic\s.*(\(.*\))$/\1/p' <<<"$tables")
    [ "$format $magic" = "$machine" ] || fail "machine: $format $magic, expected $machine"
    # Export names: the rows of the name pointer table, "[ n] name".
    exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
        sed -n 's/^\s*\[\s*[0-9]*\]\s*\(\S*\)$/\1/p' | sort | tr '\n' ' ')
    imports=$(sed -n 's/^\s*DLL Name: \(.*\)$/\1/p' <<<"$tables" | sort -f | tr '\n' ' ')
    [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "imports: $imports"
    ;;
*)
    exports=$(nm -D --defined-only "$binary" | awk '{print $3}' | sort | tr '\n' ' ')
    ;;
esac
[ "$exports" = "main VSTPluginMain " ] || [ "$exports" = "VSTPluginMain main " ] ||
    fail "exports: $exports"
echo "check_plugin_tables: $binary ${machine:+($machine) }exports: $exports${imports:+imports: $imports}"
