#pragma once

// Loads LV2 plug-ins through lilv, as hosts do: reads a bundle's Turtle, finds the plug-in by URI,
// instantiates it from its binary and talks to the instance only through its descriptor.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>

namespace tovrane::hosting {

struct Lv2Port {
    std::uint32_t index = 0;
    std::string symbol;
    std::string name;
    bool audio = false;
    bool control = false;
    bool atom = false; // an event port (atom sequence), as peers have for their UIs
    bool input = false;
    bool reportsLatency = false;
    std::string designation; // the lv2:designation URI, empty where there is none
    // NaN where the plug-in's data gives none.
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

// One plug-in's description; the lilv world it was read into lives as long as this object.
class Lv2Plugin {
  public:
    // bundleDir names one bundle folder (NAME.lv2/) to read alone; empty reads every installed
    // bundle (LV2_PATH, else the usual places). Throws HostError when the plug-in is not there,
    // or when lilv reported errors reading the bundle named (quoting lilv).
    Lv2Plugin(const std::string& bundleDir, const std::string& uri);
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    // The URIs of the plug-ins in one bundle folder, in lilv's order.
    static std::vector<std::string> bundlePluginUris(const std::string& bundleDir);

    const std::string& uri() const { return uri_; }
    std::string name() const;
    std::string author() const;
    std::string binaryPath() const;
    std::vector<std::string> requiredFeatures() const;
    std::vector<std::string> optionalFeatures() const;
    const std::vector<Lv2Port>& ports() const { return ports_; }
    // The index of the port with this symbol; throws HostError when there is none.
    std::uint32_t portIndex(const std::string& symbol) const;

    const LilvPlugin* lilvPlugin() const { return plugin_; }
    LilvWorld* lilvWorld() const { return world_; }

  private:
    void load(const std::string& bundleDir);

    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    std::string uri_;
    std::vector<Lv2Port> ports_;
};

enum class Lv2HostFeatures {
    None,           // an empty feature list, as several hosts pass
    UridMapOptions, // URID map and options with the block length, as most peers require
};

class Lv2Instance {
  public:
    // Throws HostError when the plug-in refuses (instantiate returns null).
    Lv2Instance(const Lv2Plugin& plugin, double sampleRate,
                Lv2HostFeatures features = Lv2HostFeatures::None,
                std::uint32_t maxBlockLength = 4096);
    ~Lv2Instance(); // deactivates when active, then cleans up
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // Whether the plug-in gives an instance at this rate (it is freed again at once).
    static bool instantiates(const Lv2Plugin& plugin, double sampleRate);

    void connect(std::uint32_t port, void* data);
    void connect(std::uint32_t port, const float* data) {
        connect(port, static_cast<void*>(const_cast<float*>(data)));
    }
    void activate();
    void deactivate();
    bool active() const { return active_; }
    void run(std::uint32_t frames) { lilv_instance_run(instance_, frames); }
    // The number the host's URID map gives a URI (with Lv2HostFeatures::UridMapOptions).
    std::uint32_t mapUri(const char* uri);

  private:
    struct Features;
    std::unique_ptr<Features> features_; // outlives the instance, which may keep pointers into it
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
};

} // namespace tovrane::hosting
