# What a built plug-in binary's loader tables show, for the table checks (sourced, not run).
# Names come sorted, each followed by a space.

# The dynamic symbols an ELF shared object defines.
elf_exports() {
    nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' '
}

# Sets pe_machine ("file-format magic", e.g. "pei-x86-64 PE32+"), pe_exports and pe_imports (the
# DLLs named) of a Windows binary of either width; returns 1 when it is no PE file.
read_pe_tables() {
    local tables format magic
    # The x86-64 tools read both formats.
    tables=$(x86_64-w64-mingw32-objdump -p "$1") || return 1
    format=$(sed -n 's/.*file format \(\S*\)$/\1/p' <<<"$tables")
    magic=$(sed -n 's/^Magic\s.*(\(.*\))$/\1/p' <<<"$tables")
    pe_machine="$format $magic"
    # Export names: the rows of the name pointer table, "[ n] name".
    pe_exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
        sed -n 's/^\s*\[\s*[0-9]*\]\s*\(\S*\)$/\1/p' | sort | tr '\n' ' ')
    pe_imports=$(sed -n 's/^\s*DLL Name: \(.*\)$/\1/p' <<<"$tables" | sort -f | tr '\n' ' ')
}
