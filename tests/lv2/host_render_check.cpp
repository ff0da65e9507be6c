// The real-host script's helper: writes the test signal as a WAV file, finds and renders what
// Ardour's export did, and compares a host's render with the project's own.
//
//   tovrane_lv2_host_check signal OUT.wav RATE CHANNELS FRAMES [LEAD]
//       the mixed test signal (bursts beyond full scale, quiet passages, silence, near-silence),
//       one seed per channel, 32-bit float, after LEAD frames of digital silence
//   tovrane_lv2_host_check compare HOST.wav OURS.wav LEAD LATENCY ULPS [SETTLE SETTLE_ULPS]
//       HOST frame i against OURS frame LEAD + LATENCY + i, every channel, over the frames both
//       have; passes when every sample is within ULPS float steps (SETTLE_ULPS over the first
//       SETTLE frames) and no other shift from -4 to 4 matches better (the host applied LATENCY
//       frames of compensation). Prints one line.
//   tovrane_lv2_host_check lead HOST.wav IN.wav linked|per-channel COMP SPEED WET LATENCY FROM TO
//       the frames of digital silence, FROM to TO, that the host ran the plug-in over before IN
//       (stereo) to give HOST (lead_search.h): linked for the stereo plug-ins, per-channel for
//       the mono one on a stereo track; LATENCY as for compare. Prints the number.
//   tovrane_lv2_host_check sequence IN.wav OUT.wav BUNDLE stereo|mono COMP SPEED WET LEAD BEFORE...
//       IN (stereo) through the bundle's stereo or mono plug-in with the calls of Ardour 7's
//       export (export_sequence_render.h): BEFORE frames of silence per instance before its last
//       activation, then LEAD frames of silence and IN
//   tovrane_lv2_host_check meter IN.wav BLOCK COMP SPEED WET
//       the gain-reduction meter's reading (dB) after the last of the runs of BLOCK frames a host
//       makes of IN.wav, from tovrane's gain trace of the stereo plug-in's envelope
// The two renders' noise seeds differ, so their dither differs by up to a float step each. The
// tiny-input guard feeds the noise into the envelope too: after digital silence in front
// (LEAD), the envelope holds seed-dependent values for its memory of three periods, which moves
// the gain by a few float steps; SETTLE covers that stretch.
// Exit status 0 pass, 1 mismatch, 2 usage or unreadable file.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export_sequence_render.h"
#include "gain_meter.h"
#include "host_error.h"
#include "lead_search.h"
#include "test_signals.h"
#include "wet_gain_trace.h"

namespace {

struct Audio {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

bool readWav(const std::string& path, Audio& audio) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    // Float files come back unscaled and unclipped.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    audio.samples.resize(static_cast<std::size_t>(got) * info.channels);
    return true;
}

int writeWav(const std::string& path, int rate, int channels,
             const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 2;
    }
    const auto frames = static_cast<sf_count_t>(interleaved.size() / channels);
    const sf_count_t wrote = sf_writef_float(file, interleaved.data(), frames);
    sf_close(file);
    return wrote == frames ? 0 : 2;
}

int writeSignal(const std::string& path, int rate, int channels, std::size_t frames,
                std::size_t lead) {
    std::vector<float> interleaved((lead + frames) * channels, 0.0f);
    for (int c = 0; c < channels; ++c) {
        const std::vector<float> s = tovrane::signals::makeMixedSignal(frames, 21 + c);
        for (std::size_t i = 0; i < frames; ++i) {
            // A quiet saw under everything keeps every sample far above the tiny-input guard's
            // threshold, whose noise would otherwise move the envelope by the seeds.
            const double floor = 1e-3 * ((static_cast<double>(i % 200) + 0.5) / 100.0 - 1.0);
            interleaved[(lead + i) * channels + c] = static_cast<float>(s[i] + floor);
        }
    }
    return writeWav(path, rate, channels, interleaved);
}

// Float steps between two floats; huge for a NaN or opposite infinities.
std::int64_t floatSteps(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX / 2;
    }
    auto ordered = [](float f) {
        std::int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? static_cast<std::int64_t>(INT32_MIN) - i : static_cast<std::int64_t>(i);
    };
    return std::llabs(ordered(a) - ordered(b));
}

// Where the input is (near) silent the tiny-input guard feeds the generator's words into the
// envelope and the output, so two renders with other noise seeds differ there by more than float
// steps, though never beyond the guard's level: at most 2^32 * 1.18e-17 times the largest
// make-up gain (about 8.06), some 4.1e-7.
constexpr float kGuardReach = 4.2e-7f;

bool bothWithinGuardReach(float a, float b) {
    return std::fabs(a) <= kGuardReach && std::fabs(b) <= kGuardReach;
}

