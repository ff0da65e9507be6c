// The floor under the block forms: only the values that one sample hands to the next, stepped by
// the core's own operations, with every stage that can run beside them worked out before timing.
// No block form that steps these values sample by sample can take less per frame; bench/FLOOR.md
// gives the latencies of these chains on the measured processor and what the figures say.
//
// Carried from sample to sample:
//  - the envelope's phase (an add; at a period end a subtract) and accumulator (an add of the
//    detector value times the step); the points move only at a period end;
//  - each channel's generator word: three shift-and-xor steps;
//  - each channel's held sample, but only where the clip stage acts on it (beyond the clip level,
//    or a flag still set): elsewhere the held sample is the gain output one frame late, a delay.
// The guard, detector, curve, gain and dither stages feed nothing back, so their results (the
// detector values and the gain outputs) come from the per-sample chain once, before timing.
//
// BM_ChainLatency gives the latency of single instructions of these chains, and of an integer add
// (one cycle), which tells the clock.

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <benchmark/benchmark.h>

#include "bench_signal.h"
#include "chains.h"

using namespace tovrane;

namespace {

constexpr double kRate = 48000.0;

// One channel's clip stage as the block forms see it. gain[i + 1] is the gain output of frame i
// behind the reset held sample in gain[0]; acts[i + 1] tells whether the clip stage acts on frame
// i (acts[0] = 0), where the block forms call clipStep.
struct ClipTrack {
    std::vector<double> gain{0.0};
    std::vector<std::uint8_t> acts{0};

    void record(ClipState& clip, double y) {
        acts.push_back(clip.wasPositiveClip || clip.wasNegativeClip ||
                       beyondClipLevel(y));
        gain.push_back(y);
        clipStep(clip, y);
    }
};

// What the chains of a form read: per frame the detector value of each envelope, and each
// channel's clip track, from the per-sample chain over the whole test signal.
struct LinkedTrack {
    std::vector<double> detector;
    ClipTrack left, right;
};

struct ChannelTrack {
    std::vector<double> detector;
    ClipTrack clip;
};

const LinkedTrack& linkedTrack() {
    static const LinkedTrack track = [] {
        const std::vector<float>& inL = benchSignal<float>(0);
        const std::vector<float>& inR = benchSignal<float>(1);
        const BlockCoefficients c = computeBlockCoefficients({}, kRate);
        LinkedCoreState s;
        resetLinkedCore(s);
        LinkedTrack t;
        for (std::size_t i = 0; i < kBenchSignalFrames; ++i) {
            const double xl = guardInput(inL[i], s.noiseLeft);
            const double xr = guardInput(inR[i], s.noiseRight);
            const double d = largerMagnitude(std::fabs(xl), std::fabs(xr));
            const double r = envelopeStep(s.envelope, d, c);
            t.detector.push_back(d);
            t.left.record(s.clipLeft, gainStage(xl, r, c));
            t.right.record(s.clipRight, gainStage(xr, r, c));
            advanceNoise(s.noiseLeft);
            advanceNoise(s.noiseRight);
        }
        return t;
    }();
    return track;
}

struct ChannelTracks {
    ChannelTrack channel[2];
};

const ChannelTrack& channelTrack(int channel) {
    static const ChannelTracks tracks = [] {
        const BlockCoefficients c = computeBlockCoefficients({}, kRate);
        ChannelTracks all;
        for (int k = 0; k < 2; ++k) {
            const std::vector<float>& in = benchSignal<float>(k);
            ChannelTrack& t = all.channel[k];
            ChannelCoreState s;
            resetChannelCore(s);
            for (std::size_t i = 0; i < kBenchSignalFrames; ++i) {
                const double x = guardInput(in[i], s.noise);
                const double r = envelopeStep(s.envelope, std::fabs(x), c);
                t.detector.push_back(std::fabs(x));
                t.clip.record(s.clip, gainStage(x, r, c));
                advanceNoise(s.noise);
            }
        }
        return all;
    }();
    return tracks.channel[channel];
}

// The carried part of envelopeStep: the step itself, whose reduction value goes unused, so that
// the compiler drops the curve and keeps the phase, the accumulator and the period ends.
inline void envelopeChain(EnvelopeState& env, double d, const BlockCoefficients& c) {
    static_cast<void>(envelopeStep(env, d, c));
}

// The generator step in a general register. The empty statement holds the word there, so that the
// compiler cannot pack two channels' words into one vector register (where this processor's
// shifts and exclusive ors take longer).
inline void wordChain(NoiseState& noise) {
    advanceNoise(noise);
#if defined(__GNUC__)
    asm("" : "+r"(noise.value));
#endif
}

#if defined(__SSE2__)
// Both channels' words in the low lanes of one vector register, as the stereo block form carries
// them through its envelope loop.
inline __m128i wordPairChain(__m128i v) {
    v = _mm_xor_si128(v, _mm_slli_epi32(v, 13));
    v = _mm_xor_si128(v, _mm_srli_epi32(v, 17));
    return _mm_xor_si128(v, _mm_slli_epi32(v, 5));
}
#endif

// The held sample through frame i: clipStep where the clip stage acts, after taking up the
// previous gain output where it did not act on the frame before (its flags are clear there).
inline void heldChain(ClipState& clip, const ClipTrack& t, std::size_t i) {
    if (t.acts[i + 1] != 0) {
        if (t.acts[i] == 0) {
            clip.held = t.gain[i];
        }
        static_cast<void>(clipStep(clip, t.gain[i + 1]));
    }
}

enum Chain : unsigned { kEnvelope = 1, kWords = 2, kHeld = 4, kEveryChain = 7 };
enum class Words { general, vectorPair };

struct LinkedChains {
    EnvelopeState envelope;
    NoiseState left, right;
    ClipState clipLeft, clipRight;
};

// Frames [at, at + n) of the stereo-linked form (the same carried values at 32 and 64 bits: the
// 64-bit path advances both generators too). State is copied in and out so that it stays in
// registers across the loop.
template <unsigned Chains, Words Form>
void linkedChains(LinkedChains& state, const LinkedTrack& t, const BlockCoefficients& c,
                  std::size_t at, std::size_t n) {
    LinkedChains s = state;
#if defined(__SSE2__)
    __m128i pair =
        _mm_set_epi32(0, 0, static_cast<int>(s.right.value), static_cast<int>(s.left.value));
#endif
    for (std::size_t i = at; i < at + n; ++i) {
        if constexpr ((Chains & kEnvelope) != 0) {
            envelopeChain(s.envelope, t.detector[i], c);
        }
        if constexpr ((Chains & kWords) != 0) {
            if constexpr (Form == Words::general) {
                wordChain(s.left);
                wordChain(s.right);
            } else {
#if defined(__SSE2__)
                pair = wordPairChain(pair);
#endif
            }
        }
        if constexpr ((Chains & kHeld) != 0) {
            heldChain(s.clipLeft, t.left, i);
            heldChain(s.clipRight, t.right, i);
        }
    }
#if defined(__SSE2__)
    if constexpr (Form == Words::vectorPair) {
        s.left.value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(pair));
        s.right.value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(pair, 4)));
    }
