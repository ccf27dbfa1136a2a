// Servers that misbehave on purpose: every request must end within its limits with a
// transport error or a capped body, and memory must stay near the byte cap.
#include "core/Error.h"
#include "core/Http.h"
#include "core/Sync.h"
#include "RawSocketServer.h"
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

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include <malloc.h>
#include <sys/resource.h>

using namespace larkspire;
using larkspire::test::TestServer;
using namespace std::chrono_literals;

namespace {

// A raw TCP server on the test's own event loop: reads the request head, then lets the
// test write whatever bytes it likes.
class RawServer
{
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
    } catch (const TransportError&) { }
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
    } catch (const TransportError&) { }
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
    const QByteArray certificatePem = certFile.readAll();
    const QSslCertificate certificate(certificatePem);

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

    HttpSession::Settings trusting = limits(10s, 20s);
    trusting.trustedCertificates = certificatePem;
    HttpSession session(trusting);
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
}

// The hostile servers of the HTTP issue, each measured on the client's side: what the exchange ends
// with, the peak memory it added and the CPU time of the thread that ran it (the servers run on
// threads of their own).
namespace {

using larkspire::test::RawSocketServer;

qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Outcome
{
    std::optional<HttpResponse> response;
    QString error; // the transport error's description when there was one
    double cpuSeconds = 0;
    qint64 peakGrowthBytes = 0;
};

Outcome measure(HttpSession& session, const QUrl& url, qint64 cap)
{
    // Large blocks always come from the system and go back to it when freed, and what earlier rows
    // freed is returned first: the peak resident size then shows this exchange's own memory.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    malloc_trim(0);
    // Resets the peak resident size to the present one, so the new peak is this exchange's.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    const qint64 before = statusKilobytes("VmRSS:");
    const double cpuBefore = threadCpuSeconds();
    Outcome outcome;
    try {
        outcome.response = runSync(session.get(url, cap));
    } catch (const TransportError& e) {
        outcome.error = e.description();
    }
    outcome.cpuSeconds = threadCpuSeconds() - cpuBefore;
    outcome.peakGrowthBytes = (statusKilobytes("VmHWM:") - before) * 1024;
    return outcome;
}

constexpr qint64 pageCap = 5'000'000; // the audit's page cap, the largest of the page fetches
const std::string chunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";

// The sanitizers' instrumentation multiplies the CPU time of our own code (the run of `make test`
// under ASan and UBSan); the bound stays a second of uninstrumented CPU.
#if defined(__SANITIZE_ADDRESS__)
constexpr double cpuFactor = 3;
#else
constexpr double cpuFactor = 1;
#endif

void expectBounded(const char* row, const Outcome& outcome, qint64 cap)
{
    EXPECT_LT(outcome.cpuSeconds, 1.0 * cpuFactor) << row;
    EXPECT_LT(outcome.peakGrowthBytes, 3 * cap + (24 << 20)) << row;
    std::printf("%-34s %-70s peak +%6.1f MB  cpu %.3f s\n", row,
                qPrintable(outcome.error.isEmpty() ? QStringLiteral("(response)") : outcome.error.left(70)),
                double(outcome.peakGrowthBytes) / 1e6, outcome.cpuSeconds);
}

} // namespace

// Framing that libcurl refuses ends the exchange with an error, never with a partial body taken as
// the page.
TEST(HostileServer, BrokenFramingIsAnErrorNeverAShortPage)
{
    struct Row
    {
        const char* name;
        std::string answer;
        const char* errorContains; // empty: any transport error
    };
    const std::vector<Row> rows = {
        {"chunk size zz", chunkedHead + "5\r\n<html\r\nzz\r\n<title>t</title>\r\n0\r\n\r\n", ""},
        {"chunk size -10", chunkedHead + "5\r\n<html\r\n-10\r\n<title>t</title>\r\n0\r\n\r\n", ""},
        {"chunk size of 100 hex digits", chunkedHead + "5\r\n<html\r\n" + std::string(100, 'f') + "\r\nabc\r\n", ""},
        {"chunk size 2^64-1, then close", chunkedHead + "5\r\n<html\r\nFFFFFFFFFFFFFFFF\r\nabc", ""},
        {"chunked body cut short", chunkedHead + "5\r\n<html\r\n", ""},
        {"body shorter than Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n<title>t</title>", ""},
        {"two different Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         "two different Content-Length headers"},
        {"corrupt gzip body",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 26\r\n\r\n"
             + std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage-garbage!", 26),
         "Decompression failed: "},
    };
    for (const Row& row : rows) {
        RawSocketServer server([&row](RawSocketServer::Connection& c) { c.write(row.answer); });
        HttpSession session(limits(5s, 10s));
        const Outcome outcome = measure(session, server.url(), pageCap);
        EXPECT_FALSE(outcome.response) << row.name << ": a page of " << outcome.response->body.size() << " bytes";
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(row.errorContains)))
            << row.name << ": " << qPrintable(outcome.error);
        if (QString::fromUtf8(row.errorContains).startsWith(u"Decompression")) {
            EXPECT_GT(outcome.error.size(), qsizetype(std::strlen(row.errorContains)) + 2) << "the reason is given";
        }
        expectBounded(row.name, outcome, pageCap);
    }
}

