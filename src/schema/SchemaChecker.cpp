/*
 * Fetches a page, detects its structured data, and asks a local model to compare the data's claims
 * with the page's visible text. inspect checks the address, downloads the body and passes it to
 * inspectBody. inspectBody parses each JSON-LD script through a depth-limited SAX builder and
 * walks the result into a Collected set of types and "key: value" claim lines. It then scans every
 * tag for Microdata and RDFa attributes. The resulting SchemaReview feeds compare, which fits the
 * visible text to the model's context, sends comparisonPrompt with findingsSchema as the answer
 * format, and turns the reply into findings through comparisonFindings.
 */
#include "schema/SchemaChecker.h"

#include "ai/LocalAIEngine.h"
#include "ai/LocalAIError.h"
#include "core/JsonWriter.h"
#include "core/Http.h"
#include "core/Text.h"
#include "core/PageAddress.h"
#include "markup/Decoding.h"
#include "markup/MarkupScanner.h"
#include "schema/SchemaResponseError.h"
#include "core/JsonReader.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace larkspire {

using namespace std::chrono_literals;

namespace {

// Keys whose scalar values become claims. They are matched case-sensitively, so "Name" is not a
// claim.
constexpr std::array<std::string_view, 17> claimKeys{
    "name",           "description", "address",       "addressLocality", "telephone",   "email",      "price",
    "priceRange",     "isbn",        "datePublished", "author",          "serviceType", "areaServed", "offers",
    "acceptedAnswer", "text",        "question"};

bool isClaimKey(const std::string& key)
{
    // This is a linear search over the 17 entries. Comparing as string_view avoids building a
    // std::string for each entry.
    return std::find(claimKeys.begin(), claimKeys.end(), std::string_view(key)) != claimKeys.end();
}

// Builds a JSON value from parser events, keeping nodes down to `keepDepth` (containers at
// that depth are kept empty) and skipping everything deeper. The parser itself keeps one
// bit per open container, so nesting costs no stack.
class ShallowBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // `root` is written in place and must outlive the builder. With keepDepth 0, a top-level
    // container is kept but left empty, while a top-level scalar is kept whole.
    ShallowBuilder(Json& root, std::size_t keepDepth)
        : root(root)
        , keepDepth(keepDepth)
    { }

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return scalar(Json(value)); }
    bool string(string_t& value) { return scalar(Json(std::move(value))); }
    // Returning false stops the parse, so sax_parse reports failure and parseBlock gives nothing.
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name)
    {
        // Keys inside a skipped container are dropped. A kept key waits here until the next add
        // assigns parent[pendingKey], so with a duplicate key the last value wins.
        if (skipped == 0)
            pendingKey = std::move(name);
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&)
    {
        // Returning false makes sax_parse return false instead of going on.
        return false;
    }

private:
    // Places the value under the innermost kept container and returns its address, so open can
    // push it as the new innermost container.
    Json* add(Json value)
    {
        if (open_.empty()) {
            // With no open container, the value is the whole document and replaces root.
            root = std::move(value);
            return &root;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[pendingKey];
        slot = std::move(value);
        return &slot;
    }

    bool scalar(Json value)
    {
        if (skipped == 0)
            add(std::move(value));
        return true;
    }

    bool open(Json::value_t kind)
    {
        if (skipped > 0) {
            // Counts nesting inside a skipped container, so only the close that matches the first
            // skipped container ends skipping.
            ++skipped;
            return true;
        }
        const std::size_t depth = open_.size();
        Json* added = add(Json(kind));
        // The new container's depth is the number of kept containers above it. With keepDepth 13,
        // containers at depths 0 to 12 are pushed; one at depth 13 is added empty and everything
        // inside it is skipped.
        if (depth < keepDepth)
            open_.push_back(added);
        else
            skipped = 1;
        return true;
    }

    bool close()
    {
        // The container that started skipping was never pushed, so its close only takes skipped
        // from 1 to 0 and pops nothing.
        if (skipped > 0)
            --skipped;
        else
            open_.pop_back();
        return true;
    }

    Json& root;
    std::size_t keepDepth;
    // Pointers into the tree stay usable: a kept container's parent receives no new member until
    // that container is closed and popped.
    std::vector<Json*> open_;
    // Nesting count of skipped containers; 0 means events are kept.
    std::size_t skipped = 0;
    string_t pendingKey;
};

