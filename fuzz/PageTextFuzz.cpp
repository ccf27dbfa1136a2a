// Page-text extraction. On small pages the in-place reduction is compared with the three replacements it stands for.

#include "FuzzSupport.h"

#include "markup/PageText.h"
#include "core/Text.h"

using namespace larkspire;

// Each input is checked three ways: against the page text, the length limit and the JSON-LD marker
// count. Small inputs are also checked against a regular-expression version of stripMarkup.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArrayView bytes = fuzz::bytes(data, size);
    const QString html = text::decodeUtf8Lossy(bytes);
    const QString stripped = stripMarkup(html);
    const QString page = pageText(html);
    // For the check to pass, pageText may only cut the stripped text short at its end and must
    // never change anything before the cut.
    fuzz::expect(stripped.startsWith(page), "the page text is a prefix of the stripped text");
    fuzz::expect(text::characterCount(page) <= maxPageTextCharacters, "the page text keeps its length limit");
    fuzz::expect(jsonLdMarkerCount(bytes) == text::countOccurrences(bytes, "application/ld+json"),
                 "the JSON-LD marker count");

    // The slower regular-expression reference runs only on inputs of at most 4096 bytes.
    if (size <= 4096) {
        static const QRegularExpression blocks
            = text::icuRegex(QStringLiteral("(?is)<(script|style|noscript)\\b[^>]*>.*?</\\1>"));
        static const QRegularExpression tags = text::icuRegex(QStringLiteral("(?s)<[^>]+>"));
        static const QRegularExpression spaces = text::icuRegex(QStringLiteral("\\s+"));
        const QString space = QStringLiteral(" ");
        // Script, style and noscript blocks go before tags, or the tag pattern would drop only
        // their tags and keep their content. Spaces are collapsed last so the spaces put in by the
        // first two steps merge: "<b>a</b>  b" becomes " a   b" and then " a b".
        const QString expected
            = text::replaceAll(text::replaceAll(text::replaceAll(html, blocks, space), tags, space), spaces, space);
        fuzz::expect(stripped == expected, "stripMarkup agrees with the replacements",
                     QStringLiteral("expected: ") + expected + QStringLiteral("\nactual:   ") + stripped);
    }
    return 0;
}
