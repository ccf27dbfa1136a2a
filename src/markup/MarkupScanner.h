#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace larkspire {

// The pattern matching of the structured-data inspection, written as direct scans.
// Each function gives exactly what its regular expression gives (case-insensitive,
// dot matching line breaks, Unicode \s, \w and \b), but in time linear in the text: the
// lazy patterns scan a hostile page (tens of thousands of unclosed "<script") in
// quadratic time, which takes minutes.
struct MarkupScanner
{
    struct Script
    {
        QStringView attributes; // group 1 of <script\b([^>]*)>(.*?)</script\s*>
        QStringView content; // group 2
    };

    // Every match of "<script\b([^>]*)>(.*?)</script\s*>" in document order.
    static QList<Script> scripts(QStringView html);

    // Calls `visit` with every match of "<[^>]+>" in document order.
    static void forEachTag(QStringView html, const std::function<void(QStringView tag)>& visit);

    // Whether "\bitemscope(?:\s|=|>|/)" matches in the tag text.
    static bool hasItemscope(QStringView tag);

    // The value of the first match of "\bNAME\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))" in the
    // tag text (NAME taken literally), or nothing when there is none or its value is empty.
    static std::optional<QString> attribute(QStringView name, QStringView tag);

    // The page text: script, style, noscript, svg and template elements and then every tag
    // replaced by a blank, "&nbsp;" by a blank, "&amp;" by "&", white-space runs by one blank.
    // Works in the page's own buffer: pass the page by move where it is not needed afterwards.
    static QString visibleText(QString html);
};

} // namespace larkspire
