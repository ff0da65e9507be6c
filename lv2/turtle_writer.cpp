// Writes the bundle's manifest.ttl, tovrane.ttl and presets.ttl from the parameter table, the port
// layout and the factory presets, at build time:  tovrane_lv2_turtle BUNDLE_DIR

#include <cstdio>
#include <fstream>
#include <string>

#include "bypass_switch.h"
#include "factory_presets.h"
#include "gain_meter.h"
#include "parameter_table.h"
#include "port_layout.h"

namespace {

using namespace tovrane;
using namespace tovrane::lv2;

// Heads tovrane.ttl. A prefix used in the plug-in descriptions must be declared here, or a Turtle
// parser rejects the file.
const char* const kPrefixes = R"(@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .

)";

// A Turtle decimal: always with a point, so that it reads as a number of the same type.
std::string decimal(float value) {
    // Nine significant digits are enough for a float to read back as the same value. For example,
    // 20 prints as "20" and becomes "20.0", 0.5 stays "0.5", and a result with an exponent such as
    // "1e-05" is left alone.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos) {
        s += ".0";
    }
    return s;
}

// Writes the parameters with their table position as the port index, which is how connectPort
// reads it, and then the latency port. Each block ends with a semicolon, so the plug-in's
// statement stays open for the ports that follow.
std::string controlPorts() {
    std::string t;
    for (int k = 0; k < kParamCount; ++k) {
        const ParameterInfo& p = kParameters[k];
        t += "    lv2:port [\n"
             "        a lv2:InputPort, lv2:ControlPort ;\n"
             "        lv2:index " +
             std::to_string(k) +
             " ;\n"
             "        lv2:symbol \"" +
             p.symbol +
             "\" ;\n"
             "        lv2:name \"" +
             p.name +
             "\" ;\n"
             "        lv2:default " +
             decimal(p.defaultValue) +
             " ;\n"
             "        lv2:minimum " +
             decimal(p.minimum) +
             " ;\n"
             "        lv2:maximum " +
             decimal(p.maximum) +
             " ;\n"
             "    ] ;\n";
    }
    // The latency port is marked lv2:integer, so its maximum is printed through an int: 1.0f
    // becomes "1", not a decimal. It has no default, being an output.
    t += "    lv2:port [\n"
         "        a lv2:OutputPort, lv2:ControlPort ;\n"
         "        lv2:index " +
         std::to_string(kLatencyPort) +
         " ;\n"
         "        lv2:symbol \"latency\" ;\n"
         "        lv2:name \"Latency\" ;\n"
         "        lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
         "        units:unit units:frame ;\n"
         "        lv2:minimum 0 ;\n"
         "        lv2:maximum " +
         std::to_string(static_cast<int>(kLatencyFrames)) +
         " ;\n"
         "    ] ;\n";
    return t;
}

// The meter output and the bypass switch, after the audio ports.
std::string addedPorts(std::uint32_t gainReduction, std::uint32_t enabled) {
    // These ports are written ahead of the audio ports although their indices are higher;
    // lv2:index decides the position, not the order in the file. With three controls the latency
    // port is 3 and the audio ports start at 4, so the stereo plug-in has its meter at 8 and its
    // switch at 9, the mono one at 6 and 7. The text ends with a semicolon, leaving the statement
    // open.
    return "    lv2:port [\n"
           "        a lv2:OutputPort, lv2:ControlPort ;\n"
           "        lv2:index " +
           std::to_string(gainReduction) +
           " ;\n"
           "        lv2:symbol \"" +
           kGainReductionSymbol +
           "\" ;\n"
           "        lv2:name \"Gain reduction\" ;\n"
           "        rdfs:comment \"The deepest reduction of the processed signal's gain during "
           "the last run, before make-up gain: 0 dB none, " +
           decimal(kGainMeterFloorDb) +
           " dB (the floor) also for a gain closed completely.\" ;\n"
           "        units:unit units:db ;\n"
           "        lv2:default 0.0 ;\n"
           "        lv2:minimum " +
           decimal(kGainMeterFloorDb) +
           " ;\n"
           "        lv2:maximum 0.0 ;\n"
           "    ] ;\n"
           "    lv2:port [\n"
           "        a lv2:InputPort, lv2:ControlPort ;\n"
           "        lv2:index " +
           std::to_string(enabled) +
           " ;\n"
           "        lv2:symbol \"" +
           kEnabledSymbol +
           "\" ;\n"
           "        lv2:name \"Enabled\" ;\n"
           "        rdfs:comment \"Off: the input delayed by the latency, crossfaded over " +
           std::to_string(kBypassFadeFrames) +
           " frames at a switch.\" ;\n"
           "        lv2:designation lv2:enabled ;\n"
           "        lv2:portProperty lv2:toggled ;\n"
           "        lv2:default 1 ;\n"
           "        lv2:minimum 0 ;\n"
           "        lv2:maximum 1 ;\n"
           "    ] ;\n";
}

