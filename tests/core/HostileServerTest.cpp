// Servers that misbehave on purpose: every request must end within its limits with a
// transport error or a capped body, and memory must stay near the byte cap.
#include "core/Error.h"
#include "core/Http.h"
#include "core/Sync.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

using namespace larkspire;
using larkspire::test::TestServer;
using namespace std::chrono_literals;

namespace {

// A raw TCP server on the test's own event loop: reads the request head, then lets the
// test write whatever bytes it likes.
class RawServer {
public:
    using Responder = std::function<void(QTcpSocket*)>;

    explicit RawServer(Responder responder)
        : respond(std::move(responder))
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto* head = new QByteArray;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    head->append(socket->readAll());
                    if (head->contains("\r\n\r\n") && !head->isEmpty()) {
                        head->clear();
                        head->append('\0'); // answered once
                        respond(socket);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, head] {
                    delete head;
                    socket->deleteLater();
                });
            }
        });
        server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }

private:
    QTcpServer server;
    Responder respond;
};

QByteArray gzipOfZeros(qint64 size)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 done = 0; done < size; done += zeros.size()) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(zeros.size());
        const int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

HttpSession::Settings limits(std::chrono::milliseconds idle, std::chrono::milliseconds total)
{
    return {.idleTimeout = idle, .totalTimeout = total, .extraHeaders = {}};
}

} // namespace

TEST(HostileServer, RedirectLoopEndsWithATransportError)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.redirect("/loop", server.url("/loop"), 302);
    HttpSession session(limits(10s, 20s));
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(runSync(session.get(QUrl(server.url("/loop")))), TransportError);
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST(HostileServer, SlowTrickleIsCutByTheWholeRequestLimit)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    // One byte every 400 ms never trips the idle limit, only the whole-request one.
    server.on("/drip", {.chunkSize = 1, .chunkDelay = 400ms, .generatedBytes = 1000});
    HttpSession session(limits(2s, 3s));
    QElapsedTimer timer;
    timer.start();
    try {
        runSync(session.get(QUrl(server.url("/drip"))));
        ADD_FAILURE() << "the trickle was not cut";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.description(), timedOutDescription());
    }
    EXPECT_LT(timer.elapsed(), 6000);
}

TEST(HostileServer, GzipBombIsCappedAfterDecompression)
{
    const QByteArray bomb = gzipOfZeros(200LL << 20); // 200 MiB of zeros in about 200 KB
    RawServer server([bomb](QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\nContent-Length: "
            + QByteArray::number(bomb.size()) + "\r\n\r\n");
        socket->write(bomb);
    });
    HttpSession session(limits(20s, 60s));
    // Either the cap stops the read or the network layer refuses the bomb; never 200 MiB in memory.
    try {
        const HttpResponse response = runSync(session.get(server.url(), 1'000'000));
        EXPECT_TRUE(response.exceededCap);
        EXPECT_LE(response.body.size(), 1'000'000);
    } catch (const TransportError&) {
    }
}

TEST(HostileServer, EnormousHeaderEndsCleanly)
{
    RawServer server([](QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Huge: ");
        socket->write(QByteArray(8 << 20, 'a'));
        socket->write("\r\nContent-Length: 2\r\n\r\nok");
    });
    HttpSession session(limits(5s, 30s));
    try {
        const HttpResponse response = runSync(session.get(server.url(), 1000));
        EXPECT_LE(response.body.size(), 1000);
    } catch (const TransportError&) {
    }
}

TEST(HostileServer, UnverifiableCertificateIsRefusedWithTheTransportError)
{
    QFile certFile(QStringLiteral(LARKSPIRE_TEST_FIXTURES "/selfsigned-cert.pem"));
    QFile keyFile(QStringLiteral(LARKSPIRE_TEST_FIXTURES "/selfsigned-key.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certFile.readAll()));
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(config);
    QObject::connect(&server, &QSslServer::errorOccurred, [](QSslSocket*, QAbstractSocket::SocketError) {});
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            });
        }
    });
    HttpSession session(limits(10s, 20s));
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort()));
    try {
        runSync(session.get(url));
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const TransportError& e) {
        EXPECT_FALSE(e.description().isEmpty());
    }
}
