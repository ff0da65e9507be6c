// tovrane: renders audio files through the Tovrane plug-ins, loaded as a host loads them.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "command_error.h"
#include "command_line.h"
#include "demo_command.h"
#include "info_command.h"
#include "render_command.h"

using namespace tovrane::tools;

namespace {
// Standard output is where info and the summaries go: a failed write there is a failure too.
int finishStandardOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tovrane: cannot write standard output: %s\n", std::strerror(errno));
        return status == 0 ? static_cast<int>(ExitStatus::Output) : status;
    }
    return status;
}

int run(int argc, char** argv) {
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
} // namespace

int main(int argc, char** argv) {
    return finishStandardOutput(run(argc, argv));
}
