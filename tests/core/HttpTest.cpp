#include "core/Error.h"
#include "core/Http.h"
#include "core/PageAddress.h"
#include "core/Sync.h"
#include "support/RawSocketServer.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <atomic>
#include <set>
#include <thread>

using namespace larkspire;
using larkspire::test::TestServer;
using namespace std::chrono_literals;

namespace {
HttpSession::Settings quick()
{
    HttpSession::Settings s;
    s.idleTimeout = 1s;
    s.totalTimeout = 3s;
    s.extraHeaders = {{"User-Agent", "LarkspireTest/1"}};
    return s;
}
} // namespace

TEST(Http, ReturnsStatusHeadersAndBodyWithExtraHeaders)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    TestServer::Reply reply;
    reply.status = 404;
    reply.body = "gone";
    reply.headers = {{"X-Robots-Tag", "NOINDEX"}};
    server.on("/page", reply);
    HttpSession session(quick());
    const HttpResponse r = runSync(session.get(QUrl(server.url("/page"))));
    EXPECT_TRUE(r.isHttp);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "gone");
    EXPECT_EQ(r.header("x-robots-tag"), "NOINDEX");
    EXPECT_TRUE(r.header("content-type").startsWith("text/html"));
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "LarkspireTest/1");
}

TEST(Http, FollowsRedirectsToAnotherHostName)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.redirect("/old", server.url("/new", "localhost"));
    server.on("/new", {.body = "here"});
    HttpSession session(quick());
    const HttpResponse r = runSync(session.get(QUrl(server.url("/old"))));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "here");
    EXPECT_EQ(r.url.host(), QStringLiteral("localhost"));
    EXPECT_EQ(r.redirects, 1);
    EXPECT_GE(r.firstByteMilliseconds, 0);
    EXPECT_EQ(runSync(session.get(QUrl(server.url("/new")))).redirects, 0);
}

TEST(Http, CapStopsReadingAnEndlessBody)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.on("/endless", {.generatedBytes = SIZE_MAX});
    server.on("/exact", {.generatedBytes = 1000});
    // Generous limits: only the cap may end these requests, even on a loaded machine.
    HttpSession session({.idleTimeout = 30s, .totalTimeout = 60s, .extraHeaders = {}});
    const HttpResponse endless = runSync(session.get(QUrl(server.url("/endless")), 100000));
    EXPECT_TRUE(endless.exceededCap);
    EXPECT_EQ(endless.body.size(), 100000);
    const HttpResponse exact = runSync(session.get(QUrl(server.url("/exact")), 1000));
    EXPECT_FALSE(exact.exceededCap);
    EXPECT_EQ(exact.body.size(), 1000);
}

// A body of known length is read into a buffer laid out for huge pages, whether it ends below, at or past
// the cap; one of unknown length gets a buffer made for the cap, which a short body gives back.
TEST(Http, BodiesArriveWholeInBuffersMadeForTheirLength)
{
    std::string page(3'000'047, ' ');
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = char('a' + i * 7 % 26);
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.on("/page", {.body = page});
    HttpSession session({.idleTimeout = 30s, .totalTimeout = 60s, .extraHeaders = {}});
    for (const qint64 cap : {5'000'000, 3'000'047, 3'000'000}) {
        const HttpResponse r = runSync(session.get(QUrl(server.url("/page")), cap));
        EXPECT_EQ(r.exceededCap, cap < qint64(page.size())) << cap;
        EXPECT_TRUE(r.body == QByteArrayView(page).first(std::min<qsizetype>(cap, qsizetype(page.size()))))
            << "cap " << cap << ", " << r.body.size() << " bytes";
    }

    larkspire::test::RawSocketServer unknownLength([](larkspire::test::RawSocketServer::Connection& c) {
        c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nshort");
    });
    const HttpResponse r = runSync(session.get(unknownLength.url(), 5'000'000));
    EXPECT_EQ(r.body, "short");
    EXPECT_LT(r.body.capacity(), 1 << 20);
}

TEST(Http, IdleAndWholeRequestTimeoutsAreTransportErrors)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    // Each answer comes well after the limit it meets: a limit that did not hold lets the answer through.
    server.on("/silent", {.body = "late", .delay = 3000ms});
    server.on("/trickle", {.body = std::string(100, 'x'), .chunkSize = 1, .chunkDelay = 200ms});
    HttpSession::Settings idleOnly = quick();
    idleOnly.totalTimeout = 30s;
    for (const auto& [path, settings] : {std::pair{"/silent", idleOnly}, std::pair{"/trickle", quick()}}) {
        HttpSession session(settings);
        try {
            runSync(session.get(QUrl(server.url(path))));
            ADD_FAILURE() << path << " did not time out";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.description(), timedOutDescription());
        }
    }
}

