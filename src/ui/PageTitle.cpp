/*
 * Gives a row title: the stored address's decoded path, or "Homepage" when strict parsing fails or
 * the path is empty.
 */
#include "ui/PageTitle.h"

#include <QUrl>

namespace larkspire {

QString pageTitle(const QString& storedURL)
{
    const QUrl url(storedURL, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("Homepage");
    const QString path = url.path(QUrl::FullyDecoded);
    return path.isEmpty() ? QStringLiteral("Homepage") : path;
}

} // namespace larkspire
