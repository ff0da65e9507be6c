/*
 * Renders the files of a batch in parallel, each in a forked process that reports back through a
 * pipe. Batch::run starts processes up to the job limit, and wait() polls their pipes, stores the
 * reports in each FileRun and updates the progress line. A closed pipe leads to finish(), which
 * reaps the process and frees its place for the next file. After a stop signal nothing new is
 * started, the running renders are passed the signal and waited for, and the command then ends by
 * that same signal.
 */
#include "batch_render.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "audio_file.h"
#include "batch_plan.h"
#include "batch_progress.h"
#include "batch_worker.h"
#include "command_error.h"
#include "pending_output.h"

namespace tovrane::tools {

namespace {

// Written by the signal handler and read by the batch loop, hence the volatile sig_atomic_t. 0
// means that no stop signal has been noted.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int signal) {
    // The first signal wins, so the one passed to the renders is also the one that ends the
    // command.
    if (stopSignal == 0) {
        stopSignal = signal;
    }
}

// The stop signals end the batch from outside. Each running render gets the signal too, and its
// own handler removes its temporary file; faults are the process's own and end it as they would.
// They are blocked but while the batch waits (ppoll), so that one arriving between two waits is
// never missed.
class StopSignals {
  public:
    StopSignals() {
        sigset_t stop;
        sigemptyset(&stop);
        for (const int s : kStopSignals) {
            sigaddset(&stop, s);
        }
        // Blocking comes before the handlers are installed, so no stop signal can be handled while
        // they are only partly in place.
        sigprocmask(SIG_BLOCK, &stop, &previous_);
        // The mask for waiting starts as the one found at entry; only the signals caught below are
        // then opened in it.
        waiting_ = previous_;
        for (const int s : kStopSignals) {
            struct sigaction current {};
            if (sigaction(s, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO)) {
                continue; // ignored (nohup), or a sanitizer's: left alone
            }
            struct sigaction action {};
            action.sa_handler = noteStopSignal;
            sigemptyset(&action.sa_mask);
            sigaction(s, &action, nullptr);
            caught_.push_back(s);
            sigdelset(&waiting_, s);
        }
    }

    const sigset_t* whileWaiting() const { return &waiting_; }

    // In a new render process: the single render's own handling, which removes its temporary
    // file, in place before a signal can arrive.
    void restoreInChild() const {
        // The new process inherits the batch's handler, which would only note a signal in its own
        // copy of stopSignal and let the render carry on.
        for (const int s : caught_) {
            std::signal(s, SIG_DFL);
        }
        installInterruptCleanup();
        // The mask is restored last. Until then a stop signal sent to the new process stays
        // pending, and it is delivered once the cleanup is installed.
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }

