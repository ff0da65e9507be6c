// Tovrane next to installed peer compressors, in the same run on the same stereo test signal at
// 512-frame blocks, each peer set to compress audibly (threshold -24 dB, ratio 4:1, attack 10 ms,
// release 100 ms, or the nearest it offers). Prints ns per stereo frame and each peer's time as a
// multiple of Tovrane's. A peer that is not installed is skipped with a note.

#include <dlfcn.h>
#include <ladspa.h>
#include <lv2/atom/atom.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_counters.h"
#include "blocks.h"
#include "host_error.h"
#include "lv2_plugin.h"
#include "plugin_uris.h"
#include "test_signals.h"
#include "vst_plugin.h"

using namespace tovrane;

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kSignalFrames = 1 << 16;
constexpr double kRate = 48000.0;

const std::vector<float>& testSignal(int channel) {
    static const std::vector<float> l = signals::makeMixedSignal(kSignalFrames, 1);
    static const std::vector<float> r = signals::makeMixedSignal(kSignalFrames, 2);
    return channel == 0 ? l : r;
}

// Drives a processor over the test signal block by block: process(inL, inR, outL, outR).
using StereoProcess = std::function<void(const float*, const float*, float*, float*)>;

void runBlocks(benchmark::State& state, const StereoProcess& process) {
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    std::size_t at = 0;
    for (auto _ : state) {
        // Peers may process in place or keep pointers; copy the block in as a host would.
        std::memcpy(inL.data(), testSignal(0).data() + at, kBlock * sizeof(float));
        std::memcpy(inR.data(), testSignal(1).data() + at, kBlock * sizeof(float));
        process(inL.data(), inR.data(), outL.data(), outR.data());
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        at = (at + kBlock) % (kSignalFrames - kBlock);
    }
    reportPerFrame(state, static_cast<double>(kBlock));
}

void BM_Tovrane(benchmark::State& state) {
    LinkedCoreState core;
    resetLinkedCore(core);
    const CompressorParams params{0.5f, 0.5f, 1.0f};
    runBlocks(state, [&](const float* l, const float* r, float* ol, float* orr) {
        const BlockCoefficients c = computeBlockCoefficients(params, kRate);
        processLinkedBlock32(core, c, {l, r, ol, orr, kBlock});
    });
}

// Tovrane's native Linux VST through its entry, default parameters except Dry/Wet 1.0.
void BM_TovraneVst(benchmark::State& state) {
    tovrane::hosting::VstPlugin plugin(TOVRANE32_PATH);
    plugin.setSampleRate(static_cast<float>(kRate));
    plugin.setBlockSize(static_cast<std::int32_t>(kBlock));
    plugin.resume();
    plugin.setParameter(2, 1.0f);
    AEffect* effect = &plugin.effect();
    runBlocks(state, [&](const float* l, const float* r, float* ol, float* orr) {
        float* inputs[2] = {const_cast<float*>(l), const_cast<float*>(r)};
        float* outputs[2] = {ol, orr};
        effect->processReplacing(effect, inputs, outputs, static_cast<std::int32_t>(kBlock));
    });
}

// Sets a VST parameter to the normalised value whose display reads `target` (displays rise with
// the value), by bisection: the peers' parameter mappings are their own.
void setByDisplay(tovrane::hosting::VstPlugin& plugin, std::int32_t index, double target) {
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 30; ++i) {
        const float mid = 0.5f * (lo + hi);
        plugin.setParameter(index, mid);
        (std::strtod(plugin.parameterDisplay(index).c_str(), nullptr) < target ? lo : hi) = mid;
    }
    plugin.setParameter(index, 0.5f * (lo + hi));
}

// ZamCompX2, its Linux VST 2.4 build, loaded with the project's VST host code.
void BM_ZamCompX2(benchmark::State& state) {
    std::unique_ptr<tovrane::hosting::VstPlugin> plugin;
    try {
        plugin = std::make_unique<tovrane::hosting::VstPlugin>(TOVRANE_ZAMCOMPX2_VST);
    } catch (const std::exception&) {
        state.SkipWithError("ZamCompX2 (VST) not installed");
        return;
    }
    plugin->open();
    plugin->setSampleRate(static_cast<float>(kRate));
    plugin->setBlockSize(static_cast<std::int32_t>(kBlock));
    plugin->resume();
    const std::pair<const char*, double> settings[] = {
        {"Attack", 10.0}, {"Release", 100.0}, {"Ratio", 4.0}, {"Threshold", -24.0}};
    for (std::int32_t i = 0; i < plugin->effect().numParams; ++i) {
        for (const auto& s : settings) {
            if (plugin->parameterName(i) == s.first) {
                setByDisplay(*plugin, i, s.second);
            }
        }
    }
    AEffect* effect = &plugin->effect();
    std::vector<float> sideChain(kBlock, 0.0f);
    runBlocks(state, [&](const float* l, const float* r, float* ol, float* orr) {
        float* inputs[3] = {const_cast<float*>(l), const_cast<float*>(r), sideChain.data()};
        float* outputs[2] = {ol, orr};
        effect->processReplacing(effect, inputs, outputs, static_cast<std::int32_t>(kBlock));
    });
}

