/*
 * Decodes page bytes as lossy UTF-8, removing a leading UTF-8 byte order mark only when told to.
 */
#include "markup/Decoding.h"

#include "core/Text.h"

namespace larkspire::markup {

QString decodePage(QByteArrayView bytes, ByteOrderMark bom)
{
    if (bom == ByteOrderMark::dropped && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return text::decodeUtf8Lossy(bytes);
}

} // namespace larkspire::markup
