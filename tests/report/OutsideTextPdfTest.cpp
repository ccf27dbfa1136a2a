#include "ClientReportFixture.h"
#include "report/ClientReport.h"
#include "report/UnifiedClientReport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace larkspire;

namespace {

// Reads as "pay $1000" when displayed: the override reverses what follows it up to the end of its isolate.
const QString spoof = QStringLiteral("\u202E0001$ yap");

// A field holding the spoof, and the text that follows the field on the same printed line, which must come out
// in its own order right after the field in both layouts.
struct OutsideCase
{
    const char* field;
    std::function<void(PageRecord&)> plant;
    QString after;
};

const QList<OutsideCase>& outsideCases()
{
    static const QList<OutsideCase> cases{
        {"schema type", [](PageRecord& p) { p.schemaReview->types.front() = spoof; }, QStringLiteral(", Service")},
        {"agent token", [](PageRecord& p) { p.extendedChecks->agents.front().token = spoof; },
         QStringLiteral(" (OpenAI, model training): blocked")},
        {"agent operator", [](PageRecord& p) { p.extendedChecks->agents.front().operatorName = spoof; },
         QStringLiteral(", model training): blocked — line 2: Disallow: /")},
    };
    return cases;
}

// The PDF's text in the order a reader sees it on the page.
std::optional<QString> pdfText(const QString& file)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, {file, QStringLiteral("-")});
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

const QDateTime generatedAt = QDateTime::fromSecsSinceEpoch(795'400'000);

} // namespace

// An override planted in one field of each kind is printed within that field only: what follows it on the same
// line keeps its order, in the plain and in the client layout, while both Markdown texts keep the field as stored.
TEST(OutsideTextPdf, AnOverrideEndsWithItsField)
{
    QTemporaryDir dir;
    for (const OutsideCase& c : outsideCases()) {
        SCOPED_TRACE(c.field);
        PageRecord page = test::fullPage();
        c.plant(page);

        UnifiedClientReport plain{QStringLiteral("Acme"), page};
        plain.includeExtendedChecks = true;
        const QString markdown = plain.markdown(generatedAt);
        EXPECT_TRUE(markdown.contains(spoof));
        EXPECT_FALSE(markdown.contains(QChar(0x2068)));
        const ClientReport client{QStringLiteral("Acme"), page, QString(), true};
        const QString clientMarkdown = client.document(generatedAt).markdown();
        EXPECT_TRUE(clientMarkdown.contains(spoof));
        EXPECT_FALSE(clientMarkdown.contains(QChar(0x2068)));

        const QString plainFile = dir.filePath(QStringLiteral("plain.pdf"));
        plain.savePDF(plainFile);
        const QString clientFile = dir.filePath(QStringLiteral("client.pdf"));
        client.savePDF(clientFile);
        const auto plainText = pdfText(plainFile);
        if (!plainText)
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        const QString expected = QStringLiteral("pay $1000") + c.after;
        EXPECT_TRUE(plainText->contains(expected)) << plainText->toStdString();
        const auto clientText = pdfText(clientFile);
        EXPECT_TRUE(clientText->contains(expected)) << clientText->toStdString();
    }
}

// Records without right-to-left text or directional marks print exactly what the Markdown says, so their PDFs
// stay as they were; the isolates appear only around the fields that need them.
TEST(OutsideTextPdf, PrintedTextDiffersOnlyWhereAFieldNeedsAnIsolate)
{
    PageRecord page = test::fullPage();
    UnifiedClientReport plain{QStringLiteral("Acme"), page};
    plain.includeExtendedChecks = true;
    EXPECT_EQ(plain.printText(generatedAt), plain.markdown(generatedAt));

    plain.page.extendedChecks->checks.back().title = spoof;
    const QString printed = plain.printText(generatedAt);
    EXPECT_TRUE(printed.contains(QStringLiteral("**[problem] \u2068") + spoof + QStringLiteral("\u2069:** The head")))
        << printed.toStdString();
    EXPECT_EQ(QString(printed).remove(QChar(0x2068)).remove(QChar(0x2069)), plain.markdown(generatedAt));
}