// LADSPA: swh's sc4.
void BM_Sc4(benchmark::State& state) {
    void* lib = dlopen(TOVRANE_SC4_PLUGIN, RTLD_NOW);
    auto descriptorOf =
        lib ? reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(lib, "ladspa_descriptor"))
            : nullptr;
    const LADSPA_Descriptor* d = descriptorOf ? descriptorOf(0) : nullptr;
    if (d == nullptr) {
        state.SkipWithError("sc4 (LADSPA) not installed");
        return;
    }
    LADSPA_Handle h = d->instantiate(d, static_cast<unsigned long>(kRate));
    // rms/peak, attack ms, release ms, threshold dB, ratio, knee dB, makeup dB.
    LADSPA_Data controls[] = {0.0f, 10.0f, 100.0f, -24.0f, 4.0f, 3.25f, 0.0f, 0.0f, 0.0f};
    for (unsigned long p = 0; p < 9; ++p) {
        d->connect_port(h, p, &controls[p]);
    }
    if (d->activate) {
        d->activate(h);
    }
    runBlocks(state, [&](const float* l, const float* r, float* ol, float* orr) {
        d->connect_port(h, 9, const_cast<float*>(l));
        d->connect_port(h, 10, const_cast<float*>(r));
        d->connect_port(h, 11, ol);
        d->connect_port(h, 12, orr);
        d->run(h, kBlock);
    });
    d->cleanup(h);
    dlclose(lib);
}

// LV2 through the project's lilv loader, with the features the peers require (URID map, options);
// event ports get an empty sequence in and room for one out.
class Lv2Peer {
  public:
    // bundle: one bundle folder, or empty for the installed ones.
    Lv2Peer(const char* uri, const std::map<std::string, float>& settings,
            const std::string& bundle = "") {
        try {
            plugin_ = std::make_unique<hosting::Lv2Plugin>(bundle, uri);
            instance_ = std::make_unique<hosting::Lv2Instance>(
                *plugin_, kRate, hosting::Lv2HostFeatures::UridMapOptions,
                static_cast<std::uint32_t>(kBlock));
        } catch (const hosting::HostError&) {
            return;
        }
        const std::vector<hosting::Lv2Port>& ports = plugin_->ports();
        controls_.assign(ports.size(), 0.0f);
        events_.assign(ports.size(), std::vector<std::uint64_t>(kEventWords, 0));
        sequence_ = instance_->mapUri(LV2_ATOM__Sequence);
        for (const hosting::Lv2Port& port : ports) {
            if (port.audio) {
                (port.input ? audioIn_ : audioOut_).push_back(port.index);
            } else if (port.atom) {
                instance_->connect(port.index, static_cast<void*>(events_[port.index].data()));
                (port.input ? eventIn_ : eventOut_).push_back(port.index);
            } else if (port.control) {
                float& value = controls_[port.index];
                value = port.defaultValue == port.defaultValue ? port.defaultValue : 0.0f;
                const auto s = settings.find(port.symbol);
                if (s != settings.end()) {
                    value = s->second;
                }
                instance_->connect(port.index, &value);
            }
        }
        silence_.assign(kBlock, 0.0f);
        scratch_.assign(kBlock, 0.0f);
        instance_->activate();
    }
    bool ready() const {
        return instance_ != nullptr && audioIn_.size() >= 2 && audioOut_.size() >= 2;
    }
    void process(const float* l, const float* r, float* ol, float* orr) {
        hosting::Lv2Instance& i = *instance_;
        i.connect(audioIn_[0], l);
        i.connect(audioIn_[1], r);
        for (std::size_t k = 2; k < audioIn_.size(); ++k) { // side chain: silence
            i.connect(audioIn_[k], silence_.data());
        }
        i.connect(audioOut_[0], static_cast<void*>(ol));
        i.connect(audioOut_[1], static_cast<void*>(orr));
        for (std::size_t k = 2; k < audioOut_.size(); ++k) {
            i.connect(audioOut_[k], static_cast<void*>(scratch_.data()));
        }
        // An empty sequence in; out, the capacity the plug-in may fill.
        for (std::uint32_t port : eventIn_) {
            setSequence(port, sizeof(LV2_Atom_Sequence_Body));
        }
        for (std::uint32_t port : eventOut_) {
            setSequence(port, kEventWords * sizeof(std::uint64_t) - sizeof(LV2_Atom));
        }
        i.run(kBlock);
    }