TEST(Http, RefusedConnectionIsATransportError)
{
    int port = 0;
    {
        TestServer closed;
        port = closed.port();
    }
    HttpSession session(quick());
    EXPECT_THROW(runSync(session.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)))), TransportError);
}

TEST(Http, SendsOnlyTheHeadersAskedFor)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.on("/page", {.body = "ok"});
    HttpSession session(quick());
    HttpRequest request;
    request.url = QUrl(server.url("/page"));
    request.headers = {{"Accept", "text/html"}};
    runSync(session.send(std::move(request)));
    std::set<std::string> names;
    const TestServer::Recorded recorded = server.requests().at(0);
    for (const auto& [name, value] : recorded.headers) {
        if (name != "LOCAL_ADDR" && name != "LOCAL_PORT" && name != "REMOTE_ADDR" && name != "REMOTE_PORT")
            names.insert(QByteArray::fromStdString(name).toLower().toStdString()); // the test server's own
    }
    // Accept-Encoding is the client's own, for the decodings it checks; nothing asks the server to
    // skip caches.
    EXPECT_EQ(names, (std::set<std::string>{"accept", "accept-encoding", "host", "user-agent"}));
}

// Body pieces (the model's streamed answer): handed over in order and whole, the response's body
// empty, the cap holding across pieces, and the idle limit counting the silence between pieces,
// not the whole answer.
TEST(Http, BodyPiecesArriveInOrderWithinTheCapAndTheIdleLimit)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "piece " + std::to_string(i) + ";";
    // 10 pieces 300 ms apart: three seconds in all, far longer than the 1 s idle limit.
    server.on("/stream", {.body = text, .chunkSize = (text.size() + 9) / 10, .chunkDelay = 300ms});
    HttpSession session({.idleTimeout = 1s, .totalTimeout = 20s, .extraHeaders = {}});

    QByteArray joined;
    int pieces = 0;
    HttpRequest request;
    request.url = QUrl(server.url("/stream"));
    request.onBodyChunk = [&](QByteArrayView piece) {
        joined.append(piece);
        ++pieces;
    };
    const HttpResponse whole = runSync(session.send(request));
    EXPECT_EQ(joined.toStdString(), text);
    EXPECT_GE(pieces, 10);
    EXPECT_TRUE(whole.body.isEmpty());
    EXPECT_FALSE(whole.exceededCap);

    joined.clear();
    request.maxBytes = 25;
    const HttpResponse capped = runSync(session.send(request));
    EXPECT_TRUE(capped.exceededCap);
    EXPECT_EQ(joined.toStdString(), text.substr(0, 25));
}

TEST(Http, ExceptionFromABodyPieceReachesTheCaller)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.on("/endless", {.generatedBytes = SIZE_MAX});
    HttpSession session({.idleTimeout = 10s, .totalTimeout = 20s, .extraHeaders = {}});
    HttpRequest request;
    request.url = QUrl(server.url("/endless"));
    request.onBodyChunk = [](QByteArrayView) { throw DecodingError(QStringLiteral("bad piece")); };
    try {
        runSync(session.send(std::move(request)));
        ADD_FAILURE() << "the exchange went on";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("bad piece"));
    }
}

// Cancelling ends the exchange at once, in the middle of a body or while the server is silent (a
// model still loading), and closes the connection.
TEST(Http, CancelEndsTheExchangeAtOnceAndClosesTheConnection)
{
    for (const bool midBody : {true, false}) {
        std::atomic<bool> closedSeen{false};
        larkspire::test::RawSocketServer server(
            [midBody, &closedSeen](larkspire::test::RawSocketServer::Connection& c) {
                if (midBody)
                    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
                closedSeen = c.waitForClose(20s);
            });
        HttpSession session({.idleTimeout = 30s, .totalTimeout = 60s, .extraHeaders = {}});
        HttpRequest request;
        request.url = server.url();
        CancelToken token;
        request.cancel = token;
        if (midBody)
            request.onBodyChunk = [token](QByteArrayView) { token.cancel(); };
        else
            QTimer::singleShot(300ms, [token] { token.cancel(); });
        EXPECT_THROW(runSync(session.send(std::move(request))), CancelledError) << midBody;
        // The server sends nothing more and waits for the close: it sees one only if the cancel closed
        // the connection.
        EXPECT_TRUE(QTest::qWaitFor([&] { return closedSeen.load(); }, 30000))
            << "the server still holds the connection, mid body: " << midBody;
    }
}

