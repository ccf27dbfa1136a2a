/*
 * Gives errors their texts: what() caches the UTF-8 form of description(), and the DecodingError
 * factories put a key name or detail into a fixed sentence.
 */
#include "core/Error.h"

namespace larkspire {

const char* Error::what() const noexcept
{
    try {
        // The cached string keeps the returned pointer valid until the next what() call; any throw
        // here falls back to a fixed text, as what() is noexcept.
        whatCache = description().toStdString();
    } catch (...) {
        return "error";
    }
    return whatCache.c_str();
}

DecodingError DecodingError::missingKey(const char* key)
{
    return DecodingError(QStringLiteral("The data couldn’t be read because it is missing. (No value for key “%1”.)")
                             .arg(QString::fromUtf8(key)));
}

DecodingError DecodingError::wrongType(const char* key)
{
    return DecodingError(
        QStringLiteral("The data couldn’t be read because it isn’t in the correct format. (Wrong type for key “%1”.)")
            .arg(QString::fromUtf8(key)));
}

DecodingError DecodingError::corrupted(const QString& detail)
{
    return DecodingError(
        QStringLiteral("The data couldn’t be read because it isn’t in the correct format. (%1)").arg(detail));
}

} // namespace larkspire