// A JSON number as plain text: integers without a fraction, other values in their shortest form.
QString numberText(const Json& value)
{
    // Integer kinds are checked first so that large 64-bit values print exactly, not through a
    // double.
    if (value.is_number_unsigned())
        return QString::number(value.get<Json::number_unsigned_t>());
    if (value.is_number_integer())
        return QString::number(value.get<Json::number_integer_t>());
    const double d = value.get<double>();
    // For example, 12.0 gives "12" and 12.5 gives "12.5". The 1e15 bound keeps the qint64 cast in
    // range, so 1e20 takes the shortest form instead.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The inspection's running state.
struct Collected
{
    // A set, so a type seen in several blocks or tags appears once.
    QSet<QString> types;
    // Claim lines in the order found; duplicates are kept.
    QStringList claims;

    // Depth-first walk over objects and arrays. A value at depth maxWalkDepth (12) or deeper is
    // not entered, which matches what parseBlock keeps, though its own key can still yield a claim
    // from its parent.
    void walk(const Json& value, int depth)
    {
        if (depth >= SchemaChecker::maxWalkDepth)
            return;
        if (value.is_object()) {
            if (const auto type = value.find("@type"); type != value.end()) {
                // "@type" counts when it is a string or an array of only strings; a mixed array
                // adds no type.
                if (type->is_string()) {
                    types.insert(json::toQString(type->get_ref<const std::string&>()));
                } else if (type->is_array()
                           && std::all_of(type->begin(), type->end(), [](const Json& t) { return t.is_string(); })) {
                    for (const Json& t : *type)
                        types.insert(json::toQString(t.get_ref<const std::string&>()));
                }
            }
            for (auto member = value.begin(); member != value.end(); ++member) {
                const std::string& key = member.key();
                // Claims come from any depth, so a "name" nested under "author" gives its own
                // "name: ..." line.
                if (!key.starts_with('@') && isClaimKey(key))
                    addClaim(key, *member);
                // Every member is walked, claim keys and "@" keys included, so nested "@type"
                // values are also found.
                walk(*member, depth + 1);
            }
        } else if (value.is_array()) {
            for (const Json& element : value)
                walk(element, depth + 1);
        }
    }

    // Only scalars become claims; null, objects and arrays add nothing here, and their members are
    // reached by the walk instead. For example, {"price": 19.0} gives "price: 19" and {"isbn":
    // true} gives "isbn: 1". Strings are cut to 450 characters.
    void addClaim(const std::string& key, const Json& value)
    {
        QString text;
        if (value.is_string())
            text = text::firstCharacters(json::toQString(value.get_ref<const std::string&>()),
                                         SchemaChecker::maxClaimValueCharacters);
        else if (value.is_boolean())
            text = value.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
        else if (value.is_number())
            text = numberText(value);
        else
            return;
        claims.append(QString::fromStdString(key) + QStringLiteral(": ") + text);
    }

    void addPathType(const QString& value)
    {
        // The last piece after "/", so "https://schema.org/Product" gives "Product" (and a
        // value ending in "/" gives an empty name).
        types.insert(value.mid(value.lastIndexOf(u'/') + 1));
    }
};

// Code-point order: UTF-16 order differs from it only for surrogates against U+E000..U+FFFF.
bool codePointLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Compares UTF-16 units in turn. The first differing pair decides the order, and only a
        // surrogate against a non-surrogate needs special handling.
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        const bool xs = x >= 0xD800 && x <= 0xDFFF;
        const bool ys = y >= 0xD800 && y <= 0xDFFF;
        if (xs != ys)
            return ys; // a surrogate stands for a code point above every BMP character
        return x < y;
    }
    // When one string is a prefix of the other, the shorter sorts first.
    return a.size() < b.size();
}

