// Soak run of both plug-ins: hours of audio in random blocks of 0 to 8192 frames, with parameter
// automation over 0 to 1, random switches between the VST 32-bit and 64-bit paths, and inputs
// from soak_signal.h. Every output sample is checked (recovery_watch.h), and the peak resident
// memory at the start and at the end must be the same.
//
//   tovrane_soak FRAMES [SEED]
// runs at least FRAMES frames on each of the VST 32-bit path, the VST 64-bit path and the Audio
// Unit (two channels), the VST and the Audio Unit on two threads at once. Exit status 1 when any
// check fails.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "live_allocations.h"

#include "au_plugin.h"
#include "recovery_watch.h"
#include "soak_signal.h"
#include "test_signals.h"
#include "vst_plugin.h"

using namespace tovrane;
using namespace tovrane::soak;

namespace {

constexpr std::uint32_t kMaxBlock = 8192;
constexpr long kRssMarginKiB = 1024;
constexpr std::size_t kHeapMarginBytes = 4096;
constexpr double kVstRate = 44100.0;
constexpr double kAuRate = 48000.0;

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Block sizes over 0 to 8192: uniform mostly, small ones and empty calls often enough.
std::uint32_t blockSize(signals::SignalRandom& random) {
    const std::uint64_t r = random.next();
    switch (r % 8) {
    case 0:
        return static_cast<std::uint32_t>((r >> 8) % 33);
    default:
        return static_cast<std::uint32_t>((r >> 8) % (kMaxBlock + 1));
    }
}

// Automation: now and then a parameter moves, to any value in 0 to 1 or to an end.
void automate(signals::SignalRandom& random, CompressorParams& p) {
    float* fields[3] = {&p.comp, &p.speed, &p.dryWet};
    for (float* f : fields) {
        const std::uint64_t r = random.next();
        if (r % 4 == 0) {
            const unsigned kind = static_cast<unsigned>((r >> 8) % 10);
            *f = kind == 0 ? 0.0f : kind == 1 ? 1.0f : static_cast<float>(random.unit());
        }
    }
}

struct FormReport {
    std::string name;
    std::uint64_t frames = 0;
    std::uint64_t calls = 0;
    double seconds = 0.0; // time of the thread that ran this form
    RecoveryStats stats[2] = {};
};

struct VstReport {
    FormReport path32{"VST 32-bit"}, path64{"VST 64-bit"};
};

// One VST instance, switching paths at random, until both paths have run `frames` frames.
void soakVst(const std::uint64_t frames, const std::uint64_t seed, VstReport& report) {
    hosting::VstPlugin plugin(TOVRANE32_PATH);
    plugin.setSampleRate(static_cast<float>(kVstRate));
    signals::SignalRandom random(seed);
    SoakSignal source[2] = {SoakSignal(seed + 1), SoakSignal(seed + 2)};
    RecoveryWatch watch[2]; // per channel, followed across path switches
    PhaseMirror phase;
    CompressorParams params;
    std::vector<double> in64[2], out64[2];
    std::vector<float> in32[2], out32[2];
    for (int c = 0; c < 2; ++c) {
        in64[c].resize(kMaxBlock + 1);
        out64[c].resize(kMaxBlock + 1);
        in32[c].resize(kMaxBlock + 1);
        out32[c].resize(kMaxBlock + 1);
    }
    std::vector<unsigned char> lastChunk;
    while (report.path32.frames < frames || report.path64.frames < frames) {
        automate(random, params);
        plugin.setParameter(0, params.comp);
        plugin.setParameter(1, params.speed);
        plugin.setParameter(2, params.dryWet);
        if ((report.path32.calls + report.path64.calls) % 256 == 255) {
            lastChunk = plugin.saveChunk(); // hosts save while playing
        }
        const BlockCoefficients c = computeBlockCoefficients(params, kVstRate);
        const double bound = gainBound(c);
        const std::uint32_t n = blockSize(random);
        const bool wide = report.path64.frames < frames &&
                          (report.path32.frames >= frames || random.next() % 2 == 0);
        for (std::uint32_t i = 0; i < n; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                in64[ch][i] = source[ch].next();
                in32[ch][i] = static_cast<float>(in64[ch][i]);
            }
        }
        if (wide) {
            double* inputs[2] = {in64[0].data(), in64[1].data()};
            double* outputs[2] = {out64[0].data(), out64[1].data()};
            plugin.processDoubleReplacing(inputs, outputs, static_cast<std::int32_t>(n));
        } else {
            float* inputs[2] = {in32[0].data(), in32[1].data()};
            float* outputs[2] = {out32[0].data(), out32[1].data()};
            plugin.processReplacing(inputs, outputs, static_cast<std::int32_t>(n));
        }
        FormReport& form = wide ? report.path64 : report.path32;
        for (std::uint32_t i = 0; i < n; ++i) {
            const double l = wide ? in64[0][i] : in32[0][i];
            const double r = wide ? in64[1][i] : in32[1][i];
            const bool completed = phase.step(c.phaseStep);
            // One envelope for both channels: a burst on either reaches both.
            const bool burst = !std::isfinite(l) || !std::isfinite(r);
            watch[0].frame(l, wide ? out64[0][i] : out32[0][i], burst, completed, bound,
                           form.stats[0]);
            watch[1].frame(r, wide ? out64[1][i] : out32[1][i], burst, completed, bound,
                           form.stats[1]);
        }
        form.frames += n;
        ++form.calls;
    }
}

