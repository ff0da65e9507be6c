/*
 * Reads plug-in descriptions through lilv and makes running instances from them. Lv2Plugin loads a
 * world, finds the plug-in by URI and copies its ports into ports_. Lv2Instance instantiates that
 * plug-in at a sample rate with the chosen features, after which the caller connects ports,
 * activates and runs it. Both constructors hold back what lilv writes to standard error while they
 * work, and report failure as HostError.
 */
#include "lv2_plugin.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "host_error.h"
#include "lilv_messages.h"
#include "lv2_urid_map.h"
#include "shared_library.h"

namespace tovrane::hosting {

namespace {

// A lilv node owned here.
struct Node {
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    // A copy would free the same lilv node twice.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    LilvNode* node;
};

// A null node reads as an empty string, so optional data such as a designation or an author needs
// no check by the caller.
std::string text(const LilvNode* node) {
    return node != nullptr ? lilv_node_as_string(node) : "";
}

std::string fileUri(LilvWorld* world, const std::string& dir) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    Node node(lilv_new_file_uri(world, nullptr, path.c_str()));
    return text(node.node);
}

// Reads the one bundle folder, or everything installed when bundleDir is empty.
LilvWorld* loadWorld(const std::string& bundleDir) {
    // The caller takes over the world and must free it, and with it the plug-in and port data lilv
    // hands out.
    LilvWorld* world = lilv_world_new();
    if (world == nullptr) {
        throw HostError("lilv cannot make a world");
    }
    if (bundleDir.empty()) {
        lilv_world_load_all(world);
    } else {
        Node bundle(lilv_new_uri(world, fileUri(world, bundleDir).c_str()));
        lilv_world_load_bundle(world, bundle.node);
    }
    return world;
}

// The strings are copies, so callers can free the lilv collection as soon as this returns.
std::vector<std::string> uriList(const LilvNodes* nodes) {
    std::vector<std::string> list;
    LILV_FOREACH(nodes, i, nodes) {
        list.push_back(text(lilv_nodes_get(nodes, i)));
    }
    return list;
}

} // namespace

Lv2Plugin::Lv2Plugin(const std::string& bundleDir, const std::string& uri) : uri_(uri) {
    LilvMessages messages;
    // Failures are collected here and thrown at the end, because the destructor does not run for
    // an object whose constructor throws: world_ has to be freed first.
    std::string failure;
    try {
        world_ = loadWorld(bundleDir);
        load(bundleDir);
    } catch (const HostError& e) {
        failure = e.what();
    }
    // A bundle named alone is this plug-in's: anything lilv could not read in it is damage,
    // even where what is left looks whole (lilv drops every port for one without an index).
    // Read with every installed bundle, others' troubles are theirs.
    if (const std::string errors = messages.errors(); !bundleDir.empty() && !errors.empty()) {
        // Overrides a failure caught above, so a plug-in missing from a damaged bundle is reported
        // as damage, in lilv's words.
        failure = "the description in " + bundleDir + " is damaged: lilv says: " + errors;
    }
    if (!failure.empty()) {
        if (world_ != nullptr) {
            lilv_world_free(world_);
        }
        throw HostError(failure);
    }
    // On success, what lilv wrote, including errors about other installed bundles, still reaches
    // standard error.
    messages.passOn();
}

void Lv2Plugin::load(const std::string& bundleDir) {
    {
        Node node(lilv_new_uri(world_, uri_.c_str()));
        // plugin_ belongs to the world: it is not freed by itself and is valid until
        // lilv_world_free.
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node.node);
    }
    if (plugin_ == nullptr) {
        throw HostError("no LV2 plug-in " + uri_ +
                        (bundleDir.empty() ? " installed" : " in " + bundleDir));
    }
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin_);
    // lilv writes these arrays by port index, so each needs a slot for every port.
    std::vector<float> minimum(count), maximum(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin_, minimum.data(), maximum.data(), defaults.data());
    Node audio(lilv_new_uri(world_, LV2_CORE__AudioPort));
    Node control(lilv_new_uri(world_, LV2_CORE__ControlPort));
    Node input(lilv_new_uri(world_, LV2_CORE__InputPort));
    Node atom(lilv_new_uri(world_, LV2_ATOM__AtomPort));
    Node latency(lilv_new_uri(world_, LV2_CORE__reportsLatency));
    Node designation(lilv_new_uri(world_, LV2_CORE__designation));
    for (std::uint32_t p = 0; p < count; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, p);
        Lv2Port info;
        info.index = p;
        info.symbol = text(lilv_port_get_symbol(plugin_, port));
        // The name is a new node to be freed here, unlike the symbol above, which stays with
        // lilv's port.
        LilvNode* name = lilv_port_get_name(plugin_, port);
        info.name = text(name);
        lilv_node_free(name);
        info.audio = lilv_port_is_a(plugin_, port, audio.node);
        info.control = lilv_port_is_a(plugin_, port, control.node);
        info.atom = lilv_port_is_a(plugin_, port, atom.node);
        info.input = lilv_port_is_a(plugin_, port, input.node);
        info.reportsLatency = lilv_port_has_property(plugin_, port, latency.node);
        LilvNodes* designations = lilv_port_get_value(plugin_, port, designation.node);
        // Of several designations the first is taken, and its text is copied before the collection
        // that owns it is freed.
        info.designation = text(lilv_nodes_get_first(designations));
        lilv_nodes_free(designations);
        info.defaultValue = defaults[p];
        info.minimum = minimum[p];
        info.maximum = maximum[p];
        ports_.push_back(info);
    }
}

