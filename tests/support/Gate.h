#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace larkspire::test {

// Holds a test server's answer until the test lets it go, so that a test orders the server and the
// program under test by events rather than by delays it hopes are long enough: it waits until the
// answer is held (held() counts the threads waiting), checks what must be true meanwhile, then opens
// the gate. A closed gate holds every arrival until it opens; it opens when it goes away, so that no
// server thread waits on it for ever.
//
//   Gate gate;
//   answer.gate = gate.pass();
//   ... start the exchange ...
//   ASSERT_TRUE(QTest::qWaitFor([&] { return gate.held() == 1; }, 30000)); // the answer was taken
//   ... check the state while it waits ...
//   gate.open();
class Gate
{
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int openings = 0; // a waiter let through by an opening stays through if the gate closes again at once
        int held = 0;
        int arrivals = 0;
    };

public:
    // What a server keeps and waits at; an empty pass never waits.
    class Pass
    {
    public:
        Pass() = default;
        explicit operator bool() const { return state != nullptr; }
        // Returns once the gate is open.
        void wait() const
        {
            if (!state)
                return;
            std::unique_lock lock(state->mutex);
            ++state->arrivals;
            ++state->held;
            const int seen = state->openings;
            state->changed.wait(lock, [this, seen] { return state->open || state->openings != seen; });
            --state->held;
        }
        void open() const
        {
            if (!state)
                return;
            {
                std::lock_guard lock(state->mutex);
                state->open = true;
                ++state->openings;
            }
            state->changed.notify_all();
        }

    private:
        friend class Gate;
        std::shared_ptr<State> state;
    };

    Gate() { entry.state = std::make_shared<State>(); }
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    Pass pass() const { return entry; }
    void open() const { entry.open(); }
    // Later arrivals wait again.
    void close() const
    {
        std::lock_guard lock(entry.state->mutex);
        entry.state->open = false;
    }
    // Threads waiting at the gate now.
    int held() const
    {
        std::lock_guard lock(entry.state->mutex);
        return entry.state->held;
    }
    // Every thread that came to the gate, held or let through.
    int arrivals() const
    {
        std::lock_guard lock(entry.state->mutex);
        return entry.state->arrivals;
    }

private:
    Pass entry;
};

} // namespace larkspire::test
