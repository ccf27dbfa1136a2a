/*
 * A listening thread polls the socket and starts one worker thread for each accepted connection.
 * Each worker reads until the blank line that ends the request head, hands the Connection to the
 * responder, then shuts the socket. Every wait polls in short slices (50 ms for writes, 20 ms for
 * reads) and checks the shared StopSignal between them. The destructor's stop therefore ends every
 * loop before it joins the threads.
 */
#include "support/RawSocketServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace larkspire::test {

bool RawSocketServer::Connection::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (stopping)
            return false;
        pollfd p{fd, POLLOUT, 0};
        // A poll timeout loops back to check the stop again; a client that stops reading keeps the
        // write here until it goes or the server stops.
        if (poll(&p, 1, 50) <= 0)
            continue;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(size_t(sent));
    }
    return true;
}

void RawSocketServer::Connection::writeForever(std::string_view bytes)
{
    while (write(bytes)) { }
}

bool RawSocketServer::Connection::drip(std::string_view piece, std::chrono::milliseconds pause, int times)
{
    // A negative count never ends the loop by itself; only a failed write or a stop during the
    // pause does.
    for (int i = 0; times < 0 || i < times; ++i) {
        if (!write(piece))
            return false;
        if (!stopping.pause(pause))
            return false;
    }
    return true;
}

bool RawSocketServer::Connection::receive()
{
    pollfd p{fd, POLLIN, 0};
    // Nothing within 20 ms counts as success, so callers loop and check the stop again; a recv of
    // 0 means the peer closed.
    if (poll(&p, 1, 20) <= 0)
        return true;
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    head.append(buffer, size_t(got));
    return true;
}

bool RawSocketServer::Connection::waitForClose(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !stopping) {
        // A false receive means the client closed or failed, which is the event this waits for.
        if (!receive())
            return true;
    }
    return false;
}

bool RawSocketServer::Connection::readBody()
{
    const size_t end = head.find("\r\n\r\n");
    const size_t field = head.find("Content-Length: ");
    // With no complete head, or no Content-Length field inside it, there is no body to wait for.
    if (end == std::string::npos || field == std::string::npos || field > end)
        return true;
    // 16 is the length of "Content-Length: "; e.g. a head whose blank line starts at offset 100,
    // with length 20, is complete once head holds 124 bytes.
    const size_t length = std::stoul(head.substr(field + 16));
    while (head.size() < end + 4 + length && !stopping) {
        if (!receive())
            return false;
    }
    return true;
}

RawSocketServer::Responder RawSocketServer::sending(std::string bytes)
{
    return [bytes = std::move(bytes)](Connection& c) { c.write(bytes); };
}

RawSocketServer::RawSocketServer(Responder responder, std::string host, int port)
    : LocalServer(std::move(host))
    , respond(std::move(responder))
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, hostName.c_str(), &address.sin_addr);
    // Port 0 lets the kernel choose; getsockname reads the chosen port back into boundPort.
    listening
        = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 16) == 0;
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.sin_port);
    thread = std::thread([this] { run(); });
}

RawSocketServer::~RawSocketServer()
{
    // The stop comes first, so that every polling loop and pause ends and the joins below return.
    stopping.stop();
    thread.join();
    // The workers are joined only after the accepting thread, the only one that appends to them,
    // has ended.
    for (std::thread& worker : workers)
        worker.join();
    ::close(listener);
}

void RawSocketServer::run()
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

void RawSocketServer::serve(int fd)
{
    Connection connection(fd, stopping);
    while (!stopping && connection.head.find("\r\n\r\n") == std::string::npos) {
        if (!connection.receive())
            break;
    }
    // The responder runs only with a complete head; whatever it did, the socket is then shut and
    // closed, which ends the answer.
    if (!stopping && connection.head.find("\r\n\r\n") != std::string::npos)
        respond(connection);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace larkspire::test
