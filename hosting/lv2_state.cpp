/*
 * Turns lilv states into plain Lv2State values, for the presets of a plug-in or for one file. Both
 * entry points obtain a LilvState and pass it to readState(), which copies the URI and label and
 * has lilv call takeValue() for the port values. One Lv2UridMap serves both loading and reading,
 * since a value's type is a number that has meaning only in the map it was loaded with.
 */
#include "lv2_state.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include "host_error.h"
#include "lv2_urid_map.h"

namespace tovrane::hosting {

namespace {

// Carries both references through the single user pointer lilv passes to takeValue().
struct Reading {
    Lv2UridMap& urids;
    Lv2State& state;
};

// Port values as lilv hands them over: a float, double or int atom.
void takeValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
    Reading& r = *static_cast<Reading*>(user);
    float v = 0.0f;
    // Type and size must both match before the pointer is read; an int atom holding 3 is stored as
    // 3.0f.
    if (type == r.urids.id(LV2_ATOM__Float) && size == sizeof(float)) {
        v = *static_cast<const float*>(value);
    } else if (type == r.urids.id(LV2_ATOM__Double) && size == sizeof(double)) {
        v = static_cast<float>(*static_cast<const double*>(value));
    } else if (type == r.urids.id(LV2_ATOM__Int) && size == sizeof(int32_t)) {
        v = static_cast<float>(*static_cast<const int32_t*>(value));
    } else {
        return; // a value of another type is no port value a control port takes
    }
    r.state.portValues.emplace_back(symbol, v);
}

Lv2State readState(const LilvState* s, Lv2UridMap& urids) {
    Lv2State state;
    state.uri = lilv_node_as_uri(lilv_state_get_uri(s));
    const char* label = lilv_state_get_label(s);
    state.label = label != nullptr ? label : "";
    Reading reading{urids, state};
    lilv_state_emit_port_values(s, takeValue, &reading);
    return state;
}

} // namespace

std::vector<Lv2State> lv2Presets(const Lv2Plugin& plugin) {
    LilvWorld* world = plugin.lilvWorld();
    Lv2UridMap urids;
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(plugin.lilvPlugin(), presetClass);
    std::vector<Lv2State> list;
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        // A bundle's manifest often only points to a preset's own file, which has to be read
        // before the state can be built.
        lilv_world_load_resource(world, preset);
        LilvState* s = lilv_state_new_from_world(world, urids.map(), preset);
        // A preset that yields no state is left out of the list.
        if (s != nullptr) {
            list.push_back(readState(s, urids));
            lilv_state_free(s);
        }
    }
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
    return list;
}

Lv2State lv2StateFromFile(const Lv2Plugin& plugin, const std::string& path) {
    Lv2UridMap urids;
    LilvState* s = lilv_state_new_from_file(plugin.lilvWorld(), urids.map(), nullptr, path.c_str());
    if (s == nullptr) {
        throw HostError("no LV2 state in " + path);
    }
    Lv2State state = readState(s, urids);
    lilv_state_free(s);
    return state;
}

} // namespace tovrane::hosting