#endif
    state = s;
}

template <unsigned Chains, Words Form> void BM_ChainFloorLinked(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const LinkedTrack& t = linkedTrack();
    const BlockCoefficients c = computeBlockCoefficients({}, kRate);
    LinkedChains s;
    s.left.value = 0x9E3779B9u; // any nonzero words
    s.right.value = 0x7F4A7C15u;
    walkBenchSignal(state, block, [&](std::size_t at) {
        linkedChains<Chains, Form>(s, t, c, at, block);
        benchmark::DoNotOptimize(s);
    });
}

struct ChannelChains {
    EnvelopeState envelope;
    NoiseState word;
    ClipState clip;
};

// Frames [at, at + n) of the per-channel form for one channel, as the channel form runs long
// blocks, or for two side by side with their phases in step, as the pair form runs short ones.
// Each channel steps its own copy of the common phase: the second add runs beside the first and
// lengthens no chain. Two named copies, not an array, so that the state stays in registers.
template <std::size_t Channels>
void channelChains(ChannelChains (&state)[Channels], const ChannelTrack& first,
                   const ChannelTrack& second, const BlockCoefficients& c, std::size_t at,
                   std::size_t n) {
    static_assert(Channels == 1 || Channels == 2, "one channel or a pair");
    ChannelChains a = state[0];
    ChannelChains b = state[Channels - 1];
    for (std::size_t i = at; i < at + n; ++i) {
        envelopeChain(a.envelope, first.detector[i], c);
        wordChain(a.word);
        heldChain(a.clip, first.clip, i);
        if constexpr (Channels == 2) {
            envelopeChain(b.envelope, second.detector[i], c);
            wordChain(b.word);
            heldChain(b.clip, second.clip, i);
        }
    }
    state[0] = a;
    state[Channels - 1] = Channels == 2 ? b : a;
}