  private:
    static constexpr std::size_t kEventWords = 1024;
    void setSequence(std::uint32_t port, std::size_t bodySize) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(events_[port].data());
        seq->atom.size = static_cast<std::uint32_t>(bodySize);
        seq->atom.type = sequence_;
        seq->body.unit = 0;
        seq->body.pad = 0;
    }

    std::unique_ptr<hosting::Lv2Plugin> plugin_;
    std::unique_ptr<hosting::Lv2Instance> instance_;
    std::uint32_t sequence_ = 0;
    std::vector<float> controls_, silence_, scratch_;
    std::vector<std::vector<std::uint64_t>> events_;
    std::vector<std::uint32_t> audioIn_, audioOut_, eventIn_, eventOut_;
};

void runLv2(benchmark::State& state, const char* uri, const std::map<std::string, float>& settings,
            const char* missing, const std::string& bundle = "") {
    Lv2Peer peer(uri, settings, bundle);
    if (!peer.ready()) {
        state.SkipWithError(missing);
        return;
    }
    runBlocks(state, [&](const float* l, const float* r, float* ol, float* orr) {
        peer.process(l, r, ol, orr);
    });
}

// Tovrane's LV2 bundle from the build tree, through the same loader as the LV2 peers.
void BM_TovraneLv2(benchmark::State& state) {
    runLv2(state, lv2::kStereoUri, {{"dry_wet", 1.0f}}, "the Tovrane LV2 bundle is not built",
           TOVRANE_LV2_BUNDLE);
}

// x42's darc: ratio is a 0..1 control; 0.75 is 4:1 (1 - 1/ratio). Attack and release in seconds.
void BM_Darc(benchmark::State& state) {
    runLv2(state, "http://gareus.org/oss/lv2/darc#stereo",
           {{"threshold", -24.0f}, {"Ratio", 0.75f}, {"attack", 0.01f}, {"release", 0.1f}},
           "darc (LV2) not installed");
}

// LSP's stereo compressor: threshold as a linear level (-24 dB), times in ms.
void BM_LspCompressor(benchmark::State& state) {
    runLv2(state, "http://lsp-plug.in/plugins/lv2/compressor_stereo",
           {{"al", 0.0630957f}, {"cr", 4.0f}, {"at", 10.0f}, {"rt", 100.0f}},
           "LSP Compressor Stereo (LV2) not installed");
}

BENCHMARK(BM_TovraneVst)->Name("peers/Tovrane (VST, native Linux)");
BENCHMARK(BM_TovraneLv2)->Name("peers/Tovrane (LV2, through lilv)");
BENCHMARK(BM_Tovrane)->Name("peers/Tovrane core block form");
BENCHMARK(BM_Sc4)->Name("peers/sc4 (LADSPA)");
BENCHMARK(BM_Darc)->Name("peers/darc (LV2)");
BENCHMARK(BM_LspCompressor)->Name("peers/LSP Compressor Stereo (LV2)");
BENCHMARK(BM_ZamCompX2)->Name("peers/ZamCompX2 (VST)");

// Collects ns per frame of every run, then prints the side-by-side table.
class PeerTable : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.counters.count("ns_per_frame") == 0) {
                continue;
            }
            // The median when repetitions run, else the single run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type == Run::RT_Iteration) {
                const std::string name = run.run_name.function_name;
                if (median || perFrame_.count(name) == 0) {
                    if (perFrame_.count(name) == 0) {
                        order_.push_back(name);
                    }
                    perFrame_[name] = run.counters.at("ns_per_frame").value;
                }
            }
        }
    }
    void printTable() const {
        const double tovrane = order_.empty() ? 0.0 : perFrame_.at(order_.front());
        std::printf("\n%-36s %16s %10s\n", "compressor, 512-frame blocks", "ns/stereo frame",
                    "x Tovrane");
        for (const std::string& name : order_) {
            const double ns = perFrame_.at(name);
            std::printf("%-36s %16.2f %10.2f\n", name.c_str(), ns,
                        tovrane > 0.0 ? ns / tovrane : 0.0);
        }
    }

  private:
    std::map<std::string, double> perFrame_;
    std::vector<std::string> order_; // Tovrane first
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PeerTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    table.printTable();
    benchmark::Shutdown();
    return 0;
}
