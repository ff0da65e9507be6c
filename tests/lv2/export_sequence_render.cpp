/*
 * Plays two-channel interleaved audio through the LV2 plug-in in the order of calls an exporting
 * host makes, and returns the interleaved output. Instances are created right after rand is
 * seeded, run over silence, activated a last time and then fed the audio block by block. Stereo
 * uses one instance for both channels, mono one instance per channel. The result is longer than
 * the input by the lead-in silence.
 */
#include "export_sequence_render.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "lv2_plugin.h"
#include "parameter_table.h"
#include "plugin_uris.h"

namespace tovrane::hostcheck {

namespace {

constexpr std::uint32_t kBlock = 1024;

// The plug-in keeps the addresses of these floats, so an instance must not move once constructed.
// The list below therefore holds pointers, which stay valid when it grows.
struct Instance {
    hosting::Lv2Instance lv2;
    std::array<float, kParamCount> controls;
    float latency = 0.0f;
    float meter = 0.0f;
    float enabled = 1.0f;
    Instance(const hosting::Lv2Plugin& plugin, const ExportSequence& s)
        : lv2(plugin, s.rate), controls(s.settings.values) {
        for (int k = 0; k < kParamCount; ++k) {
            lv2.connect(plugin.portIndex(kParameters[k].symbol),
                        &controls[static_cast<std::size_t>(k)]);
        }
        lv2.connect(plugin.portIndex("latency"), &latency);
        lv2.connect(plugin.portIndex("gain_reduction"), &meter);
        lv2.connect(plugin.portIndex("enabled"), &enabled);
    }
};

} // namespace

std::vector<float> renderExportSequence(const ExportSequence& s, const std::vector<float>& input) {
    const hosting::Lv2Plugin plugin(s.bundle, s.stereo ? lv2::kStereoUri : lv2::kMonoUri);
    const std::vector<std::uint32_t> ins =
        s.stereo ? std::vector<std::uint32_t>{plugin.portIndex("in_l"), plugin.portIndex("in_r")}
                 : std::vector<std::uint32_t>{plugin.portIndex("in")};
    const std::vector<std::uint32_t> outs =
        s.stereo ? std::vector<std::uint32_t>{plugin.portIndex("out_l"), plugin.portIndex("out_r")}
                 : std::vector<std::uint32_t>{plugin.portIndex("out")};
    const std::size_t channels = 2;
    const std::size_t perInstance = s.stereo ? 2 : 1;

    // The plug-in draws its noise seeds from rand at instantiation. Seeding here and creating the
    // instances in channel order gives each one the same seeds on every call.
    std::srand(1);
    std::vector<std::unique_ptr<Instance>> instances;
    for (std::size_t k = 0; k < channels / perInstance; ++k) {
        instances.push_back(std::make_unique<Instance>(plugin, s));
    }

    // Silence, in place, as Ardour runs the instances before the last activation.
    std::vector<float> silence(kBlock, 0.0f);
    for (std::size_t k = 0; k < instances.size(); ++k) {
        hosting::Lv2Instance& i = instances[k]->lv2;
        // A count is rounded up to whole blocks: 1500 frames give two runs, 2048 frames in all. An
        // instance without an entry in before gets none.
        for (long done = 0; done < (k < s.before.size() ? s.before[k] : 0); done += kBlock) {
            // The previous run wrote its output over this buffer, so it has to be cleared before
            // it can serve as silent input again.
            std::fill(silence.begin(), silence.end(), 0.0f);
            for (std::uint32_t p : ins) {
                i.connect(p, silence.data());
            }
            for (std::uint32_t p : outs) {
                i.connect(p, static_cast<void*>(silence.data()));
            }
            i.activate();
            i.run(kBlock);
            i.deactivate();
        }
        // This activation stays in force for all the audio below, and an instance that ran no
        // silence gets it too.
        i.activate();
    }

    // The division drops an incomplete last frame: 7 samples make 3 frames.
    const std::size_t inputFrames = input.size() / channels;
    const std::size_t total = static_cast<std::size_t>(s.lead) + inputFrames;
    std::vector<std::vector<float>> in(channels, std::vector<float>(total, 0.0f));
    std::vector<std::vector<float>> out(channels, std::vector<float>(total, 0.0f));
    for (std::size_t f = 0; f < inputFrames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            in[c][static_cast<std::size_t>(s.lead) + f] = input[f * channels + c];
        }
    }
    for (std::size_t at = 0; at < total; at += kBlock) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, total - at));
        for (std::size_t k = 0; k < instances.size(); ++k) {
            hosting::Lv2Instance& i = instances[k]->lv2;
            for (std::size_t p = 0; p < perInstance; ++p) {
                // The channel is k * perInstance + p: stereo has k = 0 with p = 0 and 1, mono has
                // k = 0 and 1 with p = 0. The ports are reconnected for each block because the
                // position moves on.
                i.connect(ins[p], in[k * perInstance + p].data() + at);
                i.connect(outs[p], static_cast<void*>(out[k * perInstance + p].data() + at));
            }
            i.run(n);
        }
    }

    std::vector<float> interleaved(total * channels);
    for (std::size_t f = 0; f < total; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            interleaved[f * channels + c] = out[c][f];
        }
    }
    // The latency port's value is not applied, so the output keeps the plug-in's delay.
    return interleaved;
}

} // namespace tovrane::hostcheck