SchemaFinding finding(SchemaFinding::Level level, QString title, QString detail, QString evidence)
{
    SchemaFinding f;
    f.level = level;
    f.title = std::move(title);
    f.detail = std::move(detail);
    f.evidence = std::move(evidence);
    return f;
}

bool hasLoneSurrogate(const QString& text)
{
    // A high surrogate followed by a low one is a valid pair and both are skipped. Any other
    // surrogate is lone, and such text has no UTF-8 form.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

// Delegates to the other constructor with the default server address.
SchemaChecker::SchemaChecker()
    : SchemaChecker(LocalAIEngine::defaultOllamaURL())
{ }

SchemaChecker::SchemaChecker(QUrl ollama)
    : ollama(std::move(ollama))
{ }

std::optional<QString> SchemaChecker::attr(const QString& name, QStringView tag)
{
    // Thin wrapper over MarkupScanner::attribute.
    return MarkupScanner::attribute(name, tag);
}

std::optional<Json> SchemaChecker::parseBlock(const QString& blockText)
{
    // sax_parse reads bytes, so the block is converted to UTF-8 first.
    const QByteArray utf8 = blockText.toUtf8();
    Json root;
    // The walk reads members of nodes at depth 11 and the "@type" strings one level below them.
    ShallowBuilder builder(root, maxWalkDepth + 1);
    // Both a false return, from parse_error or binary, and a thrown parser exception give nothing.
    try {
        if (!Json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &builder))
            return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    // root holds only what the builder kept; a top-level scalar comes back as that scalar.
    return root;
}

SchemaReview SchemaChecker::inspectBody(QByteArrayView body, const QString& pageAddress)
{
    // The body is cut before decoding, so only the first 3,000,000 bytes of a longer page are
    // inspected.
    QString html
        = markup::decodePage(body.first(std::min<qsizetype>(body.size(), maxPageBytes)), markup::ByteOrderMark::kept);

    QList<SchemaFinding> findings;
    Collected collected;
    int jsonLDBlocks = 0;
    int microdataCount = 0;
    int rdfaCount = 0;

    for (const auto& script : MarkupScanner::scripts(html)) {
        const auto type = attr(QStringLiteral("type"), script.attributes);
        if (!type)
            continue;
        // Only the media part before ";" counts, lower-cased and trimmed. "Application/LD+JSON;
        // charset=utf-8" qualifies; a script with no type is skipped.
        const QStringList pieces = type->toLower().split(u';', Qt::SkipEmptyParts);
        if (pieces.isEmpty() || pieces.first().trimmed() != QLatin1String("application/ld+json"))
            continue;
        // Blocks are numbered from 1 over JSON-LD scripts only, unparseable ones included, so a
        // finding's number matches the block's position.
        const int number = ++jsonLDBlocks;
        const QString block = script.content.trimmed().toString();
        const auto parsed = parseBlock(block);
        if (!parsed) {
            findings.append(finding(
                SchemaFinding::Level::technical, QStringLiteral("Invalid JSON-LD block #") + QString::number(number),
                QStringLiteral("The JSON-LD script is not parseable JSON."), text::firstCharacters(block, 180)));
            continue;
        }
        collected.walk(*parsed, 0);
        // Only a top-level object is checked. A top-level array lacking "@context" gets no
        // finding.
        if (parsed->is_object() && !parsed->contains("@context") && !parsed->contains("@graph")) {
            findings.append(finding(SchemaFinding::Level::technical, QStringLiteral("JSON-LD context not declared"),
                                    QStringLiteral("Check whether the block has an appropriate @context."),
                                    QStringLiteral("JSON-LD block #") + QString::number(number)));
        }
    }

    const QString itemtype = QStringLiteral("itemtype");
    const QString typeOf = QStringLiteral("typeof");
    const QString itemprop = QStringLiteral("itemprop");
    const QString property = QStringLiteral("property");
    const QString content = QStringLiteral("content");
    // Makes one pass over every tag. An itemscope counts one Microdata item and its itemtype adds
    // a type. A typeof counts once per tag, however many types it lists. An itemprop (or, failing
    // that, a property) with a content attribute adds a claim.
    MarkupScanner::forEachTag(html, [&](QStringView tag) {
        if (MarkupScanner::hasItemscope(tag)) {
            ++microdataCount;
            if (const auto value = attr(itemtype, tag))
                collected.addPathType(*value);
        }
        if (const auto value = attr(typeOf, tag)) {
            ++rdfaCount;
            for (const QString& piece : value->split(u' ', Qt::SkipEmptyParts))
                collected.addPathType(piece);
        }
        auto name = attr(itemprop, tag);
        // itemprop wins when a tag has both attributes.
        if (!name)
            name = attr(property, tag);
        if (name) {
            if (const auto value = attr(content, tag))
                collected.claims.append(*name + QStringLiteral(": ")
                                        + text::firstCharacters(*value, maxClaimValueCharacters));
        }
    });

    // html is moved here and not used afterwards; the visible text is cut to 18,000 characters.
    QString pageText = text::firstCharacters(MarkupScanner::visibleText(std::move(html)), maxPageTextCharacters);

    if (jsonLDBlocks == 0 && microdataCount == 0 && rdfaCount == 0) {
        findings.append(finding(SchemaFinding::Level::opportunity, QStringLiteral("No structured data detected"),
                                QStringLiteral("No JSON-LD, Microdata itemscope or RDFa typeof was detected in the "
                                               "initial HTML. This is not automatically an SEO error."),
                                pageAddress));
    }
    if (microdataCount > 0 || rdfaCount > 0) {
        findings.append(finding(
            SchemaFinding::Level::technical, QStringLiteral("Microdata/RDFa detected"),
            QStringLiteral("Types and some property values were extracted. This is a lightweight HTML inspection, "
                           "not full RDFa or Microdata graph expansion; nested properties and inherited contexts may "
                           "require a dedicated validator."),
            QStringLiteral("Microdata: %1, RDFa: %2").arg(microdataCount).arg(rdfaCount)));
    }

    SchemaReview review;
    review.checkedAt = Date::now();
    review.jsonLDBlocks = jsonLDBlocks;
    review.microdataCount = microdataCount;
    review.rdfaCount = rdfaCount;
    review.types = QStringList(collected.types.begin(), collected.types.end());
    // QSet order is unspecified, so sorting gives a repeatable order, for example "Offer" before
    // "Product".
    std::sort(review.types.begin(), review.types.end(), codePointLess);
    // Claims are joined first and then cut to 14,000 characters in total, so the last line kept
    // can end mid-claim.
    review.claims = text::firstCharacters(collected.claims.join(u'\n'), maxClaimsCharacters);
    review.pageText = std::move(pageText);
    review.findings = std::move(findings);
    return review;
}

QCoro::Task<SchemaReview> SchemaChecker::inspect(QString address) const
{
    refuseCredentials(address);
    // An address that does not normalise is refused before any request is made.
    const auto normalised = validURL(address);
    if (!normalised)
        throw LocalAIError(LocalAIError::Kind::invalidURL);
    // The normalised text is parsed again strictly; an invalid or relative result is also refused.
    const QUrl url(*normalised, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw LocalAIError(LocalAIError::Kind::invalidURL);

    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "text/html,application/xhtml+xml"}};
    // The download is capped at the same byte limit that inspectBody reads, with 45-second idle
    // and total timeouts.
    request.maxBytes = maxPageBytes;
    request.idleTimeout = 45s;
    request.totalTimeout = 45s;
    const HttpResponse response = co_await HttpSession::shared().send(std::move(request));
    // A non-HTTP response or any status outside 200 to 299 gives invalidResponse.
    if (!response.isHttp || response.status < 200 || response.status > 299)
        throw LocalAIError(LocalAIError::Kind::invalidResponse);
    // The normalised address, not the raw input, becomes the evidence of the "no structured data"
    // finding.
    co_return inspectBody(response.body, *normalised);
}