// One two-channel Audio Unit instance for `frames` frames.
void soakAu(const std::uint64_t frames, const std::uint64_t seed, FormReport& report) {
    hosting::AuPlugin au(TOVRANE_MONO_PATH);
    bool ok = au.setStreamFormat(kAuRate, 2) == noErr &&
              au.setUInt32Property(kAudioUnitProperty_MaximumFramesPerSlice, kMaxBlock) == noErr &&
              au.initialize() == noErr;
    if (!ok) {
        std::fprintf(stderr, "Audio Unit set-up failed\n");
        std::exit(1);
    }
    signals::SignalRandom random(seed);
    SoakSignal source[2] = {SoakSignal(seed + 1), SoakSignal(seed + 2)};
    RecoveryWatch watch[2];
    PhaseMirror phase; // every kernel's phase: all reset together and stepped alike
    CompressorParams params;
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kMaxBlock + 1);
        out[c].resize(kMaxBlock + 1);
    }
    while (report.frames < frames) {
        automate(random, params);
        au.setParameter(0, params.comp);
        au.setParameter(1, params.speed);
        au.setParameter(2, params.dryWet);
        if (report.calls % 256 == 255) {
            CFPropertyListRef state = nullptr;
            if (au.saveState(state) != noErr || au.restoreState(state) != noErr) {
                std::fprintf(stderr, "Audio Unit state save or restore failed\n");
                std::exit(1);
            }
            CFRelease(state);
        }
        const BlockCoefficients c = computeBlockCoefficients(params, kAuRate);
        const double bound = gainBound(c);
        const std::uint32_t n = blockSize(random);
        for (std::uint32_t i = 0; i < n; ++i) {
            in[0][i] = static_cast<float>(source[0].next());
            in[1][i] = static_cast<float>(source[1].next());
        }
        const float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        if (au.render(inputs, outputs, n) != noErr) {
            std::fprintf(stderr, "Audio Unit render of %u frames failed\n", n);
            std::exit(1);
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            const bool completed = phase.step(c.phaseStep);
            // One envelope per channel: a burst stays in its channel.
            for (int ch = 0; ch < 2; ++ch) {
                watch[ch].frame(in[ch][i], out[ch][i], !std::isfinite(in[ch][i]), completed, bound,
                                report.stats[ch]);
            }
        }
        report.frames += n;
        ++report.calls;
    }
}

// Prints a form's figures; true when none of its outputs broke the checks.
bool print(const FormReport& f) {
    std::printf("%s: %llu frames in %llu calls\n", f.name.c_str(),
                static_cast<unsigned long long>(f.frames),
                static_cast<unsigned long long>(f.calls));
    bool ok = true;
    for (int ch = 0; ch < 2; ++ch) {
        const RecoveryStats& s = f.stats[ch];
        std::printf("  channel %d: %llu outputs checked, %llu failed, peak |out| %.7f; %llu bursts,"
                    " %llu recovered; first finite output at most %llu frames after a burst"
                    " (mean %.1f), recovery deadline at most %llu frames after\n",
                    ch, static_cast<unsigned long long>(s.checked),
                    static_cast<unsigned long long>(s.failures), s.peak,
                    static_cast<unsigned long long>(s.bursts),
                    static_cast<unsigned long long>(s.recovered),
                    static_cast<unsigned long long>(s.maxToFinite),
                    s.bursts > 0 ? s.sumToFinite / static_cast<double>(s.bursts) : 0.0,
                    static_cast<unsigned long long>(s.maxToDeadline));
        ok = ok && s.failures == 0 && s.checked > 0;
    }
    return ok;
}