struct Match {
    std::size_t frames = 0;
    std::int64_t maxSteps = 0;
    std::int64_t maxSettleSteps = 0; // over the first SETTLE frames
    std::size_t outside = 0;         // samples beyond the allowed steps
    std::size_t worstFrame = 0;
    int worstChannel = 0;
    float worstHost = 0.0f;
    float worstOurs = 0.0f;
};

Match compareAt(const Audio& host, const Audio& ours, long shift, std::int64_t ulps,
                std::size_t settle, std::int64_t settleUlps) {
    Match m;
    const long oursFrames = static_cast<long>(ours.frames());
    for (std::size_t i = 0; i < host.frames(); ++i) {
        const long j = static_cast<long>(i) + shift;
        if (j < 0) {
            continue;
        }
        if (j >= oursFrames) {
            break;
        }
        ++m.frames;
        for (int c = 0; c < host.channels; ++c) {
            const std::int64_t d = floatSteps(host.samples[i * host.channels + c],
                                              ours.samples[j * ours.channels + c]);
            const float a = host.samples[i * host.channels + c];
            const float b = ours.samples[j * ours.channels + c];
            const std::int64_t allowed = i < settle ? settleUlps : ulps;
            if (d > allowed && !bothWithinGuardReach(a, b)) {
                ++m.outside;
                if (d > m.maxSteps) {
                    m.maxSteps = d;
                    m.worstFrame = i;
                    m.worstChannel = c;
                    m.worstHost = a;
                    m.worstOurs = b;
                }
            } else if (m.outside == 0 && i >= settle) {
                m.maxSteps = std::max(m.maxSteps, bothWithinGuardReach(a, b) ? 0 : d);
            } else if (i < settle && !bothWithinGuardReach(a, b)) {
                m.maxSettleSteps = std::max(m.maxSettleSteps, d);
            }
        }
    }
    return m;
}

int compare(const std::string& hostPath, const std::string& oursPath, long lead, long latency,
            std::int64_t ulps, std::size_t settle, std::int64_t settleUlps) {
    Audio host, ours;
    if (!readWav(hostPath, host) || !readWav(oursPath, ours)) {
        return 2;
    }
    if (host.channels != ours.channels || host.rate != ours.rate) {
        std::printf("FAIL: %d channels at %d Hz from the host, %d at %d Hz from ours\n",
                    host.channels, host.rate, ours.channels, ours.rate);
        return 1;
    }
    const Match m = compareAt(host, ours, lead + latency, ulps, settle, settleUlps);
    long bestShift = latency;
    std::size_t bestOutside = m.outside;
    for (long s = -4; s <= 4; ++s) {
        const Match other = compareAt(host, ours, lead + s, ulps, settle, settleUlps);
        if (other.outside < bestOutside) {
            bestOutside = other.outside;
            bestShift = s;
        }
    }
    const bool pass = m.frames > 0 && m.outside == 0 && bestShift == latency &&
                      m.frames + 8 >= std::min(host.frames(), ours.frames() - lead);
    char where[160] = "";
    if (m.outside) {
        std::snprintf(where, sizeof where,
                      " (%zu samples beyond %lld; frame %zu channel %d: %.9g, ours %.9g)",
                      m.outside, static_cast<long long>(ulps), m.worstFrame, m.worstChannel,
                      static_cast<double>(m.worstHost), static_cast<double>(m.worstOurs));
    }
    char settled[96] = "";
    if (settle > 0) {
        std::snprintf(settled, sizeof settled, " (%lld over the first %zu frames)",
                      static_cast<long long>(m.maxSettleSteps), settle);
    }
    std::printf("%s: %zu frames x %d channels, largest difference %lld float steps%s%s, latency "
                "compensated %ld frames (expected %ld)\n",
                pass ? "pass" : "FAIL", m.frames, host.channels, static_cast<long long>(m.maxSteps),
                settled, where, bestShift, latency);
    return pass ? 0 : 1;
}

int meter(const std::string& path, std::size_t block, float comp, float speed, float wet) {
    Audio in;
    if (!readWav(path, in) || in.frames() == 0 || block == 0) {
        return 2;
    }
    tovrane::tools::EffectSettings settings;
    settings[tovrane::kParamComp] = comp;
    settings[tovrane::kParamSpeed] = speed;
    settings[tovrane::kParamDryWet] = wet;
    tovrane::tools::WetGainTrace trace(settings, in.rate, in.channels,
                                       tovrane::tools::EnvelopeLink::Linked);
    const std::size_t lastRun = (in.frames() - 1) / block * block;
    double lowest = trace.makeUp();
    for (std::size_t i = 0; i < in.frames(); ++i) {
        double low = 0.0, high = 0.0;
        trace.step(&in.samples[i * in.channels], low, high);
        if (i >= lastRun) {
            lowest = std::min(lowest, low);
        }
    }
    std::printf("%.3f\n", static_cast<double>(tovrane::gainReductionDb(lowest / trace.makeUp())));
    return 0;
}

