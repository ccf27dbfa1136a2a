// The client-ready PDF as a reader gets it: every character extractable in order, page numbers, headings kept
// with their text, fonts embedded, a title and no other document information.
#include "ClientReportFixture.h"
#include "Poppler.h"
#include "core/Error.h"
#include "report/ClientReport.h"
#include "report/ClientReportPdf.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// Removes every white-space character, so comparisons ignore the line breaks and spacing that
// pdftotext adds. The expression is static, so it is compiled once.
QString withoutWhiteSpace(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    text.remove(space);
    return text;
}

// What a reader sees of the document, markers included, without white space.
QString visibleText(const ReportDocument& document)
{
    QString text;
    // Every bullet is expected as "•" whatever its marker. Any other block contributes its own
    // marker, which may be empty, before its text.
    for (const ReportBlock& block : document.blocks)
        text += (block.role == ReportBlock::Role::bullet ? QStringLiteral("•") : block.marker) + block.plainText();
    return withoutWhiteSpace(text);
}

// Returns an empty string when the two strings are equal. Otherwise it gives the first differing
// index, both lengths, and up to 80 characters of each string starting 40 before that index. A
// mismatch at 100, for example, shows characters 60 to 139. Used with EXPECT_EQ against "", the
// failure message is that excerpt.
std::string firstDifference(const QString& actual, const QString& expected)
{
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    if (i == actual.size() && i == expected.size())
        return {};
    return QStringLiteral("at %1 of %2/%3: got “%4” expected “%5”")
        .arg(i)
        .arg(actual.size())
        .arg(expected.size())
        .arg(actual.mid(std::max<qsizetype>(0, i - 40), 80), expected.mid(std::max<qsizetype>(0, i - 40), 80))
        .toStdString();
}

ReportBlock block(ReportBlock::Role role, QList<ReportSpan> spans)
{
    ReportBlock b;
    b.role = role;
    b.spans = std::move(spans);
    return b;
}

class ClientReportPdfTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString written(const ReportDocument& document)
    {
        const QString file = dir.filePath(QStringLiteral("client.pdf"));
        ClientReportPdf::write(document, file);
        return file;
    }
    // Reads the number from pdfinfo's "Pages:" line; if the line is absent, the empty capture
    // converts to 0.
    static int pages(const QString& info)
    {
        return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    }
};

} // namespace

