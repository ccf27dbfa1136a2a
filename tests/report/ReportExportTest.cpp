/*
 * Tests ReportExport::run, which gets the reports folder through a callback, asks a save dialog
 * for the target and writes the report as Markdown or PDF. PresetDialog stands in for the dialog:
 * it gives a fixed answer and records each request. reportsFolder() makes the folder on demand and
 * throws FileError when it cannot. The tests cover replacing an earlier export, the PDF name and
 * filter, a cancelled dialog, and how failures come back as error texts in the result instead of
 * exceptions escaping run.
 */
#include "core/Error.h"
#include "report/ReportExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// Answers with a preset file (or a cancel) and remembers what it was asked.
class PresetDialog : public ReportSaveDialog
{
public:
    // An answer of std::nullopt plays a cancelled dialog.
    explicit PresetDialog(std::optional<QString> answer)
        : answer(std::move(answer))
    { }
    // Each request is recorded before the answer is given, so tests can check how often the dialog
    // was asked and with which directory, proposed name and filter.
    std::optional<QString> chooseFile(const ReportSaveRequest& request) override
    {
        requests.append(request);
        return answer;
    }
    std::optional<QString> answer;
    QList<ReportSaveRequest> requests;
};

class ReportExportTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    // This is initialised from root, so root must stay declared first; member initialisation
    // follows declaration order.
    QString reports = root.filePath(QStringLiteral("Acme/Reports"));

    // Like the store: the folder is made when asked for.
    std::function<QString()> reportsFolder()
    {
        // QDir::mkpath also succeeds when the folder already exists, so repeated exports reuse it.
        // A failure throws, as the store does.
        return [this] {
            if (!QDir().mkpath(reports))
                throw FileError(QStringLiteral("cannot make"));
            return reports;
        };
    }
    // A page with only a URL and no audit, under the given client name.
    static UnifiedClientReport report(const QString& client)
    {
        PageRecord page;
        page.url = QStringLiteral("https://example.com/");
        return {client, page};
    }
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// The same target is chosen twice with different clients. The file then starts with the second
// client's name and is the only file in the folder, so the second export replaced the first.
TEST_F(ReportExportTest, MarkdownIsWrittenAndASecondExportReplacesIt)
{
    const QString target = reports + QStringLiteral("/Website-Review.md");
    PresetDialog dialog(target);
    for (const QString& client : {QStringLiteral("Erste Kundin — a longer name"), QStringLiteral("Zweite")}) {
        const ReportExportResult result = ReportExport::run(report(client), reportsFolder(), dialog, false);
        EXPECT_EQ(result.file, target);
        EXPECT_EQ(result.error, std::nullopt);
        const QString written = QString::fromUtf8(contents(target));
        EXPECT_TRUE(written.startsWith(
            QStringLiteral("# Website Content, Technical SEO & Schema Review\n\n**Client:** ") + client + u'\n'))
            << written.toStdString();
        // The written Markdown ends without a final newline.
        EXPECT_FALSE(written.endsWith(u'\n'));
    }
    EXPECT_EQ(QDir(reports).entryList(QDir::Files), QStringList{QStringLiteral("Website-Review.md")});

    // Asked once per export; the first request proposes "Website-Review.md" inside the reports
    // folder with the plain-text filter.
    ASSERT_EQ(dialog.requests.size(), 2);
    const ReportSaveRequest& request = dialog.requests.first();
    EXPECT_EQ(request.directory, reports);
    EXPECT_EQ(request.proposedName, QStringLiteral("Website-Review.md"));
    EXPECT_EQ(request.nameFilter(), QStringLiteral("Plain text (*.md *.txt)"));
}

TEST_F(ReportExportTest, PdfIsOfferedAsPdfAndWritten)
{
    const QString target = reports + QStringLiteral("/Website-Review.pdf");
    PresetDialog dialog(target);
    const ReportExportResult result = ReportExport::run(report(QStringLiteral("Acme")), reportsFolder(), dialog, true);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_TRUE(contents(target).startsWith("%PDF-"));
    ASSERT_EQ(dialog.requests.size(), 1);
    EXPECT_EQ(dialog.requests[0].proposedName, QStringLiteral("Website-Review.pdf"));
    EXPECT_EQ(dialog.requests[0].nameFilter(), QStringLiteral("PDF (*.pdf)"));
}

// Runs for both formats. The folder is asked for before the dialog, so it exists even though the
// cancel writes nothing and reports no error.
TEST_F(ReportExportTest, CancelWritesNothingButTheReportsFolderStays)
{
    for (bool pdf : {false, true}) {
        PresetDialog dialog(std::nullopt);
        const ReportExportResult result
            = ReportExport::run(report(QStringLiteral("Acme")), reportsFolder(), dialog, pdf);
        EXPECT_EQ(result.file, std::nullopt);
        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_EQ(dialog.requests.size(), 1);
        EXPECT_TRUE(QDir(reports).exists());
        EXPECT_TRUE(QDir(reports).isEmpty());
    }
}

// A throwing folder callback prefixes its message and never reaches the dialog. The dialog then
// answers a path in a missing subfolder "gone", so the write itself fails.
TEST_F(ReportExportTest, FailuresBecomeTheErrorTexts)
{
    PresetDialog dialog(root.filePath(QStringLiteral("Acme/Reports/gone/Website-Review.md")));
    // Declared to return QString so it fits where a folder callback is expected, even though it
    // only throws.
    const auto noFolder = []() -> QString { throw FileError(QStringLiteral("No projects folder is open.")); };
    ReportExportResult result = ReportExport::run(report(QStringLiteral("Acme")), noFolder, dialog, false);
    EXPECT_EQ(result.error, QStringLiteral("Cannot open project reports folder: No projects folder is open."));
    EXPECT_TRUE(dialog.requests.isEmpty()); // no dialog without a folder

    result = ReportExport::run(report(QStringLiteral("Acme")), reportsFolder(), dialog, false);
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->startsWith(QStringLiteral("Report export failed: "))) << result.error->toStdString();
    // The prefix "Report export failed: " is 22 characters, so a longer text carries a reason.
    EXPECT_GT(result.error->size(), 22) << result.error->toStdString(); // the reason follows
    EXPECT_EQ(result.file, std::nullopt);
    // With pdf set the dialog still answers the .md path, and the error names that chosen file.
    EXPECT_EQ(ReportExport::run(report(QStringLiteral("Acme")), reportsFolder(), dialog, true).error,
              QStringLiteral("Report export failed: The file “Website-Review.md” couldn’t be saved."));
}