Lv2Plugin::~Lv2Plugin() {
    lilv_world_free(world_);
}

// Uses a world of its own, so a caller can learn the URIs before choosing one to construct an
// Lv2Plugin with. An empty bundleDir lists everything installed.
std::vector<std::string> Lv2Plugin::bundlePluginUris(const std::string& bundleDir) {
    LilvWorld* world = loadWorld(bundleDir);
    std::vector<std::string> uris;
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
    LILV_FOREACH(plugins, i, plugins) {
        uris.push_back(text(lilv_plugin_get_uri(lilv_plugins_get(plugins, i))));
    }
    lilv_world_free(world);
    return uris;
}

// lilv hands over a new node, which is copied and freed; a plug-in without a name gives an empty
// string.
std::string Lv2Plugin::name() const {
    LilvNode* node = lilv_plugin_get_name(plugin_);
    const std::string s = text(node);
    lilv_node_free(node);
    return s;
}

std::string Lv2Plugin::author() const {
    LilvNode* node = lilv_plugin_get_author_name(plugin_);
    const std::string s = text(node);
    lilv_node_free(node);
    return s;
}

std::string Lv2Plugin::binaryPath() const {
    // The path is allocated by lilv and goes back through lilv_free. A null result becomes an
    // empty string, which libraryTrouble() reports as a description that names no binary.
    char* path = lilv_file_uri_parse(text(lilv_plugin_get_library_uri(plugin_)).c_str(), nullptr);
    const std::string s = path != nullptr ? path : "";
    lilv_free(path);
    return s;
}

std::vector<std::string> Lv2Plugin::requiredFeatures() const {
    LilvNodes* nodes = lilv_plugin_get_required_features(plugin_);
    std::vector<std::string> list = uriList(nodes);
    lilv_nodes_free(nodes);
    return list;
}

std::vector<std::string> Lv2Plugin::optionalFeatures() const {
    LilvNodes* nodes = lilv_plugin_get_optional_features(plugin_);
    std::vector<std::string> list = uriList(nodes);
    lilv_nodes_free(nodes);
    return list;
}

std::uint32_t Lv2Plugin::portIndex(const std::string& symbol) const {
    for (const Lv2Port& port : ports_) {
        if (port.symbol == symbol) {
            return port.index;
        }
    }
    throw HostError(uri_ + " has no port " + symbol);
}

// URID map (the URIs numbered from 1 in the order asked) and the options naming the block length.
struct Lv2Instance::Features {
    // Has to be declared before mapFeature, whose initialiser calls urids.map(): members are
    // initialised in the order they are declared.
    Lv2UridMap urids;
    std::int32_t maxBlock = 0;
    // Zero-filled, so options[1] stays the empty entry that ends an LV2 options array.
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{LV2_URID__map, urids.map()};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    // The last null closes the list; for Lv2HostFeatures::None all three stay null, which makes it
    // an empty list.
    const LV2_Feature* list[3] = {nullptr, nullptr, nullptr};

    Features(Lv2HostFeatures kind, std::uint32_t maxBlockLength) {
        if (kind == Lv2HostFeatures::None) {
            return;
        }
        maxBlock = static_cast<std::int32_t>(maxBlockLength);
        // The option holds the address of maxBlock and not its value, so maxBlock is a member that
        // lives as long as the instance.
        options[0] = {LV2_OPTIONS_INSTANCE,
                      0,
                      urids.id(LV2_BUF_SIZE__maxBlockLength),
                      sizeof maxBlock,
                      urids.id(LV2_ATOM__Int),
                      &maxBlock};
        list[0] = &mapFeature;
        list[1] = &optionsFeature;
    }
};

