// The export dialog's report options: the layout and the consultant's name are offered, reach the file, and
// are remembered in the settings for the next export; a cancelled dialog remembers nothing.
#include "ui/FileDialogReportSaveDialog.h"
#include "ui/PageView.h"
#include "ViewFixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

namespace larkspire::test {
namespace {

// One record per time the dialog is shown, taken before the test changes anything. It therefore
// holds what the dialog brought back from the settings, including whether the consultant field
// could be edited.
struct Shown
{
    QString layout;
    QString consultant;
    bool consultantEnabled = false;
};

class ReportDialogTest : public ViewFixture
{
protected:
    // Answers the dialog: notes what it showed, applies `choose` and accepts, or cancels without it.
    std::function<int(QFileDialog&)> answer(std::function<void(QComboBox*, QLineEdit*)> choose)
    {
        // The presenter returns the dialog's result code. If a named report control is missing, it
        // fails the expectation and rejects, so no file is written.
        return [this, choose](QFileDialog& dialog) {
            auto* layout = dialog.findChild<QComboBox*>(QStringLiteral("reportLayout"));
            auto* consultant = dialog.findChild<QLineEdit*>(QStringLiteral("consultantName"));
            EXPECT_TRUE(layout && consultant && dialog.findChild<QCheckBox*>(QStringLiteral("includeExtendedChecks")));
            if (!layout || !consultant)
                return int(QDialog::Rejected);
            // Recorded before choose runs, so a cancelled dialog is recorded too.
            shown.append({layout->currentText(), consultant->text(), consultant->isEnabled()});
            // With no choose function, the dialog is answered as cancelled after its state has
            // been noted.
            if (!choose)
                return int(QDialog::Rejected);
            choose(layout, consultant);
            // Every export writes the same file name, so the overwrite confirmation is turned off
            // to keep a repeat export from stopping at a prompt.
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            EXPECT_TRUE(buttons && buttons->button(QDialogButtonBox::Save));
            if (buttons && buttons->button(QDialogButtonBox::Save))
                buttons->button(QDialogButtonBox::Save)->click();
            // After the Save click, result() reports whether the dialog ended accepted.
            return dialog.result();
        };
    }
    QString written() const
    {
        // Reads the report from the project's reports directory, or returns an empty string if the
        // file can't be opened, so the text checks fail instead of the test crashing.
        QFile file(store->reportsDirectory(*store->project(projectID)) + QStringLiteral("/Website-Review.md"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QList<Shown> shown;
};

} // namespace

TEST_F(ReportDialogTest, LayoutAndConsultantAreRememberedForTheNextExport)
{
    PageView view(*store, *worker, state);
    view.showPage(projectID, pageID);

    view.saveDialog().setPresenter(answer([](QComboBox* layout, QLineEdit* consultant) {
        layout->setCurrentIndex(layout->findText(QStringLiteral("Client-ready")));
        consultant->setText(QStringLiteral("Jo Bloggs"));
    }));
    view.exportMarkdownButton()->click();
    EXPECT_TRUE(written().contains(QLatin1String("**Prepared by:** Jo Bloggs"))) << written().toStdString();

    // Still recorded, as shown[1], although nothing is chosen or written.
    view.saveDialog().setPresenter(answer(nullptr)); // cancelled: nothing changes
    view.exportMarkdownButton()->click();
    view.saveDialog().setPresenter(answer(
        [](QComboBox* layout, QLineEdit*) { layout->setCurrentIndex(layout->findText(QStringLiteral("Plain"))); }));
    view.exportMarkdownButton()->click();
    // In the plain layout the file opens with the title followed directly by the client and page
    // lines.
    EXPECT_TRUE(written().startsWith(QLatin1String("# Website Content, Technical SEO & Schema Review\n\n**Client:** "
                                                   "Acme\n**Page:** ")))
        << written().toStdString();

    // A new dialog over the same settings, as after a restart.
    FileDialogReportSaveDialog later(nullptr, environment().settingsFile);
    later.setPresenter(answer(nullptr));
    // A cancelled chooseFile returns no path.
    EXPECT_EQ(later.chooseFile(ReportExport::saveRequest(folder.path(), true)), std::nullopt);

    // Three showings from the page view and one from the fresh dialog built over the same settings
    // file.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].layout, QStringLiteral("Plain"));
    EXPECT_FALSE(shown[0].consultantEnabled) << "only the client-ready layout names the consultant";
    for (int i : {1, 2}) {
        EXPECT_EQ(shown[i].layout, QStringLiteral("Client-ready")) << i;
        EXPECT_EQ(shown[i].consultant, QStringLiteral("Jo Bloggs")) << i;
        EXPECT_TRUE(shown[i].consultantEnabled) << i;
    }
    EXPECT_EQ(shown[3].layout, QStringLiteral("Plain"));
    // The remembered name survives the switch to the plain layout, even though the field is
    // disabled there.
    EXPECT_EQ(shown[3].consultant, QStringLiteral("Jo Bloggs"));
}

} // namespace larkspire::test
