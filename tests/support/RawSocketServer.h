#pragma once

#include "support/LocalServer.h"
#include "support/StopSignal.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace larkspire::test {

// A local server that answers with whatever bytes a test writes: broken framing, endless or dripping answers,
// a connection closed mid-body. It reads each request's head first, then hands the connection to the test's
// responder; the connection closes when the responder returns. Each connection is served from a thread of its
// own, so the CPU time of the test's own thread is the client's alone.
class RawSocketServer : public LocalServer
{
public:
    class Connection
    {
    public:
        Connection(int fd, const StopSignal& stopping)
            : fd(fd)
            , stopping(stopping)
        { }

        // False once the client has gone (or the server stops).
        bool write(std::string_view bytes);
        // Writes `bytes` again and again until the client goes away.
        void writeForever(std::string_view bytes);
        // Writes `piece` `times` times (until the client goes away when negative) with `pause` after each, as a
        // slow site or a model writing tokens does; false once the client has gone.
        bool drip(std::string_view piece, std::chrono::milliseconds pause, int times = -1);
        // Waits, silent, until the client closes the connection or `limit` passes; true when closed.
        bool waitForClose(std::chrono::milliseconds limit);
        // Reads the rest of a request body of the length its Content-Length names into `head`, so that
        // closing the connection after the answer does not reset it; false when the client went away.
        bool readBody();

        // The request head that arrived (and what came with it).
        std::string head;

    private:
        friend class RawSocketServer;
        // Appends what arrives within a short wait to `head`; false once the client has gone.
        bool receive();

        int fd;
        const StopSignal& stopping;
    };

    using Responder = std::function<void(Connection&)>;

    // Every request is answered with these bytes, as they stand.
    static Responder sending(std::string bytes);

    explicit RawSocketServer(Responder responder, std::string host = "127.0.0.1", int port = 0);
    ~RawSocketServer();

    int connections() const { return accepted; }

private:
    void run();
    void serve(int fd);

    Responder respond;
    int listener = -1;
    StopSignal stopping;
    std::atomic<int> accepted{0};
    std::thread thread;
    std::vector<std::thread> workers; // touched by the accepting thread only until it is joined
};

} // namespace larkspire::test
