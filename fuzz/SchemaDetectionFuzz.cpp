// Structured-data detection from page bytes, and the comparison prompt built from what it found. On small pages
// the visible text is compared with the replacements it stands for.

#include "FuzzSupport.h"

#include "core/Text.h"
#include "markup/MarkupScanner.h"
#include "schema/SchemaChecker.h"

#include <nlohmann/json.hpp>

using namespace larkspire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    const SchemaReview review
        = SchemaChecker::inspectBody(fuzz::bytes(data, size), QStringLiteral("https://example.com/"));
    // The bound is twice maxClaimsCharacters, counted in QString code units by size().
    fuzz::expect(review.claims.size() <= SchemaChecker::maxClaimsCharacters * 2, "claims keep their limit");
    // The JSON forms are compared rather than the reviews, so the round trip is judged on exactly
    // what toJson writes.
    fuzz::expect(SchemaReview::fromJson(review.toJson()).toJson() == review.toJson(),
                 "the review survives its JSON form");
    // The prompt is built only so its code runs on every detected review; its text is not checked.
    SchemaChecker::comparisonPrompt(review);

    if (size <= 4096) {
        static const QRegularExpression hidden
            = text::icuRegex(QStringLiteral("(?is)<(script|style|noscript|svg|template)\\b[^>]*>.*?</\\1>"));
        static const QRegularExpression tags = text::icuRegex(QStringLiteral("(?s)<[^>]+>"));
        static const QRegularExpression spaces = text::icuRegex(QStringLiteral("\\s+"));
        const QString html = text::decodeUtf8Lossy(fuzz::bytes(data, size));
        const QString space = QStringLiteral(" ");
        // This reference differs from the page-text one in two ways. It also hides svg and
        // template blocks. Between removing tags and collapsing spaces it turns &nbsp; into a
        // space and &amp; into "&", so "a&nbsp;&nbsp;b" ends as "a b".
        QString expected = text::replaceAll(text::replaceAll(html, hidden, space), tags, space);
        expected.replace(QStringLiteral("&nbsp;"), space);
        expected.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        expected = text::replaceAll(expected, spaces, space);
        const QString actual = MarkupScanner::visibleText(html);
        fuzz::expect(actual == expected, "visibleText agrees with the replacements",
                     QStringLiteral("expected: ") + expected + QStringLiteral("\nactual:   ") + actual);
    }
    return 0;
}
