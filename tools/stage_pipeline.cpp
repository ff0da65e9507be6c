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
        : slots_(slots), stages_(stages), done_(stages.size(), 0) {}

    void runStage(std::size_t s) {
        for (std::size_t k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return k >= limit_ || ready(s, k); });
                if (k >= limit_) {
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
                const std::lock_guard<std::mutex> lock(mutex_);
                if (s == 0 && !filled) {
                    limit_ = std::min(limit_, k);
                } else {
                    done_[s] = k + 1;
                }
            }
            changed_.notify_all();
            if (!filled) {
                return;
            }
        }
    }

    // Stops every stage at once, as when the first chunk failed (nothing to rethrow).
    void stopAll() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            limit_ = 0;
        }
        changed_.notify_all();
    }

    void rethrowError() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

  private:
    // Under the lock.
    bool ready(std::size_t s, std::size_t k) const {
        if (s > 0) {
            return done_[stages_[s].after] > k;
        }
        return std::all_of(done_.begin(), done_.end(),
                           [&](std::size_t finished) { return finished + slots_ > k; });
    }

    void fail(std::size_t k, std::size_t s, std::exception_ptr e) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!error_ || k < errorChunk_ || (k == errorChunk_ && s < errorStage_)) {
                error_ = std::move(e);
                errorChunk_ = k;
                errorStage_ = s;
            }
            limit_ = std::min(limit_, k);
        }
        changed_.notify_all();
    }

    const std::size_t slots_;
    const std::vector<PipelineStage>& stages_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> done_; // chunks each stage has finished
    // No stage takes a chunk from here on: the end of the source, or the earliest failed chunk.
    std::size_t limit_ = std::numeric_limits<std::size_t>::max();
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
