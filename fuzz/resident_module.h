#pragma once

// Keeps a plug-in binary loaded for the whole fuzzing run. The targets open and close an
// instance per input, and a host unloads the binary with its last instance; libFuzzer, though,
// keeps reading the coverage counters inside the binary, so it must stay mapped.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tovrane::fuzz {

inline void keepLoaded(const char* path) {
    static void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        std::abort();
    }
}

} // namespace tovrane::fuzz