// An answer without any HTTP status line is no HTTP response: the callers turn that into their own
// error ("The server did not return an HTTP response." for the audit).
TEST(HostileServer, AnswerThatIsNotHttpHasNoStatus)
{
    RawSocketServer server(
        [](RawSocketServer::Connection& c) { c.write("SSH-2.0-OpenSSH_9.2\r\n<title>t</title>\r\n"); });
    HttpSession session(limits(5s, 10s));
    const Outcome outcome = measure(session, server.url(), pageCap);
    ASSERT_TRUE(outcome.response) << qPrintable(outcome.error);
    EXPECT_FALSE(outcome.response->isHttp);
    EXPECT_EQ(outcome.response->status, 0);
    EXPECT_TRUE(outcome.response->body.isEmpty());
}

// Servers that would fill memory or burn CPU: the cap, the header limits and the time limits end
// each one within a second of CPU and a small multiple of the cap.
TEST(HostileServer, EndlessAndOversizedAnswersStayWithinMemoryAndCpu)
{
    const QByteArray bomb = gzipOfZeros(64LL << 20);
    struct Row
    {
        const char* name;
        RawSocketServer::Responder responder;
        bool capped; // true: a response holding exactly the cap; false: a transport error
        qint64 cap = pageCap;
    };
    const auto endlessChunks = [](RawSocketServer::Connection& c) {
        if (c.write(chunkedHead))
            c.writeForever("4000\r\n" + std::string(0x4000, 'x') + "\r\n");
    };
    const std::vector<Row> rows = {
        {"endless chunked body", endlessChunks, true},
        {"endless model answer (64 MiB cap)", endlessChunks, true, 64 << 20},
        {"endless body of 1-byte chunks",
         [](RawSocketServer::Connection& c) {
             std::string run;
             for (int i = 0; i < 4096; ++i)
                 run += "1\r\nx\r\n";
             if (c.write(chunkedHead))
                 c.writeForever(run);
         },
         true},
        {"gzip bomb larger than the cap",
         [&bomb](RawSocketServer::Connection& c) {
             c.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\nContent-Length: "
                     + std::to_string(bomb.size()) + "\r\n\r\n");
             c.write(std::string_view(bomb.constData(), size_t(bomb.size())));
         },
         true},
        {"100 Continue for ever",
         [](RawSocketServer::Connection& c) { c.writeForever("HTTP/1.1 100 Continue\r\n\r\n"); }, false},
        {"one 64 MB header line",
         [](RawSocketServer::Connection& c) {
             c.write("HTTP/1.1 200 OK\r\nX-Huge: ");
             const std::string piece(1 << 20, 'a');
             for (int i = 0; i < 64 && c.write(piece); ++i) { }
             c.write("\r\nContent-Length: 2\r\n\r\nok");
         },
         false},
        {"header line that never ends",
         [](RawSocketServer::Connection& c) {
             if (c.write("HTTP/1.1 200 OK\r\nX-Endless: "))
                 c.writeForever(std::string(1 << 16, 'a'));
         },
         false},
        {"100,000 headers",
         [](RawSocketServer::Connection& c) {
             std::string headers = "HTTP/1.1 200 OK\r\n";
             for (int i = 0; i < 100000; ++i)
                 headers += "X-" + std::to_string(i) + ": a\r\n";
             c.write(headers + "Content-Length: 2\r\n\r\nok");
         },
         false},
        {"5 MB Location",
         [](RawSocketServer::Connection& c) {
             c.write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/");
             const std::string piece(1 << 16, 'a');
             for (int i = 0; i < 80 && c.write(piece); ++i) { }
             c.write("\r\nContent-Length: 0\r\n\r\n");
         },
         false},
    };
    for (const Row& row : rows) {
        RawSocketServer server(row.responder);
        HttpSession session(limits(5s, 20s));
        const Outcome outcome = measure(session, server.url(), row.cap);
        if (row.capped) {
            ASSERT_TRUE(outcome.response) << row.name << ": " << qPrintable(outcome.error);
            EXPECT_TRUE(outcome.response->exceededCap) << row.name;
            EXPECT_EQ(outcome.response->body.size(), row.cap) << row.name;
            EXPECT_EQ(outcome.response->body.count(outcome.response->body.front()), row.cap)
                << row.name << ": the body is the decoded bytes only";
        } else {
            EXPECT_FALSE(outcome.response) << row.name;
            EXPECT_FALSE(outcome.error.isEmpty()) << row.name;
        }
        expectBounded(row.name, outcome, row.cap);
    }
}

