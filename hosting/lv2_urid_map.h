#pragma once

// The URID map a host hands to a plug-in, or to lilv reading a state: URIs numbered from 1 in the
// order they are first asked for.

#include <string>
#include <vector>

#include <lv2/urid/urid.h>

namespace tovrane::hosting {

class Lv2UridMap {
  public:
    Lv2UridMap() {
        map_.handle = this;
        map_.map = mapUri;
    }
    // The feature's handle points at the map itself.
    Lv2UridMap(const Lv2UridMap&) = delete;
    Lv2UridMap& operator=(const Lv2UridMap&) = delete;

    LV2_URID_Map* map() { return &map_; }
    LV2_URID id(const char* uri) { return mapUri(this, uri); }

  private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
        std::vector<std::string>& uris = static_cast<Lv2UridMap*>(handle)->uris_;
        for (std::size_t i = 0; i < uris.size(); ++i) {
            if (uris[i] == uri) {
                return static_cast<LV2_URID>(i + 1);
            }
        }
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }

    LV2_URID_Map map_{};
    std::vector<std::string> uris_;
};

} // namespace tovrane::hosting
