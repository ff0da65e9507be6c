// How much more a frame costs in 32-frame blocks than in 512-frame blocks, through the VST entry
// of one built Tovrane32, or of two side by side (an earlier build against a later one).
//   tovrane_block_ratio [ROUNDS] [PLUGIN_A [PLUGIN_B]]
// Each round times both block sizes of every binary back to back, in slices of about 13,000
// frames, so that a machine whose speed drifts (a shared host) moves all of them alike; the
// ratios and the B/A quotients are taken per round, then their median. Run it pinned to one core
// (taskset). Timed here, asserted nowhere.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_signal.h"
#include "vst_entry_call.h"
#include "vst_plugin.h"

namespace {

constexpr int kShort = 32, kLong = 512;

class Timed {
  public:
    explicit Timed(const std::string& path) : plugin_(path) {
        plugin_.setSampleRate(48000.0f);
        plugin_.resume();
    }

    // ns per frame over `calls` blocks of n frames, walking the bench signal.
    template <typename Sample> double perFrame(int n, int calls) {
        const std::vector<Sample>& l = benchSignal<Sample>(0);
        const std::vector<Sample>& r = benchSignal<Sample>(1);
        std::vector<Sample> outL(n), outR(n);
        AEffect* effect = &plugin_.effect();
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < calls; ++k) {
            // Copies of the pointers: the entries take non-const ones.
            Sample* inputs[2] = {const_cast<Sample*>(l.data() + at_),
                                 const_cast<Sample*>(r.data() + at_)};
            Sample* outputs[2] = {outL.data(), outR.data()};
            processThroughEntry(effect, inputs, outputs, n);
            benchmark::DoNotOptimize(outL.data());
            at_ = (at_ + n) % (kBenchSignalFrames - n);
        }
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        return took.count() / calls / n;
    }

  private:
    tovrane::hosting::VstPlugin plugin_;
    std::size_t at_ = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

template <typename Sample>
void report(const char* path, const std::vector<std::string>& paths, int rounds) {
    std::vector<std::unique_ptr<Timed>> timed;
    for (const std::string& p : paths) {
        timed.push_back(std::make_unique<Timed>(p));
    }
    const std::size_t count = timed.size();
    std::vector<std::vector<double>> shortNs(count), longNs(count), ratio(count);
    std::vector<double> shortQuotient, longQuotient;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> s(count), l(count);
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t b = round % 2 == 0 ? j : count - 1 - j; // alternate who goes first
            s[b] = timed[b]->template perFrame<Sample>(kShort, 12800 / kShort);
            l[b] = timed[b]->template perFrame<Sample>(kLong, 12800 / kLong);
        }
        for (std::size_t b = 0; b < count; ++b) {
            shortNs[b].push_back(s[b]);
            longNs[b].push_back(l[b]);
            ratio[b].push_back(s[b] / l[b]);
        }
        if (count == 2) {
            shortQuotient.push_back(s[1] / s[0]);
            longQuotient.push_back(l[1] / l[0]);
        }
    }
    for (std::size_t b = 0; b < count; ++b) {
        std::printf("%s %c  ns/frame %d: %.3f  %d: %.3f  ratio %d/%d per frame: median %.3f "
                    "(quartiles %.3f, %.3f)\n",
                    path, static_cast<char>('A' + b), kShort, median(shortNs[b]), kLong,
                    median(longNs[b]), kShort, kLong, median(ratio[b]), quantile(ratio[b], 0.25),
                    quantile(ratio[b], 0.75));
    }
    if (count == 2) {
        std::printf("%s B/A  %d: %.3f  %d: %.3f\n", path, kShort, median(shortQuotient), kLong,
                    median(longQuotient));
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::vector<std::string> paths;
    for (int k = 2; k < argc && k < 4; ++k) {
        paths.emplace_back(argv[k]);
    }
    if (paths.empty()) {
        paths.emplace_back(TOVRANE32_PATH);
    }
    try {
        report<float>("processReplacing      ", paths, rounds);
        report<double>("processDoubleReplacing", paths, rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovrane_block_ratio: %s\n", e.what());
        return 1;
    }
    return 0;
}