// Bytes that libcurl reads but hands to no callback (chunk extensions, compressed input that
// decodes to nothing) count against the cap and end an answer that carries no content after a
// megabyte, long before the idle limit.
TEST(HostileServer, BytesWithoutContentCountAgainstTheCap)
{
    std::string emptyStoredBlocks; // deflate blocks of no bytes, never the last one
    for (int i = 0; i < 4096; ++i)
        emptyStoredBlocks += std::string("\x00\x00\x00\xff\xff", 5);
    const std::string gzipHead("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    struct Row
    {
        const char* name;
        RawSocketServer::Responder responder;
        bool capped; // true: a response cut short of the cap; false: a transport error
    };
    const std::vector<Row> rows = {
        {"endless chunk extension",
         [](RawSocketServer::Connection& c) {
             if (c.write(chunkedHead + "5;name="))
                 c.writeForever(std::string(1 << 16, 'e'));
         },
         false},
        {"gzip of endless empty blocks",
         [&](RawSocketServer::Connection& c) {
             if (c.write("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n" + gzipHead))
                 c.writeForever(emptyStoredBlocks);
         },
         false},
        {"half a megabyte of extension per byte",
         [](RawSocketServer::Connection& c) {
             if (c.write(chunkedHead))
                 c.writeForever("1;name=" + std::string(512 * 1024, 'e') + "\r\nx\r\n");
         },
         true},
    };
    for (const Row& row : rows) {
        RawSocketServer server(row.responder);
        HttpSession session(limits(20s, 60s));
        const Outcome outcome = measure(session, server.url(), pageCap);
        if (row.capped) {
            ASSERT_TRUE(outcome.response) << row.name << ": " << qPrintable(outcome.error);
            EXPECT_TRUE(outcome.response->exceededCap) << row.name;
            EXPECT_GT(outcome.response->body.size(), 0) << row.name;
            EXPECT_LT(outcome.response->body.size(), 100) << row.name;
        } else {
            EXPECT_EQ(outcome.error, QStringLiteral("The server sent more than 1 MB without any content.")) << row.name;
        }
        expectBounded(row.name, outcome, pageCap);
    }
}

// A stalled answer waits out the idle limit on timers, not by polling: no CPU to speak of, and the
// limit fires on time, never early.
TEST(HostileServer, StalledAnswerCostsNoCpuAndTimesOutOnTime)
{
    RawSocketServer server([](RawSocketServer::Connection& c) {
        if (c.write(chunkedHead + "5\r\nhello\r\n"))
            c.waitForClose(10s);
    });
    HttpSession session(limits(1500ms, 10s));
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = measure(session, server.url(), pageCap);
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(outcome.error, timedOutDescription());
    EXPECT_GE(elapsed, 1500);
    EXPECT_LT(elapsed, 4000);
    EXPECT_LT(outcome.cpuSeconds, 0.2 * cpuFactor);
    expectBounded("stalled answer", outcome, pageCap);
}

// A page on a public address may not send the client on to the user's own network. The page's
// server counts as public here; every other address is judged by the real rule.
TEST(HostileServer, RedirectToAPrivateAddressIsRefused)
{
    for (const char* target :
         {"http://10.1.2.3/", "http://192.168.0.1/admin", "http://169.254.169.254/latest/meta-data/",
          "http://[fd00::1]/", "http://127.0.0.2:9/", "http://[::ffff:10.0.0.1]/", "http://0.0.0.0:9/",
          "http://100.64.0.1/", "http://198.18.0.1/", "http://[::127.0.0.1]:9/", "http://[::ffff:127.0.0.1]:9/",
          "http://[64:ff9b::a9fe:a9fe]/", "http://[2002:7f00:1::]:9/"}) {
        const std::string location = target;
        RawSocketServer server([&location](RawSocketServer::Connection& c) {
            c.write("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
        });
        HttpSession::Settings settings = limits(5s, 10s);
        settings.isPrivate = [](QByteArrayView ip) { return ip != "127.0.0.1" && isPrivateAddress(ip); };
        HttpSession session(settings);
        const Outcome outcome = measure(session, server.url(), pageCap);
        EXPECT_EQ(outcome.error, privateAddressDescription()) << target;
        expectBounded(target, outcome, pageCap);
    }
}
