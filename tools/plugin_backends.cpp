/*
 * Ties each plug-in kind to its default path and its open and print functions in one constant
 * table, so callers choose a backend by a lookup instead of branching.
 */
#include "plugin_backends.h"

// TOVRANE_VST_PLUGIN_RELATIVE, TOVRANE_AU_PLUGIN_RELATIVE, TOVRANE_LV2_BUNDLE_RELATIVE and
// TOVRANE_VST3_BUNDLE_RELATIVE come from the build.

namespace tovrane::tools {

namespace {
const PluginBackend kBackends[] = {
    {PluginKind::Vst, TOVRANE_VST_PLUGIN_RELATIVE, openVstProcessor, printVstInfo},
    {PluginKind::Au, TOVRANE_AU_PLUGIN_RELATIVE, openAuProcessor, printAuInfo},
    {PluginKind::Lv2, TOVRANE_LV2_BUNDLE_RELATIVE, openLv2StereoProcessor, printLv2StereoInfo},
    {PluginKind::Lv2Mono, TOVRANE_LV2_BUNDLE_RELATIVE, openLv2MonoProcessor, printLv2MonoInfo},
    {PluginKind::Vst3, TOVRANE_VST3_BUNDLE_RELATIVE, openVst3Processor, printVst3Info},
};
} // namespace

const PluginBackend& pluginBackend(PluginKind kind) {
    for (const PluginBackend& b : kBackends) {
        if (b.kind == kind) {
            return b;
        }
    }
    // Reached only when no row matches the kind; the first row, VST, then serves as fallback.
    return kBackends[0];
}

} // namespace tovrane::tools
