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

// Redirect answers whose bodies come brotli-compressed (the test server compresses text bodies for
// a client that accepts br): the network layer must never be asked to inflate a redirect's body.
TEST(HostileServer, CompressedRedirectBodiesNeverCrash)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    const std::string moved = "<html><body>" + std::string(4000, 'm') + "</body></html>";
    TestServer::Reply loop{.status = 302, .body = moved, .headers = {{"Location", server.url("/loop").toStdString()}}};
    server.on("/loop", loop);
    TestServer::Reply hop{.status = 301, .body = moved, .headers = {{"Location", server.url("/final").toStdString()}}};
    server.on("/hop", hop);
    server.on("/final", {.body = "<p>arrived</p>"});

    HttpSession session(limits(10s, 20s));
    try {
        runSync(session.get(QUrl(server.url("/loop"))));
        ADD_FAILURE() << "the redirect loop ended without an error";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Too many redirects"));
    }
    EXPECT_EQ(server.requestsFor("/loop").size(), 51u) << "the first request and 50 redirects";
    const HttpResponse response = runSync(session.get(QUrl(server.url("/hop")), 100000));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.url, QUrl(server.url("/final")));
    EXPECT_EQ(response.body, "<p>arrived</p>");
}

// Following redirects ourselves keeps the rule that https never leads on to http, while https to
// https is followed. The self-signed certificate is trusted for this test only.
TEST(HostileServer, RedirectFromHttpsToHttpIsRefused)
{
    QFile certFile(QStringLiteral(LARKSPIRE_TEST_FIXTURES "/selfsigned-cert.pem"));
    QFile keyFile(QStringLiteral(LARKSPIRE_TEST_FIXTURES "/selfsigned-key.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(certFile.readAll());
    const QSslConfiguration previousDefault = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previousDefault;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);

    TestServer plain;
    ASSERT_TRUE(plain.ok());
    plain.on("/", {.body = "plain"});
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(config);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString secure = QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort());
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto* head = new QByteArray;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, head] {
                delete head;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, head] {
                head->append(socket->readAll());
                if (!head->contains("\r\n\r\n"))
                    return;
                const QByteArray path = head->split(' ').value(1);
                QByteArray location = path == "/to-http" ? plain.url("/").toUtf8() : (secure + "/final").toUtf8();
                if (path == "/final")
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure");
                else
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + location
                        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    });

    HttpSession session(limits(10s, 20s));
    const HttpResponse followed = runSync(session.get(QUrl(secure + "/to-https")));
    EXPECT_EQ(followed.body, "secure");
    EXPECT_EQ(followed.url, QUrl(secure + "/final"));
    try {
        runSync(session.get(QUrl(secure + "/to-http")));
        ADD_FAILURE() << "a redirect from https to http was followed";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Insecure redirect"));
    }
    EXPECT_TRUE(plain.requests().empty());
    QSslConfiguration::setDefaultConfiguration(previousDefault);
}
