#include "core/Error.h"
#include "core/Http.h"
#include "core/Sync.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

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

TEST(Http, IdleAndWholeRequestTimeoutsAreTransportErrors)
{
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.on("/silent", {.body = "late", .delay = 3000ms});
    server.on("/trickle", {.body = std::string(100, 'x'), .chunkSize = 1, .chunkDelay = 200ms});
    HttpSession session(quick());
    for (const char* path : {"/silent", "/trickle"}) {
        QElapsedTimer timer;
        timer.start();
        try {
            runSync(session.get(QUrl(server.url(path))));
            ADD_FAILURE() << path << " did not time out";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.description(), timedOutDescription());
        }
        EXPECT_LT(timer.elapsed(), 3800) << path;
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
