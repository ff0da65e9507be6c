#pragma once

// Calls a function every few milliseconds on a thread of its own until destroyed, as a host's
// user-interface thread sends editor idle calls. Win32 threads on Windows: the MinGW runtime
// used there has no std::thread.

#include <atomic>
#include <functional>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <chrono>
#include <thread>
#endif

namespace tovrane::vsttest {

class IdleThread {
  public:
    IdleThread(std::function<void()> tick, unsigned periodMs) : tick_(std::move(tick)), periodMs_(periodMs) {
#if defined(_WIN32)
        handle_ = CreateThread(nullptr, 0, &IdleThread::run, this, 0, nullptr);
#else
        thread_ = std::thread([this] { loop(); });
#endif
    }
    ~IdleThread() {
        stop_.store(true);
#if defined(_WIN32)
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_);
#else
        thread_.join();
#endif
    }
    IdleThread(const IdleThread&) = delete;
    IdleThread& operator=(const IdleThread&) = delete;

    int ticks() const { return ticks_.load(); }

  private:
    void loop() {
        while (!stop_.load()) {
            tick_();
            ticks_.fetch_add(1);
#if defined(_WIN32)
            Sleep(periodMs_);
#else
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs_));
#endif
        }
    }
#if defined(_WIN32)
    static DWORD WINAPI run(LPVOID self) {
        static_cast<IdleThread*>(self)->loop();
        return 0;
    }
    HANDLE handle_;
#else
    std::thread thread_;
#endif
    std::function<void()> tick_;
    unsigned periodMs_;
    std::atomic<bool> stop_{false};
    std::atomic<int> ticks_{0};
};

} // namespace tovrane::vsttest