QString SchemaChecker::comparisonPrompt(const SchemaReview& review)
{
    // The last line, "TYPES: ", is left open so the joined types follow on the same line. For
    // example, types Offer and Product give "TYPES: Offer, Product".
    const QStringList lines{
        QStringLiteral("Compare structured data claims against the supplied visible page text. This is evidence "
                       "checking, not rich-result eligibility testing."),
        QStringLiteral(
            "Return ONLY JSON: "
            "{\"findings\":[{\"level\":\"Mismatch|Unverified|Opportunity\",\"title\":\"...\",\"detail\":\"..."
            "\",\"evidence\":\"...\"}]}."),
        QStringLiteral("Mismatch ONLY when the structured data DIRECTLY CONTRADICTS a specific quoted page statement."),
        QStringLiteral("Unverified when the schema makes a claim not substantiated in the supplied page excerpt. Lack "
                       "of mention is NOT a contradiction."),
        QStringLiteral("Opportunity only for specific valuable schema properties backed by quoted visible content; do "
                       "not invent business facts."),
        QStringLiteral("Quote short exact evidence from BOTH sources for a mismatch. At most 5 findings. Never guess "
                       "external truth."),
        QStringLiteral("TYPES: "),
    };
    // The prompt caps claims at 6,500 and page text at 9,500 characters, below the stored caps of
    // 14,000 and 18,000.
    return lines.join(u'\n') + review.types.join(QStringLiteral(", ")) + QStringLiteral("\nSTRUCTURED CLAIMS:\n")
        + text::firstCharacters(review.claims, 6500) + QStringLiteral("\nVISIBLE PAGE TEXT:\n")
        + text::firstCharacters(review.pageText, 9500);
}

