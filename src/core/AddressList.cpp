/*
 * Splits the text into lines and keeps each valid page address once, in first-seen order. Invalid
 * lines are set aside with their numbers.
 */
#include "core/AddressList.h"

#include "core/PageAddress.h"

#include <QSet>

namespace larkspire {

AddressList AddressList::read(const QString& text)
{
    AddressList list;
    QSet<QString> seen;
    int number = 0;
    qsizetype start = 0;
    // <= lets a last line without a line end be read; text ending in a line end yields one more
    // empty line, which is skipped.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        ++number;
        const QString line = text.mid(start, end - start);
        // CRLF counts as one line end, so line numbers match the text's own lines.
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        const std::optional<QString> address = validURL(line);
        if (!address) {
            list.invalid.append({number, line});
            continue;
        }
        // Duplicates are compared after normalisation, so two spellings of one address keep only
        // the first.
        if (!seen.contains(*address)) {
            seen.insert(*address);
            list.addresses.append(*address);
        }
    }
    return list;
}

} // namespace larkspire
