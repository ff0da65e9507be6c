#pragma once

// Runs a program as a child process and collects its exit status and output.

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tovrane::tools::testing {

struct ProcessResult {
    int exitStatus = -1; // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Where the child's standard input and output come from and go; empty: the defaults (no input,
// output collected).
struct ProcessStreams {
    std::string stdinFile;  // a file or FIFO opened for reading
    std::string stdinData;  // written through a pipe, when stdinFile is empty
    std::string stdoutFile; // e.g. /dev/full; the output is then not collected
};

inline std::string readWhole(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        for (int c; (c = std::fgetc(f)) != EOF;) {
            text += static_cast<char>(c);
        }
        std::fclose(f);
    }
    return text;
}

// A child started and not yet waited for, in the working directory `scratch` (a directory that
// exists); standard output and error go through files there.
class ChildProcess {
  public:
    // `environment`: NAME=value set in the child beside what it inherits.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& scratch, const ProcessStreams& streams = {},
                 const std::vector<std::string>& environment = {})
        : outPath_(streams.stdoutFile.empty() ? scratch + "/.stdout" : std::string()),
          errPath_(scratch + "/.stderr") {
        int pipeEnds[2] = {-1, -1};
        const bool piped = streams.stdinFile.empty() && !streams.stdinData.empty();
        if (piped && pipe(pipeEnds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            const std::string outTarget = outPath_.empty() ? streams.stdoutFile : outPath_;
            const int out = open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int in = -1;
            if (piped) {
                close(pipeEnds[1]);
                in = pipeEnds[0];
            } else {
                in = open(streams.stdinFile.empty() ? "/dev/null" : streams.stdinFile.c_str(),
                          O_RDONLY);
            }
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            if (chdir(scratch.c_str()) != 0) {
                _exit(126);
            }
            for (const std::string& e : environment) {
                putenv(const_cast<char*>(e.c_str()));
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (piped) {
            close(pipeEnds[0]);
            // The child may stop reading early; that is its business, not a signal for us.
            void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
            std::size_t done = 0;
            while (done < streams.stdinData.size()) {
                const ssize_t n = write(pipeEnds[1], streams.stdinData.data() + done,
                                        streams.stdinData.size() - done);
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            close(pipeEnds[1]);
            std::signal(SIGPIPE, previous);
        }
    }

    pid_t pid() const { return pid_; }

    ProcessResult wait() {
        ProcessResult result;
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            if (WIFEXITED(status)) {
                result.exitStatus = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                result.signal = WTERMSIG(status);
            }
        }
        if (!outPath_.empty()) {
            result.out = readWhole(outPath_);
            unlink(outPath_.c_str());
        }
        result.err = readWhole(errPath_);
        unlink(errPath_.c_str());
        pid_ = -1;
        return result;
    }

  private:
    pid_t pid_ = -1;
    std::string outPath_, errPath_;
};

inline ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& scratch, const ProcessStreams& streams = {},
                                const std::vector<std::string>& environment = {}) {
    return ChildProcess(program, args, scratch, streams, environment).wait();
}

} // namespace tovrane::tools::testing
