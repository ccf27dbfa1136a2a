/*
 * Runs the client report's save dialog: a non-native QFileDialog with a form of options appended
 * below its grid. On acceptance it stores the choices for the exporter to read through layout(),
 * consultant() and includeExtendedChecks(). The layout and consultant also go back to the
 * preferences, which seed the next dialog.
 */
#include "ui/FileDialogReportSaveDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>

namespace larkspire {

std::optional<QString> FileDialogReportSaveDialog::chooseFile(const ReportSaveRequest& request)
{
    QFileDialog dialog(m_parent, QStringLiteral("Export Client Report"), request.directory, request.nameFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The first suffix becomes the default, added when a typed name has none.
    if (!request.fileSuffixes.isEmpty())
        dialog.setDefaultSuffix(request.fileSuffixes.first());
    // The options live inside the dialog, which a platform's native dialog would not allow.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Preselecting the proposed name inside the request's folder fills the name field.
    dialog.selectFile(QDir(request.directory).filePath(request.proposedName));

    auto* options = new QWidget(&dialog);
    auto* form = new QFormLayout(options);
    form->setContentsMargins(0, 6, 0, 0);
    auto* layoutChoice = new QComboBox(options);
    layoutChoice->setObjectName(QStringLiteral("reportLayout"));
    layoutChoice->addItem(QStringLiteral("Plain"), layoutName(ReportLayout::plain));
    layoutChoice->addItem(QStringLiteral("Client-ready"), layoutName(ReportLayout::client));
    // The combo's index stands for the layout, 0 plain and 1 client-ready; the enabling rule and
    // the reading at the end rely on this order.
    layoutChoice->setCurrentIndex(m_preferences.layout() == ReportLayout::client ? 1 : 0);
    auto* consultant = new QLineEdit(m_preferences.consultant(), options);
    consultant->setObjectName(QStringLiteral("consultantName"));
    consultant->setPlaceholderText(QStringLiteral("Your name or your agency's"));
    // Only the client-ready layout names the consultant.
    const auto followLayout = [layoutChoice, consultant] { consultant->setEnabled(layoutChoice->currentIndex() == 1); };
    QObject::connect(layoutChoice, &QComboBox::currentIndexChanged, consultant, followLayout);
    // Run once now to match the remembered layout, then on each change.
    followLayout();
    auto* include = new QCheckBox(QStringLiteral("Include extended checks"), options);
    include->setObjectName(QStringLiteral("includeExtendedChecks"));
    // Always off when opened, whatever was chosen last.
    include->setChecked(false);
    form->addRow(QStringLiteral("Layout:"), layoutChoice);
    form->addRow(QStringLiteral("Consultant:"), consultant);
    form->addRow(QString(), include);
    // When the dialog's layout is not a grid, the options are not added and the defaults above are
    // read back.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(options, grid->rowCount(), 0, 1, grid->columnCount());

    // Reset before showing, so a rejected dialog leaves extended checks off while layout and
    // consultant keep their previous values.
    m_includeExtendedChecks = false;
    // A presenter, as set by tests, replaces exec() and returns the result code.
    const int answer = m_presenter ? m_presenter(dialog) : dialog.exec();
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    m_includeExtendedChecks = include->isChecked();
    m_layout = layoutChoice->currentIndex() == 1 ? ReportLayout::client : ReportLayout::plain;
    // Trimmed, so stray spaces are neither kept nor remembered.
    m_consultant = consultant->text().trimmed();
    m_preferences.remember(m_layout, m_consultant);
    return dialog.selectedFiles().first();
}

} // namespace larkspire
