// A stand-in for the bundle's shared object that logs what a host calls and forwards every call
// to the real one (loaded from TOVRANE_LV2_REAL_SO, fixed at build time). For finding out what a
// real host does: how many instances, when it activates them, how it splits its runs and where
// the first input sample that is not zero arrives. Built into a bundle of its own in the build
// tree (logged/tovrane.lv2), never installed.
//
// The log goes to the file named by TOVRANE_LV2_CALL_LOG (appended; nothing without it), one line
// per call:
//   PID.N instantiate URI RATE rand next R1 R2     the values rand gives next, not drawn here
//   PID.N activate after T | deactivate at T | cleanup
//   PID.N connect PORT PTR            audio ports only
//   PID.N run FRAMES at T in0 first-nonzero K sum S [in1 ...] controls C0 C1 C2 enabled E
// where N numbers the process's instances in creation order; T counts the frames run since the
// instantiation (activate) or since the last activation (deactivate, run). The audio thread writes
// the log, so the shim is for tests only.

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <lv2/core/lv2.h>

#include "port_layout.h"

namespace {

namespace ports = tovrane::lv2;

constexpr uint32_t kMaxDescriptors = 4;
constexpr uint32_t kMaxPorts = tovrane::lv2::stereo::kPortCount;

struct Logged {
    const LV2_Descriptor* real = nullptr;
    LV2_Handle handle = nullptr;
    int number = 0;
    uint64_t sinceActivate = 0;
    uint64_t total = 0;
    void* ports[kMaxPorts] = {};
};

std::mutex logLock;
FILE* logFile() {
    static FILE* file = [] {
        const char* path = std::getenv("TOVRANE_LV2_CALL_LOG");
        return path != nullptr ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

// The next two values rand will give, left for the instance to draw: the plug-in seeds its
// noise from them. glibc keeps the generator's position in its state array, so a copy of that
// array gives the same values and the original is put back untouched.
void peekRand(int& first, int& second) {
    static char scratch[128], copy[128];
    char* original = initstate(1, scratch, sizeof scratch);
    std::memcpy(copy, original, sizeof copy);
    setstate(copy);
    first = std::rand();
    second = std::rand();
    setstate(original);
}

template <typename... Args> void logLine(const Logged& l, const char* format, Args... args) {
    FILE* f = logFile();
    if (f == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(logLock);
    std::fprintf(f, "%d.%d ", static_cast<int>(getpid()), l.number);
    std::fprintf(f, format, args...);
    std::fputc('\n', f);
    std::fflush(f);
}

const LV2_Descriptor* (*realEntry)(uint32_t) = nullptr;
LV2_Descriptor wrapped[kMaxDescriptors];
const LV2_Descriptor* realDescriptors[kMaxDescriptors];
int instances = 0;

Logged& self(LV2_Handle h) {
    return *static_cast<Logged*>(h);
}

// Descriptor 0 is the stereo plug-in, 1 the mono one.
template <uint32_t Index> struct Calls {
    static LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* path,
                                  const LV2_Feature* const* features) {
        int first = 0, second = 0;
        peekRand(first, second);
        auto* l = new Logged;
        l->real = realDescriptors[Index];
        l->handle = l->real->instantiate(l->real, rate, path, features);
        {
            std::lock_guard<std::mutex> hold(logLock);
            l->number = ++instances;
        }
        logLine(*l, "instantiate %s %.0f rand next %d %d", l->real->URI, rate, first, second);
        if (l->handle == nullptr) {
            delete l;
            return nullptr;
        }
        return l;
    }
    static void connect(LV2_Handle h, uint32_t port, void* data) {
        Logged& l = self(h);
        if (port < kMaxPorts && l.ports[port] != data) {
            l.ports[port] = data;
            if (port >= ports::kFirstAudioPort) {
                logLine(l, "connect %u %p", port, data);
            }
        }
        l.real->connect_port(l.handle, port, data);
    }
    static void activate(LV2_Handle h) {
        Logged& l = self(h);
        logLine(l, "activate after %llu frames", static_cast<unsigned long long>(l.total));
        l.sinceActivate = 0;
        if (l.real->activate != nullptr) {
            l.real->activate(l.handle);
        }
    }
    static void deactivate(LV2_Handle h) {
        Logged& l = self(h);
        logLine(l, "deactivate at %llu", static_cast<unsigned long long>(l.sinceActivate));
        if (l.real->deactivate != nullptr) {
            l.real->deactivate(l.handle);
        }
    }
    static void run(LV2_Handle h, uint32_t frames) {
        Logged& l = self(h);
        const bool mono = Index == 1;
        const uint32_t inputs = mono ? 1 : 2;
        char text[512];
        int at = std::snprintf(text, sizeof text, "run %u at %llu", frames,
                               static_cast<unsigned long long>(l.sinceActivate));
        for (uint32_t c = 0; c < inputs; ++c) {
            const auto* in = static_cast<const float*>(l.ports[ports::kFirstAudioPort + c]);
            long first = -1;
            double sum = 0.0;
            for (uint32_t i = 0; in != nullptr && i < frames; ++i) {
                if (in[i] != 0.0f && first < 0) {
                    first = static_cast<long>(i);
                }
                sum += std::fabs(in[i]);
            }
            at += std::snprintf(text + at, sizeof text - at, " in%u first-nonzero %ld sum %.9g", c,
                                first, sum);
        }
        at += std::snprintf(text + at, sizeof text - at, " controls");
        for (uint32_t p = 0; p < tovrane::kParamCount; ++p) {
            const auto* v = static_cast<const float*>(l.ports[p]);
            at += std::snprintf(text + at, sizeof text - at, " %.6g",
                                v != nullptr ? static_cast<double>(*v) : -1.0);
        }
        const auto* enabled = static_cast<const float*>(
            l.ports[mono ? ports::mono::kEnabled : ports::stereo::kEnabled]);
        std::snprintf(text + at, sizeof text - at, " enabled %.6g",
                      enabled != nullptr ? static_cast<double>(*enabled) : -1.0);
        logLine(l, "%s", text);
        l.real->run(l.handle, frames);
        l.sinceActivate += frames;
        l.total += frames;
    }
    static void cleanup(LV2_Handle h) {
        Logged* l = &self(h);
        logLine(*l, "cleanup");
        l->real->cleanup(l->handle);
        delete l;
    }
};

template <uint32_t Index> void wrap(const LV2_Descriptor* real) {
    realDescriptors[Index] = real;
    wrapped[Index] = *real;
    wrapped[Index].instantiate = Calls<Index>::instantiate;
    wrapped[Index].connect_port = Calls<Index>::connect;
    wrapped[Index].activate = Calls<Index>::activate;
    wrapped[Index].deactivate = Calls<Index>::deactivate;
    wrapped[Index].run = Calls<Index>::run;
    wrapped[Index].cleanup = Calls<Index>::cleanup;
}

bool load() {
    static const bool loaded = [] {
        void* lib = dlopen(TOVRANE_LV2_REAL_SO, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            std::fprintf(stderr, "call log shim: %s\n", dlerror());
            return false;
        }
        realEntry =
            reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(lib, "lv2_descriptor"));
        if (realEntry == nullptr || realEntry(0) == nullptr || realEntry(1) == nullptr) {
            return false;
        }
        wrap<0>(realEntry(0));
        wrap<1>(realEntry(1));
        return true;
    }();
    return loaded;
}

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    if (!load() || index > 1) {
        return nullptr;
    }
    return &wrapped[index];
}
