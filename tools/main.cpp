// tovrane: renders audio files through the Tovrane plug-ins, loaded as a host loads them.

#include <cstdio>
#include <exception>

#include "command_error.h"
#include "command_line.h"
#include "demo_command.h"
#include "info_command.h"
#include "render_command.h"

using namespace tovrane::tools;

int main(int argc, char** argv) {
    try {
        const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (line.helpRequested) {
            std::fputs(helpText(line.command).c_str(), stdout);
            return 0;
        }
        switch (line.command) {
        case Command::Render:
            return runRender(line.render);
        case Command::Info:
            return runInfo(line.info);
        case Command::Demo:
            return runDemo(line.demo);
        case Command::Help:
            break;
        }
        return 0;
    } catch (const CommandError& e) {
        std::fprintf(stderr, "tovrane: %s\n", e.what());
        return static_cast<int>(e.status());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovrane: %s\n", e.what());
        return 1;
    }
}