// The index comes from the position in the array, so the array's order must match the constants in
// port_layout.h: out_l is the third entry, k = 2, which gives kFirstAudioPort + 2, the value of
// kOutLeft. The size N is deduced from the array, so the two cannot drift apart.
template <std::size_t N>
std::string audioPorts(const AudioPort (&ports)[N], const std::string& uri) {
    std::string t;
    for (std::size_t k = 0; k < N; ++k) {
        const AudioPort& p = ports[k];
        t += "    lv2:port [\n"
             "        a lv2:" +
             std::string(p.input ? "InputPort" : "OutputPort") +
             ", lv2:AudioPort ;\n"
             "        lv2:index " +
             std::to_string(kFirstAudioPort + k) +
             " ;\n"
             "        lv2:symbol \"" +
             p.symbol +
             "\" ;\n"
             "        lv2:name \"" +
             p.name + "\" ;\n";
        // Ports with a role join the input or output group of the given plug-in URI, under the
        // same "#in" and "#out" names that pluginsTurtle declares. The mono ports have no role and
        // skip this.
        if (p.groupRole != nullptr) {
            t += "        pg:group <" + uri + (p.input ? "#in" : "#out") +
                 "> ;\n"
                 "        lv2:designation pg:" +
                 p.groupRole + " ;\n";
        }
        // The last port ends with a full stop, which closes the whole plug-in statement. This
        // function therefore has to come last among the port writers.
        t += "    ]" + std::string(k + 1 < N ? " ;\n" : " .\n");
    }
    return t;
}

// Opens a plug-in's statement and leaves it open with a semicolon; the port writers must follow.
// Name and comment go between quotes unescaped, so they must contain no quote, backslash or line
// break.
std::string pluginHead(const std::string& uri, const char* name, const char* comment) {
    return "<" + uri +
           ">\n"
           "    a lv2:Plugin, lv2:CompressorPlugin, doap:Project ;\n"
           "    doap:name \"" +
           name +
           "\" ;\n"
           "    rdfs:comment \"" +
           comment +
           "\" ;\n"
           "    doap:maintainer [ foaf:name \"veldhaven\" ] ;\n"
           "    lv2:minorVersion 0 ;\n"
           "    lv2:microVersion 0 ;\n"
           "    lv2:optionalFeature lv2:hardRTCapable ;\n";
}

// Declares the two stereo port groups first, each as a complete statement, then one statement per
// plug-in: head, control ports, added ports, audio ports. The mono plug-in has no groups and so no
// main input or output group.
std::string pluginsTurtle() {
    const std::string stereo = kStereoUri;
    const std::string mono = kMonoUri;
    std::string t = kPrefixes;
    t += "<" + stereo +
         "#in>\n"
         "    a pg:StereoGroup, pg:InputGroup ;\n"
         "    lv2:symbol \"in\" ;\n"
         "    rdfs:label \"Input\" .\n\n"
         "<" +
         stereo +
         "#out>\n"
         "    a pg:StereoGroup, pg:OutputGroup ;\n"
         "    lv2:symbol \"out\" ;\n"
         "    rdfs:label \"Output\" ;\n"
         "    pg:source <" +
         stereo + "#in> .\n\n";
    t += pluginHead(stereo, "Tovrane", "Stereo compressor: one envelope for both channels.");
    t += "    pg:mainInput <" + stereo +
         "#in> ;\n"
         "    pg:mainOutput <" +
         stereo + "#out> ;\n";
    // The local strings named stereo and mono do not hide the namespaces here, because a name
    // before :: is looked up among namespaces and types, not variables.
    t += controlPorts() + addedPorts(stereo::kGainReduction, stereo::kEnabled) +
         audioPorts(stereo::kAudioPorts, stereo) + "\n";
    t += pluginHead(mono, "Tovrane Mono", "Mono compressor: one instance per channel.");
    t += controlPorts() + addedPorts(mono::kGainReduction, mono::kEnabled) +
         audioPorts(mono::kAudioPorts, mono);
    return t;
}