QList<SchemaFinding> SchemaChecker::comparisonFindings(const QString& response)
{
    const QString answer = response.trimmed();
    // Keeps the text from the first "{" to the last "}", so surrounding prose or fences are
    // dropped: "Sure: {...} done" gives "{...}".
    const qsizetype first = answer.indexOf(u'{');
    const qsizetype last = answer.lastIndexOf(u'}');
    if (first < 0 || last < 0 || last < first) {
        throw SchemaResponseError(QStringLiteral("Ollama returned no JSON object. Response begins: ")
                                  + text::firstCharacters(answer, 650)
                                  + QStringLiteral(". If this is empty, the model may have used its output budget "
                                                   "for reasoning."));
    }
    const QString jsonText = answer.mid(first, last - first + 1);
    // Checked before toUtf8 so that text with no valid UTF-8 form is reported as such.
    if (hasLoneSurrogate(jsonText))
        throw SchemaResponseError(QStringLiteral("Ollama response could not be converted to UTF-8."));

    QList<SchemaFinding> findings;
    try {
        // Decoding errors raised in this block are rethrown below together with the start of the
        // JSON.
        const Json document = json::parse(jsonText.toUtf8());
        for (const Json& element : json::requireArray(document, "findings"))
            findings.append(SchemaFinding::fromJson(element));
        // Each of a finding's three texts goes through checkAnswerText. Its Error becomes a
        // SchemaResponseError, so one bad field fails the whole answer.
        for (const SchemaFinding& finding : findings) {
            for (const QString* text : {&finding.title, &finding.detail, &finding.evidence}) {
                try {
                    LocalAIReport::checkAnswerText(*text, "findings");
                } catch (const Error& error) {
                    throw SchemaResponseError(error.description());
                }
            }
        }
    } catch (const DecodingError& error) {
        throw SchemaResponseError(
            QStringLiteral("Ollama returned JSON that does not match the expected schema findings. Decode error: ")
            + error.description() + QStringLiteral(". Response begins: ") + text::firstCharacters(jsonText, 650));
    }
    // Findings beyond five are dropped, keeping the first five in answer order.
    if (findings.size() > maxComparisonFindings)
        findings.resize(maxComparisonFindings);
    return findings;
}

