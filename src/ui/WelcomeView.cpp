/*
 * Lays out the first-start page: an introduction, a projects-folder proposal with its buttons, a
 * button for the first website, and the local model's readiness panel. Everything sits in a
 * centred column at most 560 px wide. Button clicks turn into signals that carry the request, and
 * the view itself opens no dialog and creates no folder. setHasFolder switches between the folder
 * proposal and the add-website button. The constructor starts on the proposal.
 */
#include "ui/WelcomeView.h"

#include "ui/Appearance.h"
#include "ui/ReadinessPanel.h"
#include "ui/ViewKit.h"
#include "workflow/ModelReadiness.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace larkspire {

using appearance::TextStyle;

namespace {

constexpr int contentWidth = 560;

QLabel* heading(const QString& text, QWidget* parent)
{
    return viewkit::label(text, TextStyle::headline, parent);
}

} // namespace

QString WelcomeView::defaultProposedFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location is named even on desktops that never made the folder.
    if (base.isEmpty() || !QFileInfo(base).isDir() || QDir(base) == QDir::home())
        base = QDir::homePath();
    // Only a path is built here. With home as the base, the proposal is "Larkspire Projects"
    // directly under the home folder.
    return QDir(base).filePath(QStringLiteral("Larkspire Projects"));
}

WelcomeView::WelcomeView(WorkspaceModel& worker, QString proposedFolder, QWidget* parent)
    : QWidget(parent)
    , m_proposedFolder(std::move(proposedFolder))
{
    setObjectName(QStringLiteral("welcome"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    auto* content = new QWidget(this);
    content->setMaximumWidth(contentWidth);
    // Stretches of 1 on each side and 4 for the content centre it horizontally, and the maximum
    // width stops it growing past 560 px on wide windows.
    outer->addStretch(1);
    outer->addWidget(content, 4);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Matching stretches above and below centre the column vertically.
    column->addStretch(1);
    column->addWidget(viewkit::label(QStringLiteral("Welcome to Larkspire"), TextStyle::title2, content));
    column->addWidget(viewkit::label(
        QStringLiteral("Larkspire reviews the pages of your clients' websites for search engines and AI search: a "
                       "technical audit, a content review by an AI model running on this computer, and a "
                       "structured-data check, saved in a projects folder of yours."),
        TextStyle::body, content));

    column->addSpacing(8);
    column->addWidget(heading(QStringLiteral("1. Projects folder"), content));
    m_folderBox = new QWidget(content);
    auto* folderColumn = new QVBoxLayout(m_folderBox);
    folderColumn->setContentsMargins(0, 0, 0, 0);
    folderColumn->setSpacing(8);
    folderColumn->addWidget(viewkit::secondaryLabel(
        QStringLiteral("Each website gets a folder of its own in it, with its results and client reports."),
        TextStyle::body, m_folderBox));
    // Shown with native separators, while useFolderRequested sends m_proposedFolder as stored.
    m_folderLabel = viewkit::label(QDir::toNativeSeparators(m_proposedFolder), TextStyle::body, m_folderBox,
                                   viewkit::Selectable::yes);
    m_folderLabel->setObjectName(QStringLiteral("proposedFolder"));
    appearance::setBold(m_folderLabel);
    folderColumn->addWidget(m_folderLabel);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->setSpacing(8);
    m_useFolderButton = new QPushButton(QStringLiteral("Use this folder"), m_folderBox);
    m_useFolderButton->setObjectName(QStringLiteral("useFolderButton"));
    m_chooseAnotherButton = new QPushButton(QStringLiteral("Choose another…"), m_folderBox);
    m_chooseAnotherButton->setObjectName(QStringLiteral("chooseAnotherFolderButton"));
    folderButtons->addWidget(m_useFolderButton);
    folderButtons->addWidget(m_chooseAnotherButton);
    folderButtons->addStretch(1);
    folderColumn->addLayout(folderButtons);
    column->addWidget(m_folderBox);

    m_addWebsiteButton = new QPushButton(QStringLiteral("Add your first website"), content);
    m_addWebsiteButton->setObjectName(QStringLiteral("addFirstWebsiteButton"));
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_addWebsiteButton);
    addRow->addStretch(1);
    column->addLayout(addRow);

    column->addSpacing(8);
    column->addWidget(heading(QStringLiteral("2. Local AI model"), content));
    m_readiness = new ReadinessPanel(worker, true, readiness::withoutModelNote(), content);
    column->addWidget(m_readiness);
    column->addStretch(1);

    // Turned off so that none of these becomes the default button when it takes focus.
    for (QPushButton* button : {m_useFolderButton, m_chooseAnotherButton, m_addWebsiteButton})
        button->setAutoDefault(false);
    // The folder goes out with the signal; creating or opening it is left to the receiver.
    connect(m_useFolderButton, &QPushButton::clicked, this, [this] { emit useFolderRequested(m_proposedFolder); });
    connect(m_chooseAnotherButton, &QPushButton::clicked, this, &WelcomeView::chooseAnotherRequested);
    connect(m_addWebsiteButton, &QPushButton::clicked, this, &WelcomeView::addWebsiteRequested);
    // Starts with the proposal shown and the add-website button hidden, until the owner reports a
    // folder.
    setHasFolder(false);
}

void WelcomeView::setHasFolder(bool hasFolder)
{
    // The two are always opposite: the proposal while there is no folder, the button once there is
    // one.
    viewkit::syncVisible(m_folderBox, !hasFolder);
    viewkit::syncVisible(m_addWebsiteButton, hasFolder);
}

} // namespace larkspire
