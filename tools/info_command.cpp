#include "info_command.h"

#include <cstdio>
#include <string>

#include "au_plugin.h"
#include "command_error.h"
#include "host_error.h"
#include "plugin_location.h"
#include "vst_plugin.h"

namespace tovrane::tools {

namespace {

std::string fourCharacters(std::int32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<std::uint32_t>(code) >> shift) & 0xFFu);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

std::string vstFlagNames(std::int32_t flags) {
    static const std::pair<std::int32_t, const char*> names[] = {
        {1 << 0, "hasEditor"}, {1 << 4, "canReplacing"},  {1 << 5, "programChunks"},
        {1 << 8, "isSynth"},   {1 << 9, "noSoundInStop"}, {1 << 12, "canDoubleReplacing"},
    };
    std::string text;
    std::int32_t known = 0;
    for (const auto& [bit, name] : names) {
        known |= bit;
        if (flags & bit) {
            text += text.empty() ? name : std::string(", ") + name;
        }
    }
    if (flags & ~known) {
        char other[32];
        std::snprintf(other, sizeof other, "%sother 0x%X", text.empty() ? "" : ", ",
                      static_cast<unsigned>(flags & ~known));
        text += other;
    }
    return text.empty() ? "none" : text;
}

void printVst(const std::string& path) {
    hosting::VstPlugin plugin(path);
    plugin.open();
    const AEffect& e = plugin.effect();
    std::printf("VST plug-in %s\n", path.c_str());
    std::printf("  effect name      %s\n", plugin.effectName().c_str());
    std::printf("  vendor           %s\n", plugin.vendorString().c_str());
    std::printf("  product          %s\n", plugin.productString().c_str());
    std::printf("  vendor version   %d\n", static_cast<int>(plugin.vendorVersion()));
    std::printf("  unique ID        '%s' (0x%08X)\n", fourCharacters(e.uniqueID).c_str(),
                static_cast<unsigned>(e.uniqueID));
    std::printf("  version          %d\n", static_cast<int>(e.version));
    std::printf("  VST version      %ld\n", static_cast<long>(plugin.dispatch(58)));
    std::printf("  category         %ld\n", static_cast<long>(plugin.dispatch(35)));
    std::printf("  inputs, outputs  %d, %d\n", static_cast<int>(e.numInputs),
                static_cast<int>(e.numOutputs));
    std::printf("  latency          %d samples\n", static_cast<int>(e.initialDelay));
    std::printf("  programs         %d\n", static_cast<int>(e.numPrograms));
    std::printf("  flags            0x%X: %s\n", static_cast<unsigned>(e.flags),
                vstFlagNames(e.flags).c_str());
    std::printf("  parameters       %d, host range 0 to 1\n", static_cast<int>(e.numParams));
    for (std::int32_t i = 0; i < e.numParams; ++i) {
        std::printf("    %d  %-8s value %.6f  display %-9s label \"%s\"\n", static_cast<int>(i),
                    plugin.parameterName(i).c_str(), static_cast<double>(plugin.getParameter(i)),
                    plugin.parameterDisplay(i).c_str(), plugin.parameterLabel(i).c_str());
    }
}

void printAu(const std::string& path) {
    hosting::AuPlugin plugin(path);
    const std::uint32_t version = plugin.version();
    std::printf("Audio Unit %s\n", path.c_str());
    std::printf("  component codes  %s\n", plugin.componentCodes().c_str());
    std::printf("  version          0x%08X (%u.%u.%u)\n", version, version >> 16,
                (version >> 8) & 0xFFu, version & 0xFFu);
    std::printf("  inputs, outputs  any equal channel count, one kernel per channel\n");
    std::printf("  latency          %g s\n", plugin.latencySeconds());
    std::printf("  tail time        %g s\n", plugin.tailSeconds());
    std::printf("  parameters\n");
    for (std::uint32_t id = 0;; ++id) {
        hosting::AuPlugin::ParameterInfo info;
        if (plugin.parameterInfo(id, info) != 0) {
            break;
        }
        float value = 0.0f;
        plugin.getParameter(id, value);
        std::printf("    %u  %-8s value %g  range %g to %g  default %g  unit %u  flags 0x%08X\n",
                    id, info.name.c_str(), static_cast<double>(value),
                    static_cast<double>(info.minValue), static_cast<double>(info.maxValue),
                    static_cast<double>(info.defaultValue), info.unit, info.flags);
    }
}

} // namespace

int runInfo(const InfoOptions& options) {
    const std::string path = pluginPath(options.plugin);
    try {
        if (options.plugin.kind == PluginKind::Vst) {
            printVst(path);
        } else {
            printAu(path);
        }
    } catch (const hosting::HostError& e) {
        throw CommandError(ExitStatus::Plugin, e.what());
    }
    return 0;
}

} // namespace tovrane::tools
