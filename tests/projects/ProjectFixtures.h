#pragma once

#include "projects/WebsiteProject.h"

#include <QString>

namespace larkspire::test {

// A project with every field set, texts that are hard to encode, and one page with nothing set.
WebsiteProject richProject(const QString& name = QStringLiteral("Acme \"Shop\" / Café"));

// A page as a full analysis leaves it: audit, review, page text, structured data and tasks.
PageRecord analysedPage(const QString& url, int taskCount = 6);

LocalAIReport reportWith(const QStringList& recommendations);

} // namespace larkspire::test

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
