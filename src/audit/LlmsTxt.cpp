/*
 * Checks whether a fetched body follows the llms.txt layout, and counts its parts. read cuts the
 * bytes to maxBytes, decodes them and drops a leading byte order mark. It then walks the lines
 * once through three stages: before the title, after it, and inside H2 sections. The helpers split
 * lines, recognise list markers and links, and turn a text line with a Setext underline into its
 * "# " or "## " form before the stage rules see it. The first line that breaks a rule returns at
 * once with its number and text; otherwise the result is marked well-formed.
 */
#include "audit/LlmsTxt.h"

#include "core/Text.h"

#include <QStringView>

namespace larkspire {

namespace {

// "[name](url)" at the start of `text`; the rest may be ": notes" or nothing.
bool startsWithLink(QStringView text)
{
    if (!text.startsWith(u'['))
        return false;
    // close must be at least 2 so the name is not empty: "[a](" has "](" at 2. The first ')' after
    // it ends the URL, which therefore cannot hold ')' and must not be empty, so "[Docs](/d):
    // notes" passes and "[Docs]()" does not.
    const qsizetype close = text.indexOf(u"](");
    if (close < 2)
        return false;
    const qsizetype end = text.indexOf(u')', close + 2);
    if (end < 0 || end == close + 2)
        return false;
    const QStringView rest = text.sliced(end + 1).trimmed();
    return rest.isEmpty() || rest.startsWith(u':');
}

// "- ", "* ", "+ " or an ordered "1. " / "1) " list marker: the length of the marker, or 0.
qsizetype listMarker(QStringView line)
{
    if (line.startsWith(u"- ") || line.startsWith(u"* ") || line.startsWith(u"+ "))
        return 2;
    qsizetype digits = 0;
    // At most nine digits are read. "12. x" gives 2 digits and a marker length of 4, while "1." at
    // the end of a line has no space after it and gives 0.
    while (digits < line.size() && digits < 9 && line[digits] >= u'0' && line[digits] <= u'9')
        ++digits;
    if (digits > 0 && digits + 1 < line.size() && (line[digits] == u'.' || line[digits] == u')')
        && line[digits + 1] == u' ')
        return digits + 2;
    return 0;
}

// A Setext underline: a run of '=' (a title) or '-' (a section) and nothing else.
QChar setextUnderline(QStringView line)
{
    if (line.isEmpty() || (line[0] != u'=' && line[0] != u'-'))
        return QChar();
    // A single "-" or "=" counts; a mixed run such as "=-" does not.
    return std::all_of(line.begin(), line.end(), [&line](QChar c) { return c == line[0]; }) ? line[0] : QChar();
}

// The next line of `rest` (without its end) and the rest after it.
QStringView takeLine(QStringView& rest)
{
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'\n' && rest[end] != u'\r')
        ++end;
    const QStringView raw = rest.first(end);
    rest = rest.sliced(end);
    // CRLF ends a line as one break, and a lone CR or LF ends it too, so line numbers come out the
    // same for any of the three line ends.
    if (rest.startsWith(u"\r\n"))
        rest = rest.sliced(2);
    else if (!rest.isEmpty())
        rest = rest.sliced(1);
    return raw;
}

} // namespace

LlmsTxt LlmsTxt::read(QByteArrayView body)
{
    LlmsTxt result;
    const QString all = text::decodeUtf8Lossy(body.first(std::min(body.size(), maxBytes)));
    QStringView rest(all);
    if (rest.startsWith(QChar(0xFEFF)))
        rest = rest.sliced(1);

    enum class Stage { beforeTitle, afterTitle, inSection } stage = Stage::beforeTitle;
    int number = 0;
    // Returns a copy of the result with wellFormed still false, keeping the title and counts
    // gathered so far.
    auto fail = [&result, &number](const QString& problem, QStringView line) {
        result.line = number;
        result.problem = problem;
        result.lineText = text::firstCharacters(line.toString(), 200);
        return result;
    };

    while (!rest.isEmpty()) {
        const QStringView raw = takeLine(rest);
        ++number;
        // Declared outside the Setext branch because `line` may become a view into it and must
        // stay valid for the rest of this pass.
        QString heading; // a Setext heading, read as its "# " or "## " form
        QStringView line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Markdown's other heading form: a line of text underlined with '=' (H1) or '-' (H2).
        if (listMarker(line) == 0 && !line.startsWith(u'#') && !line.startsWith(u'>') && !line.startsWith(u'<')) {
            // The following line is read from a copy of `rest`, so it is consumed, and counted in
            // `number`, only when it really is an underline.
            QStringView peek = rest;
            const QChar underline = setextUnderline(takeLine(peek).trimmed());
            if (!underline.isNull()) {
                heading = (underline == u'=' ? QStringLiteral("# ") : QStringLiteral("## ")) + line.toString();
                line = heading;
                rest = peek;
                ++number;
            }
        }

        if (stage == Stage::beforeTitle) {
            if (line.startsWith(u'<'))
                return fail(QStringLiteral("The file is HTML, not Markdown."), line);
            // A title needs the space and a non-empty name, so "#Name" or "# " alone fails.
            if (!line.startsWith(u"# ") || line.sliced(2).trimmed().isEmpty())
                return fail(QStringLiteral("The file does not begin with an H1 title (\"# Name\")."), line);
            result.title = line.sliced(2).trimmed().toString();
            stage = Stage::afterTitle;
            continue;
        }
        if (line.startsWith(u"# "))
            return fail(QStringLiteral("A second H1 title; the file has only one."), line);
        if (line.startsWith(u"## ")) {
            ++result.sections;
            stage = Stage::inSection;
            continue;
        }
        // Any line starting with three or more '#' is rejected. "##x" without a space is neither
        // this nor a section, and falls to the stage rules below.
        if (line.startsWith(u"###"))
            return fail(QStringLiteral("Only H2 sections (\"## Name\") are part of the format."), line);
        if (stage == Stage::afterTitle) {
            // Consecutive blockquote lines join with a space: "> A" then "> B" gives the summary
            // "A B".
            if (line.startsWith(u'>') && result.sections == 0) {
                if (!result.summary.isEmpty())
                    result.summary += u' ';
                result.summary += line.sliced(1).trimmed().toString();
            }
            continue; // free text between the summary and the first section
        }
        // Inside a section, every non-blank line must be a list item whose text starts with a
        // link.
        const qsizetype marker = listMarker(line);
        if (marker == 0 || !startsWithLink(line.sliced(marker).trimmed()))
            return fail(
                QStringLiteral("A section line that is not a list item with a Markdown link (\"- [name](url)\")."),
                line);
        ++result.links;
    }
    // Reached when the body held no non-blank line; `line` is then the number of lines read, or 0
    // for no bytes at all.
    if (stage == Stage::beforeTitle) {
        result.line = number;
        result.problem = QStringLiteral("The file is empty.");
        return result;
    }
    // Shortened only after parsing, so the limits do not change which lines are accepted. A file
    // with a title and no sections still counts as well-formed.
    result.summary = text::firstCharacters(result.summary, 300);
    result.title = text::firstCharacters(result.title, 200);
    result.wellFormed = true;
    return result;
}

} // namespace larkspire
