/*
 * Turns Ollama's generate body into a Generation while it arrives. feed cuts each piece at
 * newlines and gathers the unfinished line in pending. It hands each complete line to line, which
 * parses one JSON chunk, appends its response to text, records done_reason and prompt_eval_count,
 * and reports progress. Until the first good chunk, the body is also kept in raw. A first line
 * that is not a JSON object, or that carries an error, switches line reading off, and finish then
 * parses raw as one whole object. finish belongs after the last feed, since it also reads a last
 * line that has no newline.
 */
#include "ai/GenerationStream.h"

#include "ai/LocalAIError.h"
#include "core/Error.h"
#include "core/Json.h"
#include "core/JsonReader.h"

#include <QLocale>

#include <nlohmann/json.hpp>

namespace larkspire {

using namespace std::chrono_literals;

namespace {

// Token counts in the window move at most this often.
constexpr auto progressInterval = 250ms;

// The one error used for every size limit; the limit is printed with English digit grouping, as
// 1,000,000.
LocalAIError answerTooLong()
{
    return LocalAIError::invalidResponseBecause(
        QStringLiteral("The local model's answer grew beyond %1 bytes and was stopped. Try again or select "
                       "another model.")
            .arg(QLocale(QLocale::English).toString(GenerationStream::maximumAnswerBytes)));
}

} // namespace

GenerationStream::GenerationStream(const AIRun& run, std::chrono::steady_clock::time_point start)
    : run(run)
    , start(start)
{ }

void GenerationStream::feed(QByteArrayView piece)
{
    // Becomes true with the first non-empty piece and stays true, even if that piece later proves
    // unusable.
    received = received || !piece.isEmpty();
    // raw is held to the same bound as a single line, checked after each append.
    if (keepRaw) {
        raw.append(piece);
        if (raw.size() > maximumLineBytes)
            throw answerTooLong();
    }
    while (!piece.isEmpty()) {
        const qsizetype newline = piece.indexOf('\n');
        if (linesUsable) {
            // A piece with no newline goes whole into pending and the loop ends. Otherwise the
            // bytes before the newline complete the line and the rest is read on the next turn:
            // pieces "{"a"" and ":1}\n{" give the line {"a":1} and leave "{" pending.
            pending.append(newline < 0 ? piece : piece.first(newline));
            if (pending.size() > maximumLineBytes)
                throw answerTooLong();
        }
        if (newline < 0)
            break;
        if (linesUsable) {
            // pending is emptied before line runs, so the bytes that follow always start a fresh
            // line.
            const QByteArray complete = std::exchange(pending, QByteArray());
            line(complete);
        }
        piece = piece.sliced(newline + 1);
    }
}

Generation GenerationStream::finish()
{
    // A body whose last line has no closing newline is still read as a line here.
    if (linesUsable && !pending.isEmpty()) {
        const QByteArray last = std::exchange(pending, QByteArray());
        line(last);
    }
    // With no chunk read (an empty body, blank lines only, or a first line that was not an
    // object), the kept raw is parsed as one object, so an empty body is judged by json::parse
    // like any other.
    if (!linesUsable || chunks == 0) {
        // Not NDJSON: one whole answer, decoded as before; its faults are decoding errors.
        const Json generation = json::parse(raw);
        json::requireObject(generation, "Generation");
        if (generation.contains("error") && generation["error"].is_string())
            throw LocalAIError::ollamaSaid(json::requireString(generation, "error"));
        Generation whole{json::requireString(generation, "response"), QString()};
        if (whole.response.size() > maximumAnswerBytes)
            throw answerTooLong();
        if (generation.contains("done_reason") && generation["done_reason"].is_string())
            whole.doneReason = json::requireString(generation, "done_reason");
        readCount(generation);
        return whole;
    }
    // In NDJSON mode at least one chunk must have held a "response" key; chunks that hold only
    // done fields give a missing-key error.
    if (!sawResponse)
        throw DecodingError::missingKey("response");
    return Generation{QString::fromUtf8(text), doneReason};
}

void GenerationStream::line(QByteArrayView bytes)
{
    // Blank lines are skipped before any parse, so they neither count as chunks nor switch line
    // reading off.
    if (bytes.trimmed().isEmpty())
        return;
    Json chunk;
    try {
        chunk = json::parse(std::string_view(bytes.data(), size_t(bytes.size())));
    } catch (const DecodingError&) {
        // Before any chunk, a line that fails to parse only means the body is not NDJSON, as when
        // the first line of a pretty-printed object is "{". After a chunk it is a broken stream
        // and the error propagates.
        if (chunks > 0)
            throw;
        linesUsable = false;
        return;
    }
    if (!chunk.is_object()) {
        if (chunks > 0)
            throw DecodingError::wrongType("Generation");
        linesUsable = false;
        return;
    }
    const bool error = chunk.contains("error") && chunk["error"].is_string();
    if (chunks == 0 && error) {
        // The whole body of an error status, kept for the caller to judge with the status.
        linesUsable = false;
        return;
    }
    ++chunks;
    // From the first chunk on, nothing falls back to raw, so it is dropped and no longer grown.
    if (chunks == 1) {
        // The first line is a whole chunk: NDJSON, so the body need not be kept.
        keepRaw = false;
        raw.clear();
    }
    // An error after the answer began comes as a chunk of its own; the status stays 200.
    if (error)
        throw LocalAIError::ollamaSaid(json::requireString(chunk, "error"));
    bool token = false;
    if (chunk.contains("response")) {
        if (!chunk["response"].is_string())
            throw DecodingError::wrongType("response");
        sawResponse = true;
        const std::string& piece = chunk["response"].get_ref<const std::string&>();
        text.append(piece.data(), qsizetype(piece.size()));
        if (text.size() > maximumAnswerBytes)
            throw answerTooLong();
        // Only non-empty response or thinking text counts as a token, so a closing chunk with an
        // empty response does not move the count.
        token = !piece.empty();
    }
    // Thinking is not part of the answer, but it is the model writing.
    if (chunk.contains("thinking") && chunk["thinking"].is_string()
        && !chunk["thinking"].get_ref<const std::string&>().empty())
        token = true;
    if (chunk.contains("done_reason") && chunk["done_reason"].is_string())
        doneReason = QString::fromStdString(chunk["done_reason"].get<std::string>());
    // Only an integer prompt_eval_count replaces the stored value; a later chunk's value
    // overwrites an earlier one.
    readCount(chunk);
    if (token) {
        ++tokens;
        report();
    }
}

void GenerationStream::readCount(const Json& chunk)
{
    if (chunk.contains("prompt_eval_count") && chunk["prompt_eval_count"].is_number_integer())
        counted = chunk["prompt_eval_count"].get<qint64>();
}

void GenerationStream::report()
{
    if (!run.onProgress)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first token always reports because tokens is 1. After that, reports come at most once
    // per interval: tokens at 0, 100 and 300 ms report at 0 and 300 ms.
    if (tokens > 1 && now - lastReport < progressInterval)
        return;
    lastReport = now;
    run.onProgress(GenerateProgress{GenerateProgress::Phase::writing, tokens,
                                    std::chrono::duration_cast<std::chrono::milliseconds>(now - start)});
}

} // namespace larkspire
