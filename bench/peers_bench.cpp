// Tovrane next to installed peer compressors, in the same run on the same stereo test signal at
// 512-frame blocks, each peer set to compress audibly (threshold -24 dB, ratio 4:1, attack 10 ms,
// release 100 ms, or the nearest it offers). Prints ns per stereo frame and each peer's time as a
// multiple of Tovrane's. A peer that is not installed is skipped with a note.

#include <dlfcn.h>
#include <ladspa.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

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
        processLinkedBlock32(core, c, l, r, ol, orr, kBlock);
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

// LV2 through lilv, with the features the peers require (URID map, options).
class Lv2Peer {
  public:
    Lv2Peer(const char* uri, const std::map<std::string, float>& settings) {
        world_ = lilv_world_new();
        lilv_world_load_all(world_);
        LilvNode* node = lilv_new_uri(world_, uri);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
        lilv_node_free(node);
        if (plugin_ == nullptr) {
            return;
        }
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle self, const char* u) -> LV2_URID {
            auto& uris = static_cast<Lv2Peer*>(self)->uris_;
            for (std::size_t i = 0; i < uris.size(); ++i) {
                if (uris[i] == u) {
                    return static_cast<LV2_URID>(i + 1);
                }
            }
            uris.emplace_back(u);
            return static_cast<LV2_URID>(uris.size());
        };
        maxBlock_ = static_cast<int>(kBlock);
        options_[0] = {LV2_OPTIONS_INSTANCE,
                       0,
                       map_.map(this, LV2_BUF_SIZE__maxBlockLength),
                       sizeof(int),
                       map_.map(this, LV2_ATOM__Int),
                       &maxBlock_};
        options_[1] = LV2_Options_Option{};
        LV2_Feature mapFeature{LV2_URID__map, &map_};
        LV2_Feature optionsFeature{LV2_OPTIONS__options, options_};
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
        instance_ = lilv_plugin_instantiate(plugin_, kRate, features);
        if (instance_ == nullptr) {
            return;
        }
        const std::uint32_t ports = lilv_plugin_get_num_ports(plugin_);
        controls_.assign(ports, 0.0f);
        std::vector<float> defaults(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
        LilvNode* audio = lilv_new_uri(world_, LV2_CORE__AudioPort);
        LilvNode* input = lilv_new_uri(world_, LV2_CORE__InputPort);
        for (std::uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, p);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
            if (lilv_port_is_a(plugin_, port, audio)) {
                (lilv_port_is_a(plugin_, port, input) ? audioIn_ : audioOut_).push_back(p);
                continue;
            }
            controls_[p] = defaults[p] == defaults[p] ? defaults[p] : 0.0f;
            const auto s = settings.find(symbol);
            if (s != settings.end()) {
                controls_[p] = s->second;
            }
            lilv_instance_connect_port(instance_, p, &controls_[p]);
        }
        lilv_node_free(audio);
        lilv_node_free(input);
        silence_.assign(kBlock, 0.0f);
        scratch_.assign(kBlock, 0.0f);
        lilv_instance_activate(instance_);
    }
    ~Lv2Peer() {
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
        lilv_world_free(world_);
    }
    bool ready() const {
        return instance_ != nullptr && audioIn_.size() >= 2 && audioOut_.size() >= 2;
    }
    void process(const float* l, const float* r, float* ol, float* orr) {
        lilv_instance_connect_port(instance_, audioIn_[0], const_cast<float*>(l));
        lilv_instance_connect_port(instance_, audioIn_[1], const_cast<float*>(r));
        for (std::size_t i = 2; i < audioIn_.size(); ++i) { // side chain: silence
            lilv_instance_connect_port(instance_, audioIn_[i], silence_.data());
        }
        lilv_instance_connect_port(instance_, audioOut_[0], ol);
        lilv_instance_connect_port(instance_, audioOut_[1], orr);
        for (std::size_t i = 2; i < audioOut_.size(); ++i) {
            lilv_instance_connect_port(instance_, audioOut_[i], scratch_.data());
        }
        lilv_instance_run(instance_, kBlock);
    }

  private:
    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    LV2_URID_Map map_{};
    std::vector<std::string> uris_;
    int maxBlock_ = 0;
    LV2_Options_Option options_[2]{};
    std::vector<float> controls_, silence_, scratch_;
    std::vector<std::uint32_t> audioIn_, audioOut_;
};

void runLv2(benchmark::State& state, const char* uri, const std::map<std::string, float>& settings,
            const char* missing) {
    Lv2Peer peer(uri, settings);
    if (!peer.ready()) {
        state.SkipWithError(missing);
        return;
    }
    runBlocks(state, [&](const float* l, const float* r, float* ol, float* orr) {
        peer.process(l, r, ol, orr);
    });
}

// x42's darc: ratio is a 0..1 control; 0.75 is 4:1 (1 - 1/ratio). Attack and release in seconds.
void BM_Darc(benchmark::State& state) {
    runLv2(state, "http://gareus.org/oss/lv2/darc#stereo",
           {{"threshold", -24.0f}, {"Ratio", 0.75f}, {"attack", 0.01f}, {"release", 0.1f}},
           "darc (LV2) not installed");
}

BENCHMARK(BM_TovraneVst)->Name("peers/Tovrane (VST, native Linux)");
BENCHMARK(BM_Tovrane)->Name("peers/Tovrane core block form");
BENCHMARK(BM_Sc4)->Name("peers/sc4 (LADSPA)");
BENCHMARK(BM_Darc)->Name("peers/darc (LV2)");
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