int lead(const std::vector<std::string>& a) {
    Audio host, input;
    if (!readWav(a[1], host) || !readWav(a[2], input)) {
        return 2;
    }
    if (host.channels != 2 || input.channels != 2 || (a[3] != "linked" && a[3] != "per-channel")) {
        std::fprintf(stderr, "lead: two channels each, and linked or per-channel\n");
        return 2;
    }
    tovrane::hostcheck::LeadSearch search;
    search.envelopes = a[3] == "linked" ? tovrane::hostcheck::Envelopes::Linked
                                        : tovrane::hostcheck::Envelopes::PerChannel;
    search.params.comp = std::strtof(a[4].c_str(), nullptr);
    search.params.speed = std::strtof(a[5].c_str(), nullptr);
    search.params.dryWet = std::strtof(a[6].c_str(), nullptr);
    search.rate = input.rate;
    search.latency = std::atol(a[7].c_str());
    search.from = std::atol(a[8].c_str());
    search.to = std::atol(a[9].c_str());
    const long found = tovrane::hostcheck::findLead(search, host.samples, input.samples);
    if (found < 0) {
        std::fprintf(stderr, "lead: nothing to compare\n");
        return 2;
    }
    std::printf("%ld\n", found);
    return 0;
}

int sequence(const std::vector<std::string>& a) {
    Audio input;
    if (!readWav(a[1], input) || input.channels != 2 || (a[4] != "stereo" && a[4] != "mono")) {
        std::fprintf(stderr, "sequence: a stereo input, and stereo or mono\n");
        return 2;
    }
    tovrane::hostcheck::ExportSequence s;
    s.bundle = a[3];
    s.stereo = a[4] == "stereo";
    s.settings[tovrane::kParamComp] = std::strtof(a[5].c_str(), nullptr);
    s.settings[tovrane::kParamSpeed] = std::strtof(a[6].c_str(), nullptr);
    s.settings[tovrane::kParamDryWet] = std::strtof(a[7].c_str(), nullptr);
    s.rate = input.rate;
    s.lead = std::atol(a[8].c_str());
    for (std::size_t k = 9; k < a.size(); ++k) {
        s.before.push_back(std::atol(a[k].c_str()));
    }
    try {
        return writeWav(a[2], input.rate, 2,
                        tovrane::hostcheck::renderExportSequence(s, input.samples));
    } catch (const tovrane::hosting::HostError& e) {
        std::fprintf(stderr, "sequence: %s\n", e.what());
        return 2;
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() >= 5 && a[0] == "signal") {
        return writeSignal(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str()),
                           std::strtoul(a[4].c_str(), nullptr, 10),
                           a.size() > 5 ? std::strtoul(a[5].c_str(), nullptr, 10) : 0);
    }
    if ((a.size() == 6 || a.size() == 8) && a[0] == "compare") {
        const bool settle = a.size() == 8;
        return compare(a[1], a[2], std::atol(a[3].c_str()), std::atol(a[4].c_str()),
                       std::atoll(a[5].c_str()),
                       settle ? std::strtoul(a[6].c_str(), nullptr, 10) : 0,
                       settle ? std::atoll(a[7].c_str()) : 0);
    }
    if (a.size() >= 9 && a[0] == "sequence") {
        return sequence(a);
    }
    if (a.size() == 10 && a[0] == "lead") {
        return lead(a);
    }
    if (a.size() == 6 && a[0] == "meter") {
        return meter(a[1], std::strtoul(a[2].c_str(), nullptr, 10),
                     std::strtof(a[3].c_str(), nullptr), std::strtof(a[4].c_str(), nullptr),
                     std::strtof(a[5].c_str(), nullptr));
    }
    std::fprintf(stderr,
                 "usage: tovrane_lv2_host_check signal OUT.wav RATE CHANNELS FRAMES [LEAD]\n"
                 "       tovrane_lv2_host_check compare HOST.wav OURS.wav LEAD LATENCY ULPS"
                 " [SETTLE SETTLE_ULPS]\n"
                 "       tovrane_lv2_host_check lead HOST.wav IN.wav linked|per-channel COMP SPEED"
                 " WET LATENCY FROM TO\n"
                 "       tovrane_lv2_host_check sequence IN.wav OUT.wav BUNDLE stereo|mono COMP"
                 " SPEED WET LEAD BEFORE...\n"
                 "       tovrane_lv2_host_check meter IN.wav BLOCK COMP SPEED WET\n");
    return 2;
}
