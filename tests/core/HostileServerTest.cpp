// Servers that misbehave on purpose: every request must end within its limits with a
// transport error or a capped body, and memory must stay near the byte cap.
#include "core/Error.h"
#include "core/Http.h"
#include "core/Sync.h"
#include "support/CpuTime.h"
#include "support/Gzip.h"
#include "support/RawSocketServer.h"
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

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include <malloc.h>

using namespace larkspire;
using larkspire::test::TestServer;
using namespace std::chrono_literals;

namespace {

using larkspire::test::RawSocketServer;
using larkspire::test::threadCpuSeconds;
constexpr double cpuFactor = larkspire::test::sanitizerCpuFactor;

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
    const double cpuBefore = threadCpuSeconds();
    try {
        runSync(session.get(QUrl(server.url("/loop"))));
        ADD_FAILURE() << "the redirect loop ended without an error";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Too many redirects"));
    }
    EXPECT_LT(threadCpuSeconds() - cpuBefore, 1.0 * cpuFactor);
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
    const double cpuBefore = threadCpuSeconds();
    try {
        runSync(session.get(QUrl(server.url("/drip"))));
        ADD_FAILURE() << "the trickle was not cut";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.description(), timedOutDescription());
    }
    EXPECT_GE(timer.elapsed(), 3000) << "never before the whole-request limit";
    EXPECT_LT(threadCpuSeconds() - cpuBefore, 0.2 * cpuFactor) << "the waits between bytes are not spent polling";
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
        RawSocketServer server(RawSocketServer::sending(row.answer));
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
    RawSocketServer server(RawSocketServer::sending("SSH-2.0-OpenSSH_9.2\r\n<title>t</title>\r\n"));
    HttpSession session(limits(5s, 10s));
    const Outcome outcome = measure(session, server.url(), pageCap);
    ASSERT_TRUE(outcome.response) << qPrintable(outcome.error);
    EXPECT_FALSE(outcome.response->isHttp);
    EXPECT_EQ(outcome.response->status, 0);
    EXPECT_TRUE(outcome.response->body.isEmpty());
}

// Servers that would fill memory or burn CPU: the cap, the header limits and the time limits end
// each one within a second of CPU and a small multiple of the cap. A body larger than the cap, however
// it is framed or compressed, is the capped page; oversized heads are refused.
TEST(HostileServer, EndlessAndOversizedAnswersStayWithinMemoryAndCpu)
{
    const std::string bomb
        = test::gzip(std::string(64 << 20, '\0'), Z_BEST_COMPRESSION); // 64 MiB of zeros in about 64 KB
    struct Row
    {
        const char* name;
        RawSocketServer::Responder responder;
        const char* error; // the transport error's description; none: a response holding exactly the cap
        qint64 cap = pageCap;
    };
    const auto endlessChunks = [](RawSocketServer::Connection& c) {
        if (c.write(chunkedHead))
            c.writeForever("4000\r\n" + std::string(0x4000, 'x') + "\r\n");
    };
    const auto gzipBomb = RawSocketServer::sending(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\nContent-Length: "
        + std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
    const auto headerLine = [](int megabytes) {
        return [megabytes](RawSocketServer::Connection& c) {
            c.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Huge: ");
            const std::string piece(1 << 20, 'a');
            for (int i = 0; i < megabytes && c.write(piece); ++i) { }
            c.write("\r\nContent-Length: 2\r\n\r\nok");
        };
    };
    const char* lineTooLong = "The server sent a header line that is too long.";
    const std::vector<Row> rows = {
        {"endless chunked body", endlessChunks, nullptr},
        {"endless model answer (64 MiB cap)", endlessChunks, nullptr, 64 << 20},
        {"endless body of 1-byte chunks",
         [](RawSocketServer::Connection& c) {
             std::string run;
             for (int i = 0; i < 4096; ++i)
                 run += "1\r\nx\r\n";
             if (c.write(chunkedHead))
                 c.writeForever(run);
         },
         nullptr},
        {"gzip bomb larger than the cap", gzipBomb, nullptr},
        {"gzip bomb, 1 MB cap", gzipBomb, nullptr, 1'000'000},
        {"100 Continue for ever",
         [](RawSocketServer::Connection& c) { c.writeForever("HTTP/1.1 100 Continue\r\n\r\n"); },
         "The server sent a header section that is too large."},
        {"one 64 MB header line", headerLine(64), lineTooLong},
        {"one 8 MB header line, 1 KB cap", headerLine(8), lineTooLong, 1000},
        {"header line that never ends",
         [](RawSocketServer::Connection& c) {
             if (c.write("HTTP/1.1 200 OK\r\nX-Endless: "))
                 c.writeForever(std::string(1 << 16, 'a'));
         },
         lineTooLong},
        {"100,000 headers",
         [](RawSocketServer::Connection& c) {
             std::string headers = "HTTP/1.1 200 OK\r\n";
             for (int i = 0; i < 100000; ++i)
                 headers += "X-" + std::to_string(i) + ": a\r\n";
             c.write(headers + "Content-Length: 2\r\n\r\nok");
         },
         "The server sent too many header fields."},
        {"5 MB Location",
         [](RawSocketServer::Connection& c) {
             c.write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/");
             const std::string piece(1 << 16, 'a');
             for (int i = 0; i < 80 && c.write(piece); ++i) { }
             c.write("\r\nContent-Length: 0\r\n\r\n");
         },
         lineTooLong},
    };
    for (const Row& row : rows) {
        RawSocketServer server(row.responder);
        HttpSession session(limits(5s, 20s));
        const Outcome outcome = measure(session, server.url(), row.cap);
        if (!row.error) {
            ASSERT_TRUE(outcome.response) << row.name << ": " << qPrintable(outcome.error);
            EXPECT_TRUE(outcome.response->exceededCap) << row.name;
            EXPECT_EQ(outcome.response->body.size(), row.cap) << row.name;
            EXPECT_EQ(outcome.response->body.count(outcome.response->body.front()), row.cap)
                << row.name << ": the body is the decoded bytes only";
        } else {
            EXPECT_FALSE(outcome.response) << row.name;
            EXPECT_EQ(outcome.error, QString::fromUtf8(row.error)) << row.name;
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
// limit never fires early.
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
        RawSocketServer server(RawSocketServer::sending(std::string("HTTP/1.1 302 Found\r\nLocation: ") + target
                                                        + "\r\nContent-Length: 0\r\n\r\n"));
        HttpSession::Settings settings = limits(5s, 10s);
        settings.isPrivate = [](QByteArrayView ip) { return ip != "127.0.0.1" && isPrivateAddress(ip); };
        HttpSession session(settings);
        const Outcome outcome = measure(session, server.url(), pageCap);
        EXPECT_EQ(outcome.error, privateAddressDescription()) << target;
        expectBounded(target, outcome, pageCap);
    }
}
