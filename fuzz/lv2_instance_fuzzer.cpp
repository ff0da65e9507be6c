// Drives one instance of either LV2 plug-in of the bundle, loaded through lilv as a host loads
// it, with a sequence of host calls.
//
// Input: a first byte picks the plug-in (bit 0: stereo or mono) and the sample rate (bits 1-3,
// one of eight rates hosts use), then a sequence of operations, each one selector byte followed
// by its fields:
//   0  a control value: port byte (modulo the three controls), value as an unusual sample
//   1  connect: port byte (any index, past the last port too), target byte: nothing, the
//      port's own buffer, or for audio ports one of the other audio buffers (in place, crossed)
//   2  run: frame count u16 (0 to 600), samples for every audio input
//   3  activate or deactivate, whichever the instance is not
//   4  a second instance at a rate from the input (u64 bits or an ordinary rate), freed again
// Only sequences the LV2 rules allow are made (run only while active). Checked besides memory
// safety: a run writes its frames and nothing past them, the latency port reads 1 after a run,
// an instance exists exactly for a finite positive rate, and after all of it, with valid
// controls, the instance compresses again, to finite output within the clip level.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_stream.h"
#include "fuzz_check.h"
#include "lv2_plugin.h"
#include "plugin_uris.h"
#include "resident_module.h"
#include "unusual_samples.h"

using tovrane::fuzz::ByteStream;
using tovrane::fuzz::decodeSample;
using tovrane::hosting::Lv2Instance;
using tovrane::hosting::Lv2Plugin;
using tovrane::hosting::Lv2Port;

namespace {

constexpr std::uint32_t kMaxFrames = 600;
constexpr float kSentinel = 12345.0f;
constexpr double kRates[8] = {8000, 22050, 44100, 48000, 88200, 96000, 192000, 384000};

const Lv2Plugin& plugin(bool stereo) {
    static const Lv2Plugin stereoPlugin(TOVRANE_LV2_BUNDLE, tovrane::lv2::kStereoUri);
    static const Lv2Plugin monoPlugin(TOVRANE_LV2_BUNDLE, tovrane::lv2::kMonoUri);
    return stereo ? stereoPlugin : monoPlugin;
}

class Session {
  public:
    Session(const Lv2Plugin& p, double rate) : plugin_(p), instance_(p, rate), rate_(rate) {
        const std::size_t count = p.ports().size();
        buffers_.resize(count);
        connected_.assign(count, nullptr);
        for (const Lv2Port& port : p.ports()) {
            buffers_[port.index].assign(port.audio ? kMaxFrames + 1 : 1, 0.0f);
            if (port.control && port.input) {
                buffers_[port.index][0] = port.defaultValue;
            }
            if (port.reportsLatency) {
                latencyPort_ = port.index;
            }
            connect(port.index, buffers_[port.index].data());
        }
    }

    void connect(std::uint32_t port, float* data) {
        instance_.connect(port, data);
        if (port < connected_.size()) {
            connected_[port] = data;
        }
    }

    void setControl(ByteStream& in) {
        const std::uint32_t control = in.u8() % 3;
        buffers_[control][0] = decodeSample<float>(in);
    }

    void reconnect(ByteStream& in) {
        const std::uint32_t port = in.u8() % (plugin_.ports().size() + 2);
        const std::uint8_t target = in.u8();
        if (port >= plugin_.ports().size()) {
            instance_.connect(port, buffers_[0].data()); // an index the plug-in must ignore
            return;
        }
        float* data = nullptr;
        if (target % 3 == 1) {
            data = buffers_[port].data();
        } else if (target % 3 == 2 && plugin_.ports()[port].audio) {
            std::vector<std::uint32_t> audio;
            for (const Lv2Port& p : plugin_.ports()) {
                if (p.audio) {
                    audio.push_back(p.index);
                }
            }
            data = buffers_[audio[(target / 3) % audio.size()]].data();
        }
        connect(port, data);
    }