// Every burst but one still in progress at the very end must have recovered.
bool allRecovered(std::initializer_list<const FormReport*> forms) {
    bool ok = true;
    for (int ch = 0; ch < 2; ++ch) {
        std::uint64_t bursts = 0, recovered = 0;
        for (const FormReport* f : forms) {
            bursts += f->stats[ch].bursts;
            recovered += f->stats[ch].recovered;
        }
        ok = ok && recovered + 1 >= bursts;
    }
    return ok;
}

template <typename Run> std::thread timed(double& seconds, Run run) {
    return std::thread([&seconds, run] {
        const auto start = std::chrono::steady_clock::now();
        run();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovrane_soak FRAMES [SEED]\n");
        return 2;
    }
    const std::uint64_t frames = std::strtoull(argv[1], nullptr, 10);
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;

    // A warm-up of both forms on their own threads first, long enough for the periodic state
    // saves, so that the starting peak includes every buffer and allocation the run needs.
    double vstSeconds = 0.0, auSeconds = 0.0;
    resetPeakAllocations();
    {
        VstReport vst;
        FormReport au{"Audio Unit"};
        std::thread v = timed(vstSeconds, [&] { soakVst(1 << 21, seed + 100, vst); });
        std::thread a = timed(auSeconds, [&] { soakAu(1 << 21, seed + 200, au); });
        v.join();
        a.join();
    }
    const long rssStart = peakRssKiB();
    const LiveAllocations heapStart = liveAllocations();
    resetPeakAllocations();
    VstReport vst;
    FormReport au{"Audio Unit"};
    std::thread v = timed(vstSeconds, [&] { soakVst(frames, seed, vst); });
    std::thread a = timed(auSeconds, [&] { soakAu(frames, seed + 1000, au); });
    v.join();
    a.join();
    const long rssEnd = peakRssKiB();
    const LiveAllocations heapEnd = liveAllocations();

    const std::uint64_t vstFrames = vst.path32.frames + vst.path64.frames;
    std::printf("seed %llu; VST thread %.1f s, %.1f ns per stereo frame; Audio Unit thread %.1f s,"
                " %.1f ns per stereo frame\n",
                static_cast<unsigned long long>(seed), vstSeconds, 1e9 * vstSeconds / vstFrames,
                auSeconds, 1e9 * auSeconds / au.frames);
    bool ok = print(vst.path32);
    ok = print(vst.path64) && ok;
    ok = print(au) && ok;
    ok = allRecovered({&vst.path32, &vst.path64}) && allRecovered({&au}) && ok;
    // The heap must come back to where it started, and its peak over the long run must not exceed
    // the warm-up's (which creates the same instances and saves state the same way) by more than
    // the few transient blocks the two threads may hold at once: a leak per call would show in
    // both. The plug-ins' allocations resolve to this program's counting operators. The peak RSS
    // also counts code pages of rarely taken paths, touched for the first time late in a run, so
    // it only has to stay within a small margin.
    std::printf("heap: %zu blocks, %zu bytes live at the start, %zu blocks, %zu bytes at the end; "
                "peak %zu bytes in the warm-up, %zu in the run\n",
                heapStart.blocks, heapStart.bytes, heapEnd.blocks, heapEnd.bytes,
                heapStart.peakBytes, heapEnd.peakBytes);
    std::printf("peak RSS: %ld KiB at the start, %ld KiB at the end\n", rssStart, rssEnd);
    ok = ok && heapEnd.blocks == heapStart.blocks && heapEnd.bytes == heapStart.bytes;
    ok = ok && heapEnd.peakBytes <= heapStart.peakBytes + kHeapMarginBytes;
    ok = ok && rssEnd - rssStart <= kRssMarginKiB;
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}
