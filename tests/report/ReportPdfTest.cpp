/*
 * Checks how ReportPdf turns report Markdown into PDF by running poppler tools on the written
 * files: pdfinfo for page size, page count and document information; pdftotext for the text in
 * order and for word boxes; pdffonts for weights and embedding. Each of these tests skips when its
 * tool is missing. Helpers build long reports and the text a reader should see. Comparisons drop
 * whitespace, because wrapping and page breaks change spacing, and firstDifference shows where a
 * mismatch starts. Other tests cover empty text, write failures, over-long words and characters
 * beyond U+FFFF.
 */
#include "core/Error.h"
#include "Poppler.h"
#include "report/ReportPdf.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// Each test gets its own temporary folder, removed afterwards.
class ReportPdfTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("report.pdf")) const { return dir.filePath(name); }

    // Returns the path so a call can go straight into a poppler argument list; a FileError from
    // the write propagates to the test.
    QString written(const QString& text, const QString& name = QStringLiteral("report.pdf"))
    {
        ReportPdf::write(text, path(name));
        return path(name);
    }
    // Reads the number after "Pages:" in pdfinfo output; with no such line the empty capture
    // converts to 0.
    static int pages(const QString& info)
    {
        return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    }
};

// Removes every whitespace character, newlines and form feeds included.
QString removeWhiteSpace(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Where two long texts first differ, with some context, or an empty text when they are equal.
std::string firstDifference(const QString& actual, const QString& expected)
{
    // i grows over the common prefix, and the texts are equal only when both end there. Example:
    // "abcX" against "abcY" stops at 3 and reports "at 3 of 4/4" with up to 80 characters from 40
    // before the mismatch.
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

// The text a reader sees: heading lines without their marks.
QString expectedVisibleText(const QString& markdown)
{
    // Only lines that start with '#' change: leading '#' and whitespace go, so "## 2. Section"
    // becomes "2. Section" and "#Tight heading" becomes "Tight heading". Other marks such as "**"
    // stay, as in the PDF.
    QStringList lines = markdown.split(u'\n');
    for (QString& line : lines)
        if (line.startsWith(u'#'))
            line.remove(QRegularExpression(QStringLiteral("^[#\\s]+")));
    return lines.join(u'\n');
}

// Each section has a level-2 and a level-3 heading, a paragraph long enough to wrap, an evidence
// URL ending in 141 characters with no break opportunity, and a list item. The text closes with a
// rule line and "The end.".
QString longReport(int sections)
{
    QString text = QStringLiteral("# Website Content, Technical SEO & Schema Review\n\n**Client:** Acme — Köln\n");
    for (int i = 0; i < sections; ++i) {
        text += QStringLiteral("## %1. Section\n").arg(i);
        text += QStringLiteral("### [Warning] Finding number %1\n").arg(i);
        text += QStringLiteral("Paragraph %1 (official, fluffy, affine) with enough words to wrap across several lines "
                               "of the column: ")
                    .arg(i)
            + QStringLiteral("alpha%1 beta gamma delta epsilon zeta eta theta iota kappa lambda ").arg(i).repeated(4)
            + QStringLiteral("\n**Evidence:** https://example.com/%1/").arg(i)
            + QStringLiteral("averyveryverylongwordwithoutanybreakopportunity").repeated(3) + u'\n';
        text += QStringLiteral("- item %1\n\n").arg(i);
    }
    text += QStringLiteral("---\nThe end.");
    return text;
}

} // namespace

// Reports of 1, 40 and 160 sections must each take more pages than the one before, on A4 pages of
// 595 × 842 points, and the largest more than five.
TEST_F(ReportPdfTest, PagesAreA4AndTheirCountGrowsWithTheText)
{
    int previous = 0;
    for (int sections : {1, 40, 160}) {
        // POPPLER declares info and skips the test when pdfinfo is missing.
        POPPLER(info, "pdfinfo", {written(longReport(sections))});
        EXPECT_TRUE(info->contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts"))))
            << info->toStdString();
        const int count = pages(*info);
        EXPECT_GT(count, previous) << sections;
        previous = count;
    }
    EXPECT_GT(previous, 5);
}

// Compared without whitespace, every visible character of 120 sections must appear once and in
// order across the page breaks.
TEST_F(ReportPdfTest, EveryCharacterOfALongReportAppearsOnceInOrder)
{
    const QString text = longReport(120);
    // -raw keeps the order of the content stream and does not join hyphenated lines.
    POPPLER(extracted, "pdftotext", {QStringLiteral("-raw"), written(text), QStringLiteral("-")});
    // pdftotext separates pages with form feeds, so more than three means more than three pages.
    EXPECT_GT(extracted->count(u'\f'), 3); // it really spans pages
    EXPECT_EQ(firstDifference(removeWhiteSpace(*extracted), removeWhiteSpace(expectedVisibleText(text))), "");
}

// Without -raw, blank lines are dropped and the first six lines must match. Only the '#' lines
// lose their marks; "**", "- " and "1." remain literal text.
TEST_F(ReportPdfTest, HeadingsLoseTheirMarksOtherLinesKeepEveryCharacter)
{
    const QString text = QStringLiteral("## 2. AI content analysis\n### [Passed] Title present\n**Client:** Acme\n"
                                        "#Tight heading\n- list item\n1. numbered");
    POPPLER(extracted, "pdftotext", {written(text), QStringLiteral("-")});
    const QStringList lines = extracted->split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.mid(0, 6),
              (QStringList{QStringLiteral("2. AI content analysis"), QStringLiteral("[Passed] Title present"),
                           QStringLiteral("**Client:** Acme"), QStringLiteral("Tight heading"),
                           QStringLiteral("- list item"), QStringLiteral("1. numbered")}));
}

// A file with a heading must list a font whose name contains "Bold", and a file without one must
// not.
TEST_F(ReportPdfTest, HeadingsAreBoldAndBodyTextIsRegular)
{
    POPPLER(withHeadings, "pdffonts", {written(QStringLiteral("# Title\nbody text"), QStringLiteral("a.pdf"))});
    POPPLER(bodyOnly, "pdffonts", {written(QStringLiteral("body text\n**Client:** x"), QStringLiteral("b.pdf"))});
    EXPECT_TRUE(withHeadings->contains(QLatin1String("Bold"))) << withHeadings->toStdString();
    EXPECT_FALSE(bodyOnly->contains(QLatin1String("Bold"))) << bodyOnly->toStdString();
    // Every font is embedded.
    for (const QString& line : withHeadings->split(u'\n', Qt::SkipEmptyParts).mid(2))
        EXPECT_TRUE(line.contains(QLatin1String(" yes "))) << line.toStdString();
}

// Word boxes from pdftotext -bbox: the text keeps to the rectangle and the sizes follow the heading level.
TEST_F(ReportPdfTest, TextStaysInsideTheMarginsAtTheRightSizes)
{
    // The four heading levels and "body" come first, each word appearing once, and the long report
    // adds many words over several pages.
    const QString text = QStringLiteral("# Big\n## Medium\n### Small\n#### Tiny\nbody ") + longReport(30);
    POPPLER(html, "pdftotext", {QStringLiteral("-bbox"), written(text), QStringLiteral("-")});
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // Heights are keyed by the word's text, and a later word with the same text overwrites an
    // earlier one.
    QHash<QString, double> heights;
    // Box coordinates are per page, so the extremes over every page give the margins of the
    // densest page.
    double minX = 1e9, maxX = 0, minY = 1e9, maxY = 0;
    for (const auto& m : word.globalMatch(*html)) {
        minX = std::min(minX, m.captured(1).toDouble());
        minY = std::min(minY, m.captured(2).toDouble());
        maxX = std::max(maxX, m.captured(3).toDouble());
        maxY = std::max(maxY, m.captured(4).toDouble());
        heights.insert(m.captured(5), m.captured(4).toDouble() - m.captured(2).toDouble());
    }
    // Left margin 48 pt and right edge 595 − 48 = 547 with slack; top and bottom margins 55 pt on
    // an 842-pt page. Headings of levels 1 to 4 are 2, 1.5, 1.2 and 1 times the body height.
    EXPECT_NEAR(minX, 48, 1.5);
    EXPECT_LE(maxX, 547.5);
    EXPECT_GE(minY, 55 - 0.5);
    EXPECT_LE(maxY, 842 - 55 + 0.5);
    const double body = heights.value(QStringLiteral("body"));
    ASSERT_GT(body, 0);
    EXPECT_NEAR(heights.value(QStringLiteral("Big")) / body, 2.0, 0.05);
    EXPECT_NEAR(heights.value(QStringLiteral("Medium")) / body, 1.5, 0.05);
    EXPECT_NEAR(heights.value(QStringLiteral("Small")) / body, 1.2, 0.05);
    EXPECT_NEAR(heights.value(QStringLiteral("Tiny")) / body, 1.0, 0.05);
}

// render gives the bytes without writing a file. "/Type /Page " with its trailing space does not
// match "/Type /Pages", so the empty page tree is allowed while any page object is not.
TEST_F(ReportPdfTest, EmptyTextGivesAPdfWithoutPages)
{
    const QByteArray pdf = ReportPdf::render(QString());
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.contains("/Count 0"));
    EXPECT_FALSE(pdf.contains("/Type /Page "));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
}