// Per sample of one channel.
template <std::size_t Channels> void BM_ChainFloorChannel(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const BlockCoefficients c = computeBlockCoefficients({}, kRate);
    ChannelChains s[Channels];
    for (std::size_t k = 0; k < Channels; ++k) {
        s[k].word.value = 0x9E3779B9u + static_cast<std::uint32_t>(k); // any nonzero words
    }
    const ChannelTrack& first = channelTrack(0);
    const ChannelTrack& second = channelTrack(1);
    walkBenchSignal(state, block, [&](std::size_t at) {
        channelChains(s, first, second, c, at, block);
        benchmark::DoNotOptimize(s);
    });
    reportPerFrame(state, static_cast<double>(block * Channels));
}

BENCHMARK_TEMPLATE(BM_ChainFloorLinked, kEveryChain, Words::general)
    ->Name("BM_ChainFloor/linked")
    ->Arg(512)
    ->Arg(32);
BENCHMARK_TEMPLATE(BM_ChainFloorLinked, kEnvelope, Words::general)
    ->Name("BM_ChainFloor/envelope")
    ->Arg(512);
BENCHMARK_TEMPLATE(BM_ChainFloorLinked, kWords, Words::general)
    ->Name("BM_ChainFloor/words")
    ->Arg(512);
BENCHMARK_TEMPLATE(BM_ChainFloorLinked, kHeld, Words::general)
    ->Name("BM_ChainFloor/held")
    ->Arg(512);
BENCHMARK_TEMPLATE(BM_ChainFloorChannel, 1)->Name("BM_ChainFloor/channel")->Arg(512);
BENCHMARK_TEMPLATE(BM_ChainFloorChannel, 2)->Name("BM_ChainFloor/channel_pair")->Arg(512);
#if defined(__SSE2__)
BENCHMARK_TEMPLATE(BM_ChainFloorLinked, kEveryChain, Words::vectorPair)
    ->Name("BM_ChainFloor/linked_vector_words")
    ->Arg(512);
BENCHMARK_TEMPLATE(BM_ChainFloorLinked, kWords, Words::vectorPair)
    ->Name("BM_ChainFloor/vector_words")
    ->Arg(512);
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Latency of one instruction: a run of it, each one waiting for the one before. Per iteration
// 64 blocks of 16, so that the loop's own work hides beside the run.
#define TOVRANE_16(x) x x x x x x x x x x x x x x x x
constexpr int kChainedOps = 64 * 16;

template <typename Run> void latencyOf(benchmark::State& state, Run&& run) {
    for (auto _ : state) {
        for (int k = 0; k < 64; ++k) {
            run();
        }
    }
    state.counters["ns_per_op"] =
        benchmark::Counter(double(kChainedOps) * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One cycle on every x86-64 processor: its figure is the clock period.
void BM_ChainLatencyIntegerAdd(benchmark::State& state) {
    std::uint64_t a = 0;
    latencyOf(state, [&] { asm volatile(TOVRANE_16("add $1, %0\n\t") : "+r"(a)); });
}

void BM_ChainLatencyDoubleAdd(benchmark::State& state) {
    double a = 1.0;
    const double b = 1e-300;
    latencyOf(state, [&] { asm volatile(TOVRANE_16("addsd %1, %0\n\t") : "+x"(a) : "x"(b)); });
}

void BM_ChainLatencyDoubleMultiply(benchmark::State& state) {
    double a = 1.0;
    const double b = 1.0;
    latencyOf(state, [&] { asm volatile(TOVRANE_16("mulsd %1, %0\n\t") : "+x"(a) : "x"(b)); });
}

void BM_ChainLatencyVectorXor(benchmark::State& state) {
    __m128i a = _mm_set1_epi32(1);
    const __m128i b = _mm_set1_epi32(3);
    latencyOf(state, [&] { asm volatile(TOVRANE_16("pxor %1, %0\n\t") : "+x"(a) : "x"(b)); });
}

void BM_ChainLatencyVectorShift(benchmark::State& state) {
    __m128i a = _mm_set1_epi32(1);
    latencyOf(state, [&] { asm volatile(TOVRANE_16("pslld $1, %0\n\t") : "+x"(a)); });
}

void BM_ChainLatencyIntegerShift(benchmark::State& state) {
    std::uint32_t a = 1;
    latencyOf(state, [&] { asm volatile(TOVRANE_16("shl $1, %0\n\t") : "+r"(a)); });
}

BENCHMARK(BM_ChainLatencyIntegerAdd);
BENCHMARK(BM_ChainLatencyIntegerShift);
BENCHMARK(BM_ChainLatencyDoubleAdd);
BENCHMARK(BM_ChainLatencyDoubleMultiply);
BENCHMARK(BM_ChainLatencyVectorXor);
BENCHMARK(BM_ChainLatencyVectorShift);
#endif

} // namespace
