// Exporting the client-ready layout: the dialog's choices reach the file, and the settings remember them.
#include "ClientReportFixture.h"
#include "report/ReportExport.h"
#include "report/ReportPreferences.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

// Returns whatever the test stored in its fields instead of asking a user. chooseFile always
// returns `file`, so every export writes to that path.
class ChoosingDialog : public ReportSaveDialog
{
public:
    std::optional<QString> chooseFile(const ReportSaveRequest&) override { return file; }
    bool includeExtendedChecks() const override { return extended; }
    ReportLayout layout() const override { return chosenLayout; }
    QString consultant() const override { return name; }

    QString file;
    bool extended = false;
    ReportLayout chosenLayout = ReportLayout::plain;
    QString name;
};

// Returns the file's whole contents as UTF-8, or an empty string if it can't be opened; a missing
// file then fails the startsWith check.
QString contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(ClientReportExport, TheDialogsLayoutConsultantAndExtendedChecksReachTheFile)
{
    QTemporaryDir root;
    const UnifiedClientReport report{QStringLiteral("Acme"), test::fullPage()};
    ChoosingDialog dialog;
    dialog.file = root.filePath(QStringLiteral("r.md"));
    // The three cases are as follows. The plain layout puts only the client under the title. The
    // client layout adds the page and then "Prepared by". With an empty consultant, "Report
    // generated" directly follows the page, so no "Prepared by" line is written. hasExtended
    // tracks the dialog's extended flag.
    const struct
    {
        ReportLayout layout;
        bool extended;
        QString consultant;
        const char* expectedStart;
        bool hasExtended;
    } cases[] = {
        {ReportLayout::plain, false, QStringLiteral("Jo"),
         "# Website Content, Technical SEO & Schema Review\n\n**Client:** Acme\n", false},
        {ReportLayout::client, false, QStringLiteral("Jo"),
         "# Website Content, Technical SEO & Schema Review\n\n**Client:** Acme\n\n**Page:** "
         "https://example.com/services/\n\n"
         "**Prepared by:** Jo\n",
         false},
        {ReportLayout::client, true, QString(),
         "# Website Content, Technical SEO & Schema Review\n\n**Client:** Acme\n\n**Page:** "
         "https://example.com/services/\n\n"
         "**Report generated:** ",
         true},
    };
    // The same dialog and path are reused, and each run rewrites r.md, so each check sees only its
    // own case's output.
    for (const auto& c : cases) {
        dialog.chosenLayout = c.layout;
        dialog.extended = c.extended;
        dialog.name = c.consultant;
        const ReportExportResult result = ReportExport::run(
            report, [&root] { return root.path(); }, dialog, false);
        // An empty error means the export succeeded.
        ASSERT_EQ(result.error, std::nullopt);
        const QString written = contents(dialog.file);
        EXPECT_TRUE(written.startsWith(QString::fromUtf8(c.expectedStart))) << written.left(200).toStdString();
        EXPECT_EQ(written.contains(QLatin1String("Extended checks")), c.hasExtended);
    }
}

TEST(ClientReportExport, PreferencesRememberTheLayoutAndTheConsultant)
{
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("settings.conf"));
    // The preferences are stored in an INI file at `file`. A new file reads as the plain layout
    // with no consultant.
    ReportPreferences preferences(file);
    EXPECT_EQ(preferences.layout(), ReportLayout::plain);
    EXPECT_EQ(preferences.consultant(), QString());

    preferences.remember(ReportLayout::client, QStringLiteral("Jo Bloggs — Bloom SEO"));
    // A second object over the same file proves that remember wrote the values to disk, not just
    // to memory.
    const ReportPreferences reopened(file);
    EXPECT_EQ(reopened.layout(), ReportLayout::client);
    EXPECT_EQ(reopened.consultant(), QStringLiteral("Jo Bloggs — Bloom SEO"));

    // A value the program does not know, written by hand or by another version, reads as the default.
    QSettings(file, QSettings::IniFormat).setValue(QString::fromLatin1(ReportPreferences::layoutKey), 42);
    // The temporary QSettings is destroyed at the end of the previous statement, which writes its
    // value to the file before this read.
    EXPECT_EQ(ReportPreferences(file).layout(), ReportLayout::plain);
}