// The message names only the file, not its folder, and no file is left behind. A folder that
// already carries the target name also makes the write throw.
TEST_F(ReportPdfTest, UnwritableDestinationFailsWithTheGenericWriteError)
{
    const QString inMissingFolder = dir.filePath(QStringLiteral("missing/report.pdf"));
    try {
        ReportPdf::write(QStringLiteral("# Title"), inMissingFolder);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("The file “report.pdf” couldn’t be saved."));
    }
    EXPECT_FALSE(QFile::exists(inMissingFolder));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
    EXPECT_THROW(ReportPdf::write(QStringLiteral("# Title"), path(QStringLiteral("folder.pdf"))), FileError);
}

// A word far wider than the column is laid out in time that grows with its length, and every
// character of it is still there, in order, also where the cut falls inside a character.
TEST_F(ReportPdfTest, AnOverLongWordKeepsEveryCharacter)
{
    // Builds a word of about 120000 characters: repeated "abcdefghij", and on every seventh step
    // an 'e' followed by a combining acute, so some cuts can fall between a base letter and its
    // accent.
    QString word;
    for (int i = 0; word.size() < 120'000; ++i)
        word += QStringLiteral("abcdefghij") + (i % 7 == 0 ? QStringLiteral("e\u0301") : QString());
    const QString text = QStringLiteral("Evidence: ") + word + QStringLiteral(" end\nnext line");
    POPPLER(extracted, "pdftotext", {QStringLiteral("-raw"), written(text), QStringLiteral("-")});
    // Both sides are brought to NFC, so a reader that composes "e" and the accent still compares
    // equal.
    EXPECT_EQ(firstDifference(removeWhiteSpace(*extracted).normalized(QString::NormalizationForm_C),
                              removeWhiteSpace(text).normalized(QString::NormalizationForm_C)),
              "");
}

// pdfinfo must show none of the four keys, and the text must still read as "Titlebody", with the
// heading mark gone.
TEST_F(ReportPdfTest, NoDocumentInformationIsWritten)
{
    const QString file = written(QStringLiteral("# Title\nbody"));
    POPPLER(info, "pdfinfo", {file});
    for (const char* entry : {"Title:", "Creator:", "Producer:", "Author:"})
        EXPECT_FALSE(info->contains(QLatin1String(entry))) << info->toStdString();
    POPPLER(extracted, "pdftotext", {file, QStringLiteral("-")});
    EXPECT_EQ(removeWhiteSpace(*extracted), QStringLiteral("Titlebody")) << "the document still reads whole";
}

// Characters beyond U+FFFF (emoji, mathematical letters, rare CJK) are copied out of the PDF like any
// other, beside ordinary accented text and an over-long word that is broken across lines.
TEST_F(ReportPdfTest, CharactersOutsideTheBasicPlaneCanBeCopiedOut)
{
    // Covered by DejaVu, which is always installed with the application.
    const QString covered = QStringLiteral("\U0001D400\U0001D401 \U0001F600");
    // Puts an emoji in a heading, ties a mathematical letter to ordinary letters, and repeats
    // "long" with an emoji 80 times as one unbreakable word that must wrap.
    const QString text = QStringLiteral("# Emoji \U0001F600 heading\nKöln “quoted” ") + covered
        + QStringLiteral(" mixed\U0001D400word ") + QStringLiteral("long\U0001F600").repeated(80)
        + QStringLiteral("\nlast line \U0001D400");
    const QString file = written(text);
    POPPLER(extracted, "pdftotext", {QStringLiteral("-raw"), file, QStringLiteral("-")});
    EXPECT_EQ(firstDifference(removeWhiteSpace(*extracted), removeWhiteSpace(expectedVisibleText(text))), "");
    // What makes them extractable leaves a document that still reads whole and tells nothing about itself.
    POPPLER(info, "pdfinfo", {file});
    // One page only, and no Producer entry.
    EXPECT_EQ(pages(*info), 1);
    EXPECT_FALSE(info->contains(QLatin1String("Producer:"))) << info->toStdString();
}

// Only where some installed font draws it: without one the character is not in the PDF at all.
TEST_F(ReportPdfTest, RareCjkCharactersCanBeCopiedOutWhenAFontHasThem)
{
    // fc-list with ":charset=20000" lists the fonts that cover U+20000. The test skips when
    // fc-list does not finish within 10 seconds or lists none.
    QProcess fontList;
    fontList.start(QStringLiteral("fc-list"), {QStringLiteral(":charset=20000")});
    if (!fontList.waitForFinished(10000) || fontList.readAllStandardOutput().trimmed().isEmpty())
        GTEST_SKIP() << "no installed font has U+20000";
    // Two supplementary ideographs and an emoji must come out exactly, with whitespace ignored.
    const QString text = QStringLiteral("Name: \U00020000\U00020001 and \U0001F600");
    POPPLER(extracted, "pdftotext", {written(text), QStringLiteral("-")});
    EXPECT_EQ(removeWhiteSpace(*extracted), removeWhiteSpace(text));
}
