#!/usr/bin/env bash
# Checks what a built Tovrane32 binary shows the loader: it exports exactly VSTPluginMain and
# main, and a Windows DLL imports from KERNEL32.dll and msvcrt.dll only.
#   check_plugin_tables.sh Tovrane32.so|Tovrane32.dll
set -euo pipefail
binary=$1
fail() { echo "check_plugin_tables: $binary: $*" >&2; exit 1; }

case "$binary" in
*.dll)
    tables=$(i686-w64-mingw32-objdump -p "$binary")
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
echo "check_plugin_tables: $binary exports: $exports${imports:+imports: $imports}"