QByteArray SchemaChecker::findingsSchema()
{
    const Json text{{"type", "string"}};
    // The model is offered only the three levels the prompt names; "Technical" is kept for the
    // checker's own findings.
    const Json level{{"type", "string"}, {"enum", {"Mismatch", "Unverified", "Opportunity"}}};
    // A finding must carry all four fields.
    const Json finding{{"type", "object"},
                       {"properties", {{"level", level}, {"title", text}, {"detail", text}, {"evidence", text}}},
                       {"required", {"level", "title", "detail", "evidence"}}};
    const Json schema{{"type", "object"},
                      {"properties", {{"findings", {{"type", "array"}, {"items", finding}}}}},
                      {"required", Json::array({"findings"})}};
    return QByteArray::fromStdString(json::dump(schema));
}

QCoro::Task<SchemaComparison> SchemaChecker::compare(SchemaReview review, QString model, AIRun run) const
{
    // When nothing was detected, the result is an empty comparison and no request is sent.
    if (review.jsonLDBlocks + review.microdataCount + review.rdfaCount < 1)
        co_return SchemaComparison();
    const QUrl server = ollama; // copied before the first wait: the checker may be gone by the answer
    GenerateSettings settings;
    // The answer is limited to 3,500 tokens, with thinking off.
    settings.numPredict = 3500;
    settings.think = false;
    settings.keepAlive = QStringLiteral("10m");
    settings.answerSchema = findingsSchema();
    settings.idleTimeout = 900s;
    settings.totalTimeout = 900s;
    // Visible text too long for the model is shortened to the part that fits rather than refused.
    std::optional<QString> note;
    if (const std::optional<qint64> trained = co_await ollama::trainedContext(server, model, run)) {
        // A copy without page text measures the fixed part of the prompt. The tokens left after it
        // and the answer, less 4, bound the page text.
        SchemaReview frame = review;
        frame.pageText.clear();
        const qint64 left = ollama::tokensLeft(*trained, model, comparisonPrompt(frame), settings.numPredict) - 4;
        // 9,500 matches the cut that comparisonPrompt applies.
        const QString visible = text::firstCharacters(review.pageText, 9500);
        const qsizetype kept = ollama::charactersWithin(visible, left, model);
        // The text is shortened only when it does not all fit and at least minimumPageCharacters
        // fit. Otherwise the 9,500-character excerpt is sent as is, with no note.
        if (kept < text::characterCount(visible) && kept >= ollama::minimumPageCharacters) {
            // The note compares the kept length with the full stored page text, not with the
            // 9,500-character excerpt.
            note = ollama::readNote(kept, text::characterCount(review.pageText));
            review.pageText = text::firstCharacters(visible, kept);
        }
    }
    // The prompt is rebuilt from the review, whose page text may now be shortened.
    const Generation answer = co_await LocalAIEngine::generate(server, model, comparisonPrompt(review), settings, run);
    try {
        co_return SchemaComparison{comparisonFindings(answer.response), note};
    } catch (const SchemaResponseError& error) {
        // An answer cut by its token limit says so first.
        if (answer.doneReason == QLatin1String("length"))
            throw SchemaResponseError(LocalAIError::tokenLimit().description() + u' ' + error.description());
        // Any other answer's error passes on unchanged.
        throw;
    }
}

} // namespace larkspire