    // A signal still waiting at the end takes its default action then.
    ~StopSignals() {
        for (const int s : caught_) {
            std::signal(s, SIG_DFL);
        }
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Ends the command by the signal, with its default action.
    [[noreturn]] void endBy(int signal) const {
        std::signal(signal, SIG_DFL);
        // The constructor left the signal blocked, and raising a blocked signal would only make it
        // pending.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        std::raise(signal);
        // Reached only if the signal did not end the process; the status follows the shell
        // convention, 130 for SIGINT (2). Buffered output is not flushed here, so callers flush
        // first.
        std::_Exit(128 + signal);
    }

  private:
    sigset_t previous_;
    sigset_t waiting_;
    std::vector<int> caught_;
};

// Waiting files were never started. NotDone is for those whose process ended without a final
// report after a stop signal; closingLine lists both as not done.
enum class Outcome { Waiting, Running, Rendered, Failed, NotDone };

// One input's progress through the batch. `fd` is the read end of the pipe and is open only while
// the outcome is Running; at other times it is -1, which start() relies on when it closes the
// other files' pipes in a new process.
struct FileRun {
    BatchItem item;
    std::int64_t frames = 0; // from the header; 0: unknown or unreadable
    Outcome outcome = Outcome::Waiting;
    pid_t pid = -1;
    int fd = -1;
    std::string pending; // report text not yet a whole line
    std::int64_t framesDone = 0;
    std::vector<std::string> warnings;
    WorkerReport last; // the final report, S or E
};

std::string signalName(int signal) {
    // sigabbrev_np gives the name without its prefix, "TERM" for SIGTERM, and null for a number it
    // does not know.
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// Runs one batch from start to closing line. `files_` is filled in the constructor and does not
// change size afterwards, so references and pointers to its elements stay valid throughout.
// `options_` is a reference, so the caller's options must outlive the object.
class Batch {
  public:
    Batch(const RenderOptions& options, const BatchPlan& plan)
        : options_(options), skipped_(plan.skipped.size()),
          progress_(BatchProgress::forTerminal()) {
        jobs_ = options.jobs > 0 ? options.jobs : availableProcessors();
        for (const BatchItem& item : plan.items) {
            FileRun f;
            f.item = item;
            files_.push_back(std::move(f));
        }
        readLengths();
    }

    int run() {
        while (true) {
            // A start that fails does not raise `running_`, so the loop goes straight on to the
            // next file.
            while (stopSignal == 0 && running_ < jobs_ && next_ < files_.size()) {
                start(files_[next_++]);
            }
            // Nothing is running and nothing more may start: either all files have had their turn
            // or a stop signal was noted. Leaving only at zero ensures that each started process
            // has been reaped.
            if (running_ == 0) {
                break;
            }
            wait();
        }
        progress_.clear();
        return closingLine();
    }

  private:
    // The total for the progress line; only regular files are read ahead, as a stream's header
    // is the first part of what its render reads.
    void readLengths() {
        for (FileRun& f : files_) {
            struct stat info {};
            if (stat(f.item.input.c_str(), &info) != 0) {
                continue; // it fails when its turn comes
            }
            if (!S_ISREG(info.st_mode)) {
                // One input of unknown length makes the total useless for an estimate, so the
                // progress line then shows only frames and time.
                lengthsKnown_ = false;
                continue;
            }
            try {
                AudioReader reader(f.item.input);
                if (!reader.format().lengthKnown) { // a placeholder: read past as it comes
                    lengthsKnown_ = false;
                    continue;
                }
                f.frames = reader.format().frames;
                totalFrames_ += f.frames;
            } catch (const CommandError&) {
                // it fails when its turn comes, with the same message
            }
        }
    }

    void start(FileRun& f) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            fail(f, std::string("cannot start its render: ") + std::strerror(errno));
            return;
        }
        // fork copies the stdio buffers; text still in them could be printed once by each process.
        std::fflush(stdout);
        std::fflush(stderr);
        // Taken before the fork, so the new process can tell whether its parent is still the
        // batch.
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            // The inherited read ends of the other renders' pipes are closed. A copy left open
            // here would keep such a pipe readable after the batch is gone, and its writer would
            // not notice.
            for (const FileRun& other : files_) {
                if (other.fd >= 0) {
                    close(other.fd);
                }
            }
            // A batch that is killed outright takes its renders with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The death signal covers only a parent that dies after the prctl call. If it died
            // before that, the parent id has already changed.
            if (getppid() != parent) {
                _exit(1);
            }
            stopSignals_.restoreInChild();
            // The options apply to all files alike; only the input and output are narrowed to this
            // one.
            RenderOptions one = options_;
            one.input = f.item.input;
            one.output = f.item.output;
            one.inputs = {f.item.input};
            runBatchWorker(one, ends[1]);
        }
        // The batch must drop its own write end, or the pipe would never report its end and
        // finish() would not be reached. Closing it now also keeps later renders from inheriting
        // it.
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            fail(f, std::string("cannot start its render: ") + std::strerror(errno));
            return;
        }
        f.pid = pid;
        f.fd = ends[0];
        f.outcome = Outcome::Running;
        ++running_;
    }

    // One turn of the loop: sleeps until a report, a stop signal or the timeout, then handles
    // whatever came. The signal mask is swapped by ppoll atomically with the sleep.
    void wait() {
        std::vector<pollfd> watched;
        std::vector<FileRun*> owners;
        for (FileRun& f : files_) {
            if (f.outcome == Outcome::Running) {
                watched.push_back({f.fd, POLLIN, 0});
                owners.push_back(&f);
            }
        }
        // A tenth of a second, so the progress line moves on even when no render reports.
        const timespec redraw{0, 100'000'000};
        const int ready =
            ppoll(watched.data(), watched.size(), &redraw, stopSignals_.whileWaiting());
        // Looked at before `ready`, since an interrupted ppoll returns -1. The flag limits
        // forwarding to one time, and the process ids are still valid because only finish() reaps
        // them, after which the outcome is no longer Running.
        if (stopSignal != 0 && !forwarded_) {
            forwarded_ = true;
            for (FileRun& f : files_) {
                if (f.outcome == Outcome::Running) {
                    kill(f.pid, stopSignal);
                }
            }
        }
        if (ready > 0) {
            for (std::size_t i = 0; i < watched.size(); ++i) {
                // Any event counts, not just POLLIN: a pipe closed with nothing left to read may
                // show only POLLHUP, and the read that follows finds its end.
                if (watched[i].revents != 0) {
                    readReports(*owners[i]);
                }
            }
        }
        progress_.update(
            {filesDone_, files_.size(), framesDone(), lengthsKnown_ ? totalFrames_ : 0});
    }

    std::int64_t framesDone() const {
        std::int64_t done = 0;
        for (const FileRun& f : files_) {
            done += f.framesDone;
        }
        return done;
    }

    void readReports(FileRun& f) {
        char buffer[4096];
        // Reads once per event, so it does not block; whatever is left is announced again by the
        // next poll.
        const ssize_t n = read(f.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            return;
        }
        if (n <= 0) {
            finish(f);
            return;
        }
        // A read may end in the middle of a line. The tail stays in `pending` until its newline
        // arrives, and one read may also complete several lines.
        f.pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = f.pending.find('\n'); end != std::string::npos;
             end = f.pending.find('\n')) {
            const WorkerReport r = parseWorkerReport(f.pending.substr(0, end));
            f.pending.erase(0, end + 1);
            // Progress reports carry the file's count so far, so it replaces the old one. Warnings
            // are held back until finish() can print them below the file's result line.
            if (r.kind == 'P') {
                f.framesDone = r.frames;
            } else if (r.kind == 'W') {
                f.warnings.push_back(r.text);
            } else if (r.kind == 'S' || r.kind == 'E') {
                f.last = r;
            }
        }
    }

    // The render's process has closed its end: it is gone or going.
    void finish(FileRun& f) {
        close(f.fd);
        f.fd = -1;
        int status = 0;
        // Waits for the process to be gone for good, as closing the pipe comes before its exit.
        while (waitpid(f.pid, &status, 0) < 0 && errno == EINTR) {
        }
        --running_;
        // The final report outranks the exit status and a stop signal: a render that reported
        // success counts as rendered however its process ended.
        if (f.last.kind == 'S') {
            f.outcome = Outcome::Rendered;
            // The count actually rendered takes the place of the last progress figure.
            f.framesDone = f.last.frames;
            ++filesDone_;
            progress_.clear();
            std::printf("%s: %s\n", f.item.output.c_str(), f.last.text.c_str());
            std::fflush(stdout);
            for (const std::string& w : f.warnings) {
                std::fprintf(stderr, "tovrane: warning: %s: %s\n", f.item.input.c_str(), w.c_str());
            }
        } else if (f.last.kind == 'E') {
            fail(f, f.last.text);
        } else if (stopSignal != 0) {
            // Without a report during a stop, the file was cut short and not at fault, so it is
            // listed as not done and does not count as failed.
            f.outcome = Outcome::NotDone;
        } else if (WIFSIGNALED(status)) {
            fail(f, "its render ended by " + signalName(WTERMSIG(status)) + " (" +
                        strsignal(WTERMSIG(status)) + ")");
        } else {
            fail(f, "its render ended without a report (exit status " +
                        std::to_string(WEXITSTATUS(status)) + ")");
        }
    }

    // Serves both a start that failed and a render that did; `running_` is left to the callers,
    // because the first kind was never counted in it.
    void fail(FileRun& f, const std::string& why) {
        f.outcome = Outcome::Failed;
        f.framesDone = f.frames; // counted as done for the progress line
        ++filesDone_;
        progress_.clear();
        std::fprintf(stderr, "tovrane: %s failed: %s\n", f.item.input.c_str(), why.c_str());
    }

    int closingLine() {
        std::size_t rendered = 0;
        std::size_t failed = 0;
        std::string notDone;
        for (const FileRun& f : files_) {
            // The comparison adds 1 or 0.
            rendered += f.outcome == Outcome::Rendered;
            failed += f.outcome == Outcome::Failed;
            if (f.outcome == Outcome::Waiting || f.outcome == Outcome::NotDone) {
                notDone += (notDone.empty() ? "" : ", ") + f.item.input;
            }
        }
        const std::string counts = std::to_string(rendered) + " rendered, " +
                                   std::to_string(failed) + " failed, " + std::to_string(skipped_) +
                                   " skipped";
        if (stopSignal != 0) {
            std::fflush(stdout);
            std::fprintf(stderr, "tovrane: interrupted by %s: %s; not done: %s\n",
                         signalName(stopSignal).c_str(), counts.c_str(),
                         notDone.empty() ? "none" : notDone.c_str());
            // endBy() ends the process without flushing, so both streams are written out before
            // it.
            std::fflush(stderr);
            stopSignals_.endBy(stopSignal);
        }
        std::printf("batch: %s\n", counts.c_str());
        std::fflush(stdout);
        // A single failed file is enough for the batch status; skipped folder entries do not
        // affect it.
        return failed > 0 ? static_cast<int>(ExitStatus::Batch) : 0;
    }

    const RenderOptions& options_;
    std::size_t skipped_;
    BatchProgress progress_;
    StopSignals stopSignals_;
    std::vector<FileRun> files_;
    unsigned jobs_ = 1;
    std::size_t next_ = 0;
    unsigned running_ = 0;
    std::size_t filesDone_ = 0;
    std::int64_t totalFrames_ = 0;
    bool lengthsKnown_ = true;
    bool forwarded_ = false;
};

} // namespace

unsigned availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the processors this process may run on, which can be fewer than the
    // machine has. The online count is the fallback, and the result is at least 1, since a job
    // limit of 0 would end the batch before its first file.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

int runBatch(const RenderOptions& options) {
    // Planning errors leave here as CommandError before the output folder is made, and the folder
    // is made before a render needs it. Skipped entries are printed while there is no progress
    // line to clear.
    const BatchPlan plan = planBatch(options.inputs, options.output, options.makeDirectory);
    makeBatchDirectory(plan);
    for (const SkippedEntry& s : plan.skipped) {
        std::fprintf(stderr, "tovrane: skipped %s: %s\n", s.path.c_str(), s.reason.c_str());
    }
    return Batch(options, plan).run();
}

} // namespace tovrane::tools