// Every special-purpose block at its edges, and the IPv6 forms that carry an IPv4 address judged by it.
TEST(Http, PrivateAddressClassifier)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        // IPv4 special-purpose blocks: first and last address inside, neighbours outside
        {"0.0.0.0", true},
        {"0.255.255.255", true},
        {"1.0.0.0", false},
        {"10.1.2.3", true},
        {"11.0.0.1", false},
        {"100.63.255.255", false},
        {"100.64.0.0", true},
        {"100.127.255.255", true},
        {"100.128.0.0", false},
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"169.253.1.1", false},
        {"169.254.169.254", true},
        {"172.15.255.255", false},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.0.0.8", true},
        {"192.0.1.1", false},
        {"192.0.2.1", true},
        {"192.88.99.1", true},
        {"192.168.0.1", true},
        {"192.169.0.1", false},
        {"198.17.255.255", false},
        {"198.18.0.0", true},
        {"198.19.255.255", true},
        {"198.20.0.0", false},
        {"198.51.100.7", true},
        {"203.0.113.9", true},
        {"203.0.114.1", false},
        {"224.0.0.1", true},
        {"239.255.255.250", true},
        {"240.0.0.1", true},
        {"255.255.255.255", true},
        {"223.255.255.255", false},
        {"8.8.8.8", false},
        // IPv6 blocks
        {"::1", true},
        {"::", true},
        {"fd00::1", true},
        {"fc00::1", true},
        {"fe80::1", true},
        {"febf::1", true},
        {"fec0::1", true},
        {"ff02::1", true},
        {"2001:db8::1", true},
        {"2001::1", true}, // Teredo
        {"2001:1ff::1", true},
        {"2001:200::1", false},
        {"3fff::1", true},
        {"100::1", true},
        {"64:ff9b:1::1", true},
        {"2606:4700::1111", false},
        {"2a00:1450:4001::1", false},
        // IPv4 inside IPv6: mapped, compatible, NAT64 and 6to4 forms take the rule of the address they carry
        {"::ffff:10.0.0.1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:100.64.1.1", true},
        {"::ffff:8.8.8.8", false},
        {"::127.0.0.1", true},
        {"::7f00:1", true},
        {"::192.168.1.1", true},
        {"::8.8.8.8", false},
        {"::2", true},
        {"64:ff9b::10.0.0.1", true},
        {"64:ff9b::7f00:1", true},
        {"64:ff9b::198.18.0.1", true},
        {"64:ff9b::8.8.8.8", false},
        {"2002:c0a8:0101::1", true},
        {"2002:0808:0808::1", false},
        // not an address at all
        {"not an address", true},
        {"", true},
        {"127.1", true},
    };
    for (const auto& [address, isPrivate] : cases)
        EXPECT_EQ(isPrivateAddress(address), isPrivate) << address;
}

// A page the user added on the local network (a development site) may redirect within it; the
// credentials a redirect names are neither sent nor kept.
TEST(Http, LocalPageMayRedirectLocallyWithoutCredentials)
{
    TestServer other("127.0.0.2");
    if (!other.ok())
        GTEST_SKIP() << "127.0.0.2 is not available";
    other.on("/final", {.body = "local"});
    TestServer server;
    ASSERT_TRUE(server.ok());
    QUrl target(other.url("/final"));
    target.setUserInfo(QStringLiteral("user:secret"));
    server.redirect("/start", target.toString());
    HttpSession session(quick());
    const HttpResponse r = runSync(session.get(QUrl(server.url("/start"))));
    EXPECT_EQ(r.body, "local");
    EXPECT_EQ(r.url, QUrl(other.url("/final")));
    EXPECT_TRUE(other.requests().at(0).header("Authorization").empty());
}

// A password in the address asked for would go out as Basic authentication: nothing is sent.
TEST(Http, AddressWithCredentialsIsNeverSent)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.on("/", {.body = "page"});
    HttpSession session(quick());
    for (const QString& userInfo : {QStringLiteral("user:secret"), QStringLiteral("user"), QStringLiteral(":secret")}) {
        QUrl url(server.url("/"));
        url.setUserInfo(userInfo);
        try {
            runSync(session.get(url));
            ADD_FAILURE() << "sent with " << qPrintable(userInfo);
        } catch (const CredentialsError& e) {
            EXPECT_FALSE(e.description().contains(u"secret"));
        }
    }
    EXPECT_TRUE(server.requests().empty());
}