// The preset's name becomes part of a URI, so it must hold characters that are valid there and be
// unique within the table. The plug-in's URI in front keeps the same preset distinct for each
// plug-in.
std::string presetUri(const char* plugin, const FactoryPreset& preset) {
    return std::string(plugin) + "#preset-" + preset.name;
}

// Shared by manifest.ttl and presets.ttl, so it must cover the prefixes used in both.
constexpr const char* kPresetPrefixes =
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";

// A preset's subject, type, plug-in and label, as the manifest and the presets file both state
// them; the caller ends the statement.
std::string presetHead(const char* plugin, const FactoryPreset& preset) {
    return "<" + presetUri(plugin, preset) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" +
           plugin + "> ;\n    rdfs:label \"" + preset.label + "\" ;\n";
}

// Each plug-in's factory presets: the three controls, by symbol.
std::string presetsTurtle() {
    std::string t = kPresetPrefixes;
    for (const char* uri : {kStereoUri, kMonoUri}) {
        for (const FactoryPreset& preset : kFactoryPresets) {
            // The comment is left without a separator, because the first port supplies the
            // semicolon.
            t += presetHead(uri, preset) + "    rdfs:comment \"" + preset.what + "\"";
            for (int k = 0; k < kParamCount; ++k) {
                // The ports form one object list: the first opens with " ; lv2:port [" and the
                // others with " , [", so three controls give one lv2:port with three bracketed
                // nodes before the full stop. The values are matched to symbols by parameter
                // index.
                t += std::string(k == 0 ? " ;\n    lv2:port [\n" : " , [\n") +
                     "        lv2:symbol \"" + kParameters[k].symbol +
                     "\" ;\n"
                     "        pset:value " +
                     decimal(preset.values[k]) + " ;\n    ]";
            }
            t += " .\n\n";
        }
    }
    return t;
}

// Hosts read the manifest first, to discover what the bundle holds, so it names each plug-in and
// preset and points to the file with the details. The file names given here must match those main
// writes.
std::string manifestTurtle() {
    std::string t = kPresetPrefixes;
    for (const char* uri : {kStereoUri, kMonoUri}) {
        t += "<" + std::string(uri) +
             ">\n"
             "    a lv2:Plugin ;\n"
             "    lv2:binary <" +
             kBinaryName +
             "> ;\n"
             "    rdfs:seeAlso <tovrane.ttl> .\n\n";
        for (const FactoryPreset& preset : kFactoryPresets) {
            t += presetHead(uri, preset) + "    rdfs:seeAlso <presets.ttl> .\n\n";
        }
    }
    return t;
}

bool writeFile(const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends as they are on every platform.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closed before the check, so that an error while flushing the last buffered text counts as
    // well. A failed open also ends up here, since the stream stays in its failed state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "tovrane_lv2_turtle: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

// Returns 2 for wrong usage, 1 when a file could not be written and 0 on success. The directory
// must exist already, as opening a file does not create it. Writing stops at the first failure,
// and files written before it stay in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovrane_lv2_turtle BUNDLE_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    return writeFile(dir + "/manifest.ttl", manifestTurtle()) &&
                   writeFile(dir + "/tovrane.ttl", pluginsTurtle()) &&
                   writeFile(dir + "/presets.ttl", presetsTurtle())
               ? 0
               : 1;
}
