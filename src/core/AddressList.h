#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace larkspire {

// Page addresses pasted or read from a file, one a line, each through the page address rule.
struct AddressList
{
    struct InvalidLine
    {
        int line = 0; // counted from 1
        QString text; // as it stood, without its line end
        bool operator==(const InvalidLine&) const = default;
    };

    QStringList addresses; // normalised, in the list's order, each once
    QList<InvalidLine> invalid;

    // Lines end at LF, CRLF or CR; blank lines (white space only) are passed over.
    static AddressList read(const QString& text);
};

} // namespace larkspire
