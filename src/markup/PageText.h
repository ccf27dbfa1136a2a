#pragma once

#include <QByteArrayView>
#include <QString>

namespace larkspire {

// The page text sent to the model is at most this many user-perceived characters.
inline constexpr qsizetype maxPageTextCharacters = 22000;

// The text of a page's HTML, exactly as these three replacements give it, each over the whole
// text and each match replaced by one space:
//   1. (?is)<(script|style|noscript)\b[^>]*>.*?</\1>
//   2. (?s)<[^>]+>
//   3. \s+
// Not trimmed, entities left as they are. Runs in time linear in the length of the HTML, also
// on pages full of opening tags that never close, where the lazy pattern itself is quadratic.
QString stripMarkup(QString html);

// The first maxPageTextCharacters characters of stripMarkup(html).
QString pageText(QString html);

// Occurrences of the exact text "application/ld+json" in the HTML bytes, left to right,
// without overlap.
qsizetype jsonLdMarkerCount(QByteArrayView html);

} // namespace larkspire
