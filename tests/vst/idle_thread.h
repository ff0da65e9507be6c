#pragma once

// Calls a function every few milliseconds on a thread of its own until destroyed, as a host's
// user-interface thread sends editor idle calls.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tovrane::vsttest {

class IdleThread {
  public:
    IdleThread(std::function<void()> tick, unsigned periodMs)
        : tick_(std::move(tick)), period_(periodMs), thread_([this] { loop(); }) {}
    ~IdleThread() {
        stop_.store(true);
        thread_.join();
    }
    IdleThread(const IdleThread&) = delete;
    IdleThread& operator=(const IdleThread&) = delete;

  private:
    void loop() {
        while (!stop_.load()) {
            tick_();
            std::this_thread::sleep_for(period_);
        }
    }

    std::function<void()> tick_;
    std::chrono::milliseconds period_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace tovrane::vsttest