TEST_F(ClientReportPdfTest, ReadsWholeWithASummaryPagePageNumbersAndOnlyATitle)
{
    // The whole check runs twice, once without and once with the extended-checks section.
    for (const bool extended : {false, true}) {
        const ReportDocument document
            = ClientReport{QStringLiteral("Acme & Söhne"), test::fullPage(), QStringLiteral("Jo Bloggs"), extended}
                  .document();
        const QString file = written(document);
        POPPLER(info, "pdfinfo", {file});
        // 595 x 842 points is the A4 page size.
        EXPECT_TRUE(info->contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts")))) << extended;
        EXPECT_TRUE(info->contains(QRegularExpression(QStringLiteral("Title:\\s+https://example.com/services/\n"))))
            << info->toStdString();
        // The document information must hold the title and none of these other entries.
        for (const char* entry : {"Creator:", "Producer:", "Author:", "CreationDate:", "Subject:", "Keywords:"})
            EXPECT_FALSE(info->contains(QLatin1String(entry))) << info->toStdString();
        const int count = pages(*info);
        // At least two pages are needed: the summary page plus the pages with the checks.
        ASSERT_GE(count, 2);

        POPPLER(raw, "pdftotext", {QStringLiteral("-raw"), file, QStringLiteral("-")});
        // pdftotext ends each page with a form feed, so pageTexts[0] is the first page's text.
        const QStringList pageTexts = raw->split(u'\f');
        // The first page is the summary; the checks start on the second.
        EXPECT_TRUE(pageTexts[0].contains(QLatin1String("First recommendations")));
        EXPECT_TRUE(pageTexts[1].trimmed().startsWith(QLatin1String("1. Technical SEO checks")))
            << pageTexts[1].left(80).toStdString();
        // Removing each "Page N of M" footer leaves only the body. It must equal the document's
        // blocks character for character, which checks both that every character can be extracted
        // and their order.
        QString body = withoutWhiteSpace(*raw);
        for (int page = 1; page <= count; ++page) {
            const QString footer = QStringLiteral("Page%1of%2").arg(page).arg(count);
            EXPECT_TRUE(withoutWhiteSpace(pageTexts[page - 1]).endsWith(footer)) << footer.toStdString();
            body.remove(footer);
        }
        EXPECT_EQ(firstDifference(body, visibleText(document)), "") << extended;

        POPPLER(fonts, "pdffonts", {file});
        EXPECT_TRUE(fonts->contains(QLatin1String("Bold"))) << fonts->toStdString();
        // The first two lines of pdffonts output are its header and rule and are skipped. Every
        // font row after them must contain " yes ".
        for (const QString& line : fonts->split(u'\n', Qt::SkipEmptyParts).mid(2))
            EXPECT_TRUE(line.contains(QLatin1String(" yes "))) << line.toStdString();
    }
}

// Headings that would fall at the foot of a page move to the next one with their text.
TEST_F(ClientReportPdfTest, HeadingsStayWithTwoLinesOfTheirText)
{
    ReportDocument document;
    document.title = QStringLiteral("https://example.com/");
    const QString words = QStringLiteral("words that fill the column of the page ");
    // Ninety heading-and-text pairs. Each third heading is a section (i % 3 == 0) and the rest are
    // subsections. The text runs 5 to 11 repetitions of the phrase, so headings land at many
    // positions down the page; i = 4, for example, gives a subsection followed by 9 repetitions.
    for (int i = 0; i < 90; ++i) {
        document.blocks << block(i % 3 ? ReportBlock::Role::subsection : ReportBlock::Role::section,
                                 {{QStringLiteral("Heading %1").arg(i), false}})
                        << block(ReportBlock::Role::body, {{words.repeated(5 + i % 7), false}});
    }
    POPPLER(text, "pdftotext", {written(document), QStringLiteral("-")});
    // SkipEmptyParts drops the empty piece after the last form feed.
    const QStringList pageTexts = text->split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GT(pageTexts.size(), 4);
    int headings = 0;
    for (const QString& page : pageTexts) {
        const QStringList lines = page.split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines[i].startsWith(QLatin1String("Heading ")))
                continue;
            ++headings;
            // Two lines of its text, not the footer, follow it on its page.
            ASSERT_LT(i + 3, lines.size()) << page.toStdString();
            EXPECT_TRUE(lines[i + 1].startsWith(QLatin1String("words"))) << lines[i].toStdString();
            EXPECT_FALSE(lines[i + 2].startsWith(QLatin1String("Heading "))
                         || lines[i + 2].startsWith(QLatin1String("Page ")))
                << lines[i].toStdString() << " is followed by one line only";
        }
    }
    // All 90 headings are found, so none went missing or was split across lines.
    EXPECT_EQ(headings, 90);
}

TEST_F(ClientReportPdfTest, CharactersBeyondTheBasicPlaneAndOverLongWordsCanBeCopiedOut)
{
    ReportDocument document;
    document.title = QStringLiteral("https://example.com/\U0001F600");
    QString word;
    // Builds a single 30,000-character word with no spaces. Chunks 0, 7, 14 and so on add "e" plus
    // a combining acute accent. pdftotext may return that pair as one precomposed letter, which is
    // why both sides are normalised to NFC below.
    for (int i = 0; word.size() < 30'000; ++i)
        word += QStringLiteral("abcdefghij") + (i % 7 == 0 ? QStringLiteral("e\u0301") : QString());
    document.blocks
        = {block(ReportBlock::Role::title, {{QStringLiteral("Bakery \U0001F600 review"), false}}),
           block(ReportBlock::Role::body,
                 {{QStringLiteral("Quoted \U0001D400: "), true}, {QStringLiteral("Fresh \U0001F600 Köln"), false}}),
           block(ReportBlock::Role::note, {{QStringLiteral("Evidence: "), true}, {word, false}}),
           block(ReportBlock::Role::bullet, {{QStringLiteral("last \U0001D400"), false}})};
    POPPLER(raw, "pdftotext", {QStringLiteral("-raw"), written(document), QStringLiteral("-")});
    QString extracted = withoutWhiteSpace(*raw);
    // The page count is not known here, so the footers are removed by pattern rather than by
    // building each one.
    extracted.remove(QRegularExpression(QStringLiteral("Page\\d+of\\d+")));
    EXPECT_EQ(firstDifference(extracted.normalized(QString::NormalizationForm_C),
                              visibleText(document).normalized(QString::NormalizationForm_C)),
              "");
}

TEST_F(ClientReportPdfTest, UnwritableDestinationFails)
{
    ReportDocument document;
    document.blocks = {block(ReportBlock::Role::body, {{QStringLiteral("text"), false}})};
    // The folder "missing" doesn't exist inside the temporary directory, so write must throw
    // FileError instead of creating it.
    EXPECT_THROW(ClientReportPdf::write(document, dir.filePath(QStringLiteral("missing/client.pdf"))), FileError);
}
