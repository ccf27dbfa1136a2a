#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace larkspire::test {

// Given once when a test server stops. A server pacing an answer waits on it rather than sleeping, so that
// the stop ends the pause at once.
class StopSignal
{
public:
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
    }
    void reset() { stopped = false; }

    explicit operator bool() const { return stopped; }

    // Waits `pause`, or until the stop comes; false when it came.
    bool pause(std::chrono::steady_clock::duration pause) const
    {
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, pause, [this] { return stopped.load(); });
    }

private:
    std::atomic<bool> stopped{false};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
};

} // namespace larkspire::test
