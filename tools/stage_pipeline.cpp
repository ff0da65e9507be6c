#include "stage_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace tovrane::tools {

namespace {

class Pipeline {
  public:
    Pipeline(std::size_t slots, const std::vector<PipelineStage>& stages)
        : slots_(slots), wakeBatch_(wakeBatchFor(slots, stages)), stages_(stages),
          done_(stages.size(), 0), waits_(stages.size()) {}

    void runStage(std::size_t s) {
        for (std::size_t k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!stopped(s, k) && !ready(s, k)) {
                    Wait& wait = waits_[s];
                    wait.chunk = k;
                    wait.sleeping = true;
                    wait.wake.wait(lock, [&] { return wakes(s, k); });
                    wait.sleeping = false;
                }
                if (stopped(s, k)) {
                    return;
                }
            }
            bool filled = true;
            try {
                filled = stages_[s].run(k % slots_);
            } catch (...) {
                fail(k, s, std::current_exception());
                return;
            }
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (s == 0 && !filled) {
                    stopAt(k, 0);
                } else {
                    done_[s] = k + 1;
                }
                wakeWhoCanGoOn(lock);
            }
            if (!filled) {
                return;
            }
        }
    }

    // Stops every stage at once (nothing to rethrow).
    void stopAll() {
        std::unique_lock<std::mutex> lock(mutex_);
        stopAt(0, 0);
        wakeWhoCanGoOn(lock);
    }

    void rethrowError() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

  private:
    // A quarter of the ring, and small enough that the stages can never all sleep at once. Were
    // they all asleep, each would have fewer than a batch of chunks waiting from the stage it
    // follows, so the source would be fewer than `depth` batches ahead of the stage that has
    // taken the fewest chunks (`depth`: of its chain of stages after the source); but the source
    // sleeps only while fewer than a batch of slots are free, at least slots + 1 - batch ahead of
    // that stage. Both hold only if (depth + 1) batches exceed slots + 1.
    static std::size_t wakeBatchFor(std::size_t slots, const std::vector<PipelineStage>& stages) {
        std::vector<std::size_t> depth(stages.size(), 0);
        std::size_t deepest = 0;
        for (std::size_t s = 1; s < stages.size(); ++s) {
            depth[s] = depth[stages[s].after] + 1;
            deepest = std::max(deepest, depth[s]);
        }
        return std::max<std::size_t>(1, std::min(slots / 4, (slots + 1) / (deepest + 1)));
    }

    // A stage that waits to take chunk `chunk`.
    struct Wait {
        std::condition_variable wake;
        std::size_t chunk = 0;
        bool sleeping = false;
    };

    // The rest is under the lock.

    // Whether stage s may no longer take chunk k: from the limit on, in the order of a sequential
    // render (chunk by chunk, and within a chunk stage by stage).
    bool stopped(std::size_t s, std::size_t k) const {
        return k > limitChunk_ || (k == limitChunk_ && s >= limitStage_);
    }

    void stopAt(std::size_t k, std::size_t s) {
        if (k < limitChunk_ || (k == limitChunk_ && s < limitStage_)) {
            limitChunk_ = k;
            limitStage_ = s;
        }
    }

    bool ready(std::size_t s, std::size_t k) const {
        if (s > 0) {
            return done_[stages_[s].after] > k;
        }
        return std::all_of(done_.begin(), done_.end(),
                           [&](std::size_t finished) { return finished + slots_ > k; });
    }

    // A sleeping stage is woken once it can take a few chunks in a row (or all there will be):
    // a wake-up is a system call and a switch of threads, too dear for every chunk.
    bool wakes(std::size_t s, std::size_t k) const {
        if (stopped(s, k)) {
            return true;
        }
        // The last chunk this stage may still take bounds the run it waits for.
        const std::size_t lastTakeable = s < limitStage_ ? limitChunk_ : limitChunk_ - 1;
        const std::size_t last = std::min(k + wakeBatch_ - 1, lastTakeable);
        return ready(s, last);
    }

    // Releases the lock before the wake-ups, so that a woken stage does not wait for it.
    void wakeWhoCanGoOn(std::unique_lock<std::mutex>& lock) {
        std::vector<std::condition_variable*> woken;
        for (std::size_t s = 0; s < waits_.size(); ++s) {
            if (waits_[s].sleeping && wakes(s, waits_[s].chunk)) {
                waits_[s].sleeping = false; // woken once
                woken.push_back(&waits_[s].wake);
            }
        }
        lock.unlock();
        for (std::condition_variable* wake : woken) {
            wake->notify_one();
        }
    }

    void fail(std::size_t k, std::size_t s, std::exception_ptr e) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!error_ || k < errorChunk_ || (k == errorChunk_ && s < errorStage_)) {
            error_ = std::move(e);
            errorChunk_ = k;
            errorStage_ = s;
        }
        stopAt(k, s);
        wakeWhoCanGoOn(lock);
    }

    const std::size_t slots_;
    const std::size_t wakeBatch_;
    const std::vector<PipelineStage>& stages_;
    std::mutex mutex_;
    std::vector<std::size_t> done_; // chunks each stage has finished
    std::vector<Wait> waits_;
    // Where every stage stops: the end of the source (its chunk, stage 0), or the earliest failure.
    std::size_t limitChunk_ = std::numeric_limits<std::size_t>::max();
    std::size_t limitStage_ = 0;
    std::exception_ptr error_;
    std::size_t errorChunk_ = 0, errorStage_ = 0;
};

} // namespace

void runPipeline(std::size_t slots, const std::vector<PipelineStage>& stages) {
    Pipeline pipeline(slots, stages);
    std::vector<std::thread> threads;
    std::size_t onCaller = stages.size();
    try {
        for (std::size_t s = 0; s < stages.size(); ++s) {
            if (stages[s].onCaller) {
                onCaller = s;
            } else {
                threads.emplace_back([&pipeline, s] { pipeline.runStage(s); });
            }
        }
    } catch (...) {
        pipeline.stopAll();
        for (std::thread& t : threads) {
            t.join();
        }
        throw;
    }
    if (onCaller < stages.size()) {
        pipeline.runStage(onCaller);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    pipeline.rethrowError();
}

} // namespace tovrane::tools
