/*
 * Tests GenerationStream, which joins Ollama's streamed NDJSON lines into one Generation, and
 * tests the size limit on an answer read by LocalAIEngine::generate from a live chunked server.
 * read() feeds a body in slices and returns either "response|doneReason" or the error text. That
 * lets the outcomes of different slicings be compared as plain strings, errors included.
 */
#include "ai/GenerationStream.h"
#include "ai/LocalAIEngine.h"
#include "core/Error.h"
#include "core/Sync.h"
#include "support/CpuTime.h"
#include "support/TestServer.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace larkspire;
using larkspire::test::TestServer;

namespace {

using test::threadCpuSeconds;

// The generation of a body fed in pieces of `size` bytes, or the error's description.
QString read(const QByteArray& body, qsizetype size)
{
    const AIRun run;
    GenerationStream stream(run, std::chrono::steady_clock::now());
    try {
        // The last slice may be shorter than size: it takes only the body.size() - at bytes that
        // remain.
        for (qsizetype at = 0; at < body.size(); at += size)
            stream.feed(QByteArrayView(body).sliced(at, std::min(size, body.size() - at)));
        const Generation generation = stream.finish();
        return generation.response + u'|' + generation.doneReason;
    } catch (const Error& error) {
        return QStringLiteral("error: ") + error.description();
    }
}

} // namespace

TEST(GenerationStream, PiecesCutAnywhereGiveTheSameAnswer)
{
    // Pieces of 1, 2 and 7 bytes cut the first body inside escapes and inside multi-byte UTF-8
    // characters; the second is a single pretty-printed object spread over several lines; the
    // third gives part of an answer and then an error line.
    const QByteArray bodies[] = {
        "{\"response\":\"{\\\"a\\\":\",\"done\":false}\n{\"response\":\" \\\"\u00e9\u8a9e\\\"}\",\"done\":false}\n"
        "{\"response\":\"\",\"done\":true,\"done_reason\":\"stop\",\"prompt_eval_count\":12}\n",
        "{\n  \"response\": \"{}\",\n  \"done\": true,\n  \"done_reason\": \"length\"\n}\n", // one whole object
        "{\"response\":\"x\",\"done\":false}\n{\"error\":\"an error was encountered while running the model\"}\n",
    };
    for (const QByteArray& body : bodies) {
        const QString whole = read(body, body.size());
        for (const qsizetype size : {1, 2, 7})
            EXPECT_EQ(read(body, size), whole) << body.toStdString() << " in pieces of " << size;
    }
    // The two response pieces join into one text, and the final line's done_reason "stop" follows
    // the bar.
    EXPECT_EQ(read(bodies[0], 3), QStringLiteral("{\"a\": \"\u00e9\u8a9e\"}|stop"));
}

TEST(GenerationStream, AnOversizedAnswerIsRefusedAsSoonAsItPassesTheLimit)
{
    // Many small chunks: the text limit, not the end of the stream, stops it.
    QByteArray chunks;
    // Each chunk is a whole line carrying 1,000 letters, so no single line comes near the limit.
    const QByteArray chunk = "{\"response\":\"" + QByteArray(1000, 'a') + "\",\"done\":false}\n";
    // Three times the limit makes a stream stopped at the limit clearly different from one read to
    // its end.
    while (chunks.size() < 3 * GenerationStream::maximumAnswerBytes)
        chunks += chunk;
    EXPECT_TRUE(read(chunks, 4096).startsWith(QStringLiteral("error: The local model's answer grew beyond 1,000,000")));

    // One line of 40 MB without a line feed, streamed by a server: each byte is looked at once, and
    // reading stops a little past the limit.
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.onHandler("/api/generate", [](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_chunked_content_provider("application/x-ndjson",
                                              [sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                                                  // Each call sends 16 KiB of letters after the head,
                                                  // with no closing quote and no line feed.
                                                  static const std::string piece(16 * 1024, 'a');
                                                  if (sent == 0) {
                                                      // The head opens the response string and never
                                                      // closes it, so the line never ends.
                                                      const std::string head = R"({"model":"m","response":")";
                                                      sink.write(head.data(), head.size());
                                                  }
                                                  // 40 << 20 is 41,943,040 bytes; after that the
                                                  // provider ends the stream.
                                                  if (sent >= size_t(40) << 20) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  sent += piece.size();
                                                  return sink.write(piece.data(), piece.size());
                                              });
    });
    const double before = threadCpuSeconds();
    QString error;
    try {
        runSync(LocalAIEngine::generate(QUrl(server.url("")), QStringLiteral("m"), QStringLiteral("p"),
                                        LocalAIEngine::pageReviewSettings()));
    } catch (const Error& e) {
        error = e.description();
    }
    const double spent = threadCpuSeconds() - before;
    EXPECT_TRUE(error.startsWith(QStringLiteral("The local model's answer grew beyond"))) << error.toStdString();
    // Less than one second of this thread's CPU for a 40 MB line shows that reading stopped near
    // the limit and did not scan the bytes again.
    EXPECT_LT(spent, 1.0);
}
