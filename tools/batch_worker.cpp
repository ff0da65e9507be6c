#include "batch_worker.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <unistd.h>

#include "render_command.h"

namespace tovrane::tools {

namespace {

constexpr double kProgressSeconds = 0.05;

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the batch is gone; its end ends this process too
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string reportLine(char kind, const std::string& text) {
    std::string line = std::string(1, kind) + " " + text;
    for (char& c : line) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return line + "\n";
}

void report(int fd, char kind, const std::string& text) {
    writeAll(fd, reportLine(kind, text));
}

} // namespace

void runBatchWorker(const RenderOptions& options, int fd) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastReport = Clock::now();
    const auto framesDone = [&](std::int64_t frames) {
        const Clock::time_point now = Clock::now();
        if (std::chrono::duration<double>(now - lastReport).count() >= kProgressSeconds) {
            report(fd, 'P', std::to_string(frames));
            lastReport = now;
        }
    };
    // The summary is made before the output is put in place and sent once it is there, while
    // the render holds the signals back: a file under its name is always reported as done.
    std::string done;
    const auto summarize = [&](const RenderReport& r) {
        for (const std::string& w : r.warnings) {
            done += reportLine('W', w);
        }
        done += reportLine('S', std::to_string(r.framesRead) + " " + summaryLine(r));
    };
    try {
        renderWithPlugin(
            options, false, [&](const std::string&) { writeAll(fd, done); }, framesDone, summarize);
    } catch (const std::exception& e) { // a CommandError, or what a single render reports too
        report(fd, 'E', e.what());
    }
    // Without the exit handlers: they belong to the batch process this one was copied from.
    _exit(0);
}

WorkerReport parseWorkerReport(const std::string& line) {
    WorkerReport r;
    if (line.size() < 2 || line[1] != ' ') {
        return r;
    }
    std::string rest = line.substr(2);
    if (line[0] == 'P' || line[0] == 'S') {
        char* end = nullptr;
        r.frames = std::strtoll(rest.c_str(), &end, 10);
        if (end == rest.c_str()) {
            return r;
        }
        rest = *end == ' ' ? std::string(end + 1) : std::string(end);
    } else if (line[0] != 'W' && line[0] != 'E') {
        return r;
    }
    r.kind = line[0];
    r.text = rest;
    return r;
}

} // namespace tovrane::tools
