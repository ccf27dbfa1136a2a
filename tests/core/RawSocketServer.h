#pragma once

// A server on 127.0.0.1 (or another loopback address and port) that answers with whatever bytes a test writes, from a thread of its own,
// so that the CPU time of the test's own thread is the client's alone. It reads each request's head
// first, then hands the connection to the test's responder.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larkspire::test {

class RawSocketServer
{
public:
    class Connection
    {
    public:
        Connection(int fd, const std::atomic<bool>& stopping)
            : fd(fd)
            , stopping(stopping)
        { }

        // False once the client has gone (or the server stops).
        bool write(std::string_view bytes)
        {
            while (!bytes.empty()) {
                if (stopping)
                    return false;
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 50) <= 0)
                    continue;
                const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (sent <= 0)
                    return false;
                bytes.remove_prefix(size_t(sent));
            }
            return true;
        }

        // Writes `bytes` again and again until the client goes away.
        void writeForever(std::string_view bytes)
        {
            while (write(bytes)) { }
        }

        // Waits, silent, until the client closes the connection or `limit` passes; true when closed.
        bool waitForClose(std::chrono::milliseconds limit)
        {
            const auto end = std::chrono::steady_clock::now() + limit;
            char buffer[4096];
            while (std::chrono::steady_clock::now() < end && !stopping) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0)
                    continue;
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return true;
            }
            return false;
        }

        // Reads the rest of a request body of the length its Content-Length names into `head`, so that
        // closing the connection after the answer does not reset it; false when the client went away.
        bool readBody()
        {
            const size_t end = head.find("\r\n\r\n");
            const size_t field = head.find("Content-Length: ");
            if (end == std::string::npos || field == std::string::npos || field > end)
                return true;
            const size_t length = std::stoul(head.substr(field + 16));
            char buffer[4096];
            while (head.size() < end + 4 + length && !stopping) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0)
                    continue;
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return false;
                head.append(buffer, size_t(got));
            }
            return true;
        }

        // The request head that arrived (and what came with it).
        std::string head;

    private:
        int fd;
        const std::atomic<bool>& stopping;
    };

    using Responder = std::function<void(Connection&)>;

    explicit RawSocketServer(Responder responder, const char* host = "127.0.0.1", int port = 0)
        : respond(std::move(responder))
        , hostText(host)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, host, &address.sin_addr);
        bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::listen(listener, 16);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
        thread = std::thread([this] { run(); });
    }

    ~RawSocketServer()
    {
        stopping = true;
        thread.join();
        for (std::thread& worker : workers)
            worker.join();
        ::close(listener);
    }

    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;

    // False when the address and port could not be had (port 80 needs privileges).
    bool ok() const { return bound; }
    std::string host() const { return hostText; }

    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(QString::fromStdString(hostText)).arg(boundPort).arg(path));
    }

    int connections() const { return accepted; }

private:
    void run()
    {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++accepted;
            workers.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        Connection connection(fd, stopping);
        char buffer[4096];
        while (!stopping && connection.head.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            connection.head.append(buffer, size_t(got));
        }
        if (!stopping && connection.head.find("\r\n\r\n") != std::string::npos)
            respond(connection);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    Responder respond;
    std::string hostText;
    bool bound = false;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::thread thread;
    std::vector<std::thread> workers; // touched by the accepting thread only until it is joined
};

} // namespace larkspire::test