namespace {

// Why a plug-in's library gives no instance, when the library is the cause, in the words of the
// system's loader as a host opening it sees them ("wrong ELF class", "invalid ELF header"). Empty
// when the library opens and lists the plug-in.
std::string libraryTrouble(const std::string& path, const std::string& uri) {
    if (path.empty()) {
        return "its description names no binary";
    }
    struct stat info {};
    // Checked before loading, so that a missing file is reported in the system's plain words.
    if (stat(path.c_str(), &info) != 0) {
        return "cannot load " + path + ": " + std::strerror(errno);
    }
    std::string reason;
    void* library = openLibrary(path, reason);
    if (library == nullptr) {
        // With path "/x/a.so", the reason "/x/a.so: invalid ELF header" is cut to "invalid ELF
        // header"; the 2 covers the colon and the space.
        if (reason.rfind(path + ": ", 0) == 0) {
            reason.erase(0, path.size() + 2); // the loader names the file too
        }
        return "cannot load " + path + ": " + reason;
    }
    std::string trouble;
    const auto entry =
        reinterpret_cast<LV2_Descriptor_Function>(findSymbol(library, "lv2_descriptor"));
    if (entry == nullptr) {
        trouble = path + " is not an LV2 library: it exports no lv2_descriptor";
    } else {
        bool listed = false;
        // An LV2 library gives its descriptors by index from 0 and ends with null, so the loop
        // stops there or at the first matching URI.
        for (std::uint32_t i = 0; !listed; ++i) {
            const LV2_Descriptor* d = entry(i);
            if (d == nullptr) {
                break;
            }
            listed = d->URI != nullptr && uri == d->URI;
        }
        if (!listed) {
            trouble = path + " does not hold the plug-in " + uri;
        }
    }
    // Closed last, since entry and the descriptors it returns live in the library.
    closeLibrary(library);
    return trouble;
}

// %g drops needless zeros, so 44100.0 reads "44100".
std::string rateText(double rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

} // namespace

Lv2Instance::Lv2Instance(const Lv2Plugin& plugin, double sampleRate, Lv2HostFeatures features,
                         std::uint32_t maxBlockLength)
    : features_(std::make_unique<Features>(features, maxBlockLength)) {
    LilvMessages messages;
    instance_ = lilv_plugin_instantiate(plugin.lilvPlugin(), sampleRate, features_->list);
    if (instance_ == nullptr) {
        // Also gives standard error back before libraryTrouble() opens the library again.
        messages.finish(); // lilv's line on a library it could not open says less than ours
        // An empty trouble rules the library out as the cause, and the message then names the
        // plug-in and the rate.
        const std::string trouble = libraryTrouble(plugin.binaryPath(), plugin.uri());
        throw HostError(!trouble.empty() ? trouble
                                         : plugin.uri() + " refused to instantiate at " +
                                               rateText(sampleRate) + " Hz");
    }
    messages.passOn();
}

// LV2 wants an active instance deactivated before its cleanup, which lilv_instance_free performs.
Lv2Instance::~Lv2Instance() {
    if (active_) {
        lilv_instance_deactivate(instance_);
    }
    lilv_instance_free(instance_);
}

// Passes an empty feature list, so false can also come from a feature the plug-in needs or a
// library that does not load, not only from the rate.
bool Lv2Instance::instantiates(const Lv2Plugin& plugin, double sampleRate) {
    const LV2_Feature* none[] = {nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin.lilvPlugin(), sampleRate, none);
    if (instance == nullptr) {
        return false;
    }
    lilv_instance_free(instance);
    return true;
}

// The plug-in keeps this pointer and uses it in run(), so the data must stay valid until the port
// is connected elsewhere.
void Lv2Instance::connect(std::uint32_t port, void* data) {
    lilv_instance_connect_port(instance_, port, data);
}

// Asks the same map the plug-in receives with UridMapOptions, so both sides agree on the numbers;
// a URI not seen before is added.
std::uint32_t Lv2Instance::mapUri(const char* uri) {
    return features_->urids.id(uri);
}

void Lv2Instance::activate() {
    lilv_instance_activate(instance_);
    // Tells the destructor that a deactivate is still owed.
    active_ = true;
}

void Lv2Instance::deactivate() {
    lilv_instance_deactivate(instance_);
    active_ = false;
}

} // namespace tovrane::hosting
