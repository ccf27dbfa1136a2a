#pragma once

#include <QByteArrayView>
#include <QString>

namespace larkspire::markup {

// What becomes of a leading UTF-8 byte order mark when a page's bytes are read as text.
enum class ByteOrderMark {
    kept, // as U+FEFF: the audit's patterns, the page text and the structured-data scan saw it so, and keep their rules
    dropped, // as an HTML decoder does: a parser never sees it, so nothing in the page starts with it
};

// A page's bytes as text: lossy UTF-8 (one U+FFFD per maximal invalid subpart), with the byte order mark rule given.
QString decodePage(QByteArrayView bytes, ByteOrderMark bom);

} // namespace larkspire::markup