    void run(ByteStream& in) {
        if (!instance_.active()) {
            return;
        }
        const std::uint32_t frames = in.below(kMaxFrames);
        for (const Lv2Port& port : plugin_.ports()) {
            if (port.audio) {
                std::vector<float>& b = buffers_[port.index];
                std::fill(b.begin(), b.end(), kSentinel);
                if (port.input) {
                    for (std::uint32_t i = 0; i < frames; ++i) {
                        b[i] = decodeSample<float>(in);
                    }
                }
            }
        }
        float* latency = connected_[latencyPort_];
        if (latency != nullptr) {
            *latency = -1.0f;
        }
        instance_.run(frames);
        if (latency != nullptr) {
            FUZZ_CHECK(*latency == 1.0f);
        }
        // Nothing is written past the frames of the run, wherever the ports point.
        for (const Lv2Port& port : plugin_.ports()) {
            if (port.audio) {
                FUZZ_CHECK(buffers_[port.index][frames] == kSentinel);
            }
        }
    }

    void toggleActivation() {
        if (instance_.active()) {
            instance_.deactivate();
        } else {
            instance_.activate();
        }
    }

    // A quiet sine at light compression, full wet: finite, within the clip level and well above
    // zero once the envelope has forgotten what the sequence left in it, which takes as many
    // frames more as the rate is higher (the envelope's periods are fixed in time).
    void checkStillProcesses() {
        for (const Lv2Port& port : plugin_.ports()) {
            connect(port.index, buffers_[port.index].data());
        }
        buffers_[0][0] = 0.1f;
        buffers_[1][0] = 0.5f;
        buffers_[2][0] = 1.0f;
        if (!instance_.active()) {
            instance_.activate();
        }
        constexpr std::uint32_t kFrames = 512;
        const std::uint32_t kBlocks = 4 * static_cast<std::uint32_t>(std::ceil(rate_ / 44100.0));
        double peak = 0.0;
        for (std::uint32_t block = 0; block < kBlocks; ++block) {
            for (const Lv2Port& port : plugin_.ports()) {
                if (port.audio && port.input) {
                    const double sign = port.index % 2 == 0 ? 1.0 : -1.0;
                    for (std::uint32_t i = 0; i < kFrames; ++i) {
                        buffers_[port.index][i] = static_cast<float>(
                            sign * 0.25 * std::sin(0.05 * (block * kFrames + i)));
                    }
                }
            }
            instance_.run(kFrames);
            if (block + 1 < kBlocks) {
                continue;
            }
            for (const Lv2Port& port : plugin_.ports()) {
                if (port.audio && !port.input) {
                    for (std::uint32_t i = kFrames - 128; i < kFrames; ++i) {
                        const float y = buffers_[port.index][i];
                        FUZZ_CHECK(std::isfinite(y) && std::fabs(y) <= 0.96f);
                        peak = std::max(peak, std::fabs(static_cast<double>(y)));
                    }
                }
            }
        }
        FUZZ_CHECK(peak > 0.05);
    }

  private:
    const Lv2Plugin& plugin_;
    Lv2Instance instance_;
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> connected_; // what each port points at now
    std::uint32_t latencyPort_ = 0;
    double rate_;
};

void instantiateAtRate(const Lv2Plugin& p, ByteStream& in) {
    const double rate = (in.u8() & 1) ? in.f64() : static_cast<double>(in.u32());
    const bool usable = std::isfinite(rate) && rate > 0.0;
    FUZZ_CHECK(Lv2Instance::instantiates(p, rate) == usable);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrane::fuzz::keepLoaded(TOVRANE_LV2_BUNDLE "/tovrane.so");
    ByteStream in(data, size);
    const std::uint8_t head = in.u8();
    const Lv2Plugin& p = plugin(head & 1);
    Session session(p, kRates[(head >> 1) & 7]);
    session.toggleActivation();
    while (!in.done()) {
        switch (in.u8() % 5) {
        case 0:
            session.setControl(in);
            break;
        case 1:
            session.reconnect(in);
            break;
        case 2:
            session.run(in);
            break;
        case 3:
            session.toggleActivation();
            break;
        case 4:
            instantiateAtRate(p, in);
            break;
        }
    }
    session.checkStillProcesses();
    return 0;
}
