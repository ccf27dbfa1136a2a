// The page view's extended checks section: hidden without a record; blocked agents first and the agents no rule
// names folded behind a count; problems and warnings before the rest; Access and the deciding line kept when narrow.
#include "ui/ExtendedChecksSection.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace larkspire;

namespace {

ExtendedChecks sample()
{
    ExtendedChecks checks;
    const QString training = QStringLiteral("model training");
    checks.agents
        = {{QStringLiteral("ChatGPT-User"), QStringLiteral("OpenAI"), QStringLiteral("user-triggered fetching"), true,
            0, QStringLiteral("no rule for this path")},
           {QStringLiteral("OAI-SearchBot"), QStringLiteral("OpenAI"), QStringLiteral("AI search"), true, 5,
            QStringLiteral("Allow: /shop/")},
           {QStringLiteral("GPTBot"), QStringLiteral("OpenAI"), training, false, 2, QStringLiteral("Disallow: /")},
           {QStringLiteral("CCBot"), QStringLiteral("Common Crawl Foundation"), training, true, 0,
            QStringLiteral("no rule for this path")}};
    checks.checks = {{ExtendedChecks::groupAIAccess(), ExtendedCheck::Verdict::pass, QStringLiteral("llms.txt"),
                      QStringLiteral("fine"), QStringLiteral("e")},
                     {ExtendedChecks::groupFurther(), ExtendedCheck::Verdict::warning, QStringLiteral("Viewport"),
                      QStringLiteral("w"), QStringLiteral("e")},
                     {ExtendedChecks::groupCrawlability(), ExtendedCheck::Verdict::problem, QStringLiteral("Head end"),
                      QStringLiteral("<b>not bold</b>"), QStringLiteral("title")}};
    return checks;
}

} // namespace

// One record, then none: the section shows and hides with it. The title counts the blocked agents
// against all of them, here 1 of 4.
TEST(ExtendedChecksSection, BlockedAgentsFirstAndTheRestFoldedBehindACount)
{
    ExtendedChecksSection section;
    section.showChecks(std::nullopt);
    EXPECT_TRUE(section.isHidden());

    section.showChecks(sample());
    EXPECT_FALSE(section.isHidden());
    EXPECT_EQ(section.title(), QStringLiteral("Extended checks (1 of 4 AI agents blocked)"));
    QTableWidget* table = section.agentTable();
    ASSERT_EQ(table->rowCount(), 4);
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, ExtendedChecksSection::agentColumn)->text() + (table->isRowHidden(row) ? "-" : "+");
    EXPECT_EQ(rows, (QStringList{"GPTBot+", "OAI-SearchBot+", "ChatGPT-User-", "CCBot-"}));
    EXPECT_EQ(table->item(0, ExtendedChecksSection::accessColumn)->text(), QStringLiteral("blocked"));
    EXPECT_EQ(table->item(0, ExtendedChecksSection::lineColumn)->text(), QStringLiteral("line 2: Disallow: /"));
    EXPECT_EQ(section.moreAgentsButton()->text(), QStringLiteral("2 more agents may fetch this page"));

    // The button toggles the folded rows: a first click shows them, a second hides them again.
    section.moreAgentsButton()->click();
    EXPECT_FALSE(table->isRowHidden(3));
    EXPECT_EQ(table->item(3, ExtendedChecksSection::lineColumn)->text(), QStringLiteral("no rule for this path"));
    section.moreAgentsButton()->click();
    EXPECT_TRUE(table->isRowHidden(3));

    // The same section takes a later empty record and hides again.
    section.showChecks(std::nullopt);
    EXPECT_TRUE(section.isHidden());
}

TEST(ExtendedChecksSection, ProblemsAndWarningsFirstAsPlainText)
{
    ExtendedChecksSection section;
    section.showChecks(sample());
    QStringList texts;
    // Empty labels carry a symbol rather than text and are left out. Every other label must be
    // plain text, so markup in a check's text shows as written.
    for (QLabel* label : section.content()->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue; // a symbol
        texts << label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    // Position of a text in the labels' order, or -1 when absent. The ASSERT below stops the test,
    // printing every text, when the heading is missing.
    const auto at = [&texts](const char* text) { return texts.indexOf(QLatin1String(text)); };
    ASSERT_GE(at("Needs attention"), 0) << texts.join(QLatin1String(" / ")).toStdString();
    EXPECT_LT(at("Needs attention"), at("Problem: Head end"));
    EXPECT_LT(at("Problem: Head end"), at("Warning: Viewport"));
    EXPECT_LT(at("Warning: Viewport"), at("AI access"));
    EXPECT_LT(at("AI access"), at("Pass: llms.txt"));
    EXPECT_GE(at("<b>not bold</b>"), 0);
    EXPECT_EQ(at("Crawlability and metadata"), -1); // its only check is listed under "Needs attention"
}

TEST(ExtendedChecksSection, NarrowTablesDropOperatorThenPurpose)
{
    ExtendedChecksSection section;
    section.setOpen(true);
    section.showChecks(sample());
    // Resizing a shown widget delivers its resize event at once, so each width is checked right
    // after it is set. At 1000 every column stays, at 560 Operator goes, and at 380 Purpose goes
    // too, while Access and Line stay.
    section.resize(1000, 600);
    section.show();
    QTableWidget* table = section.agentTable();
    EXPECT_FALSE(table->isColumnHidden(ExtendedChecksSection::operatorColumn));
    section.resize(560, 600);
    EXPECT_TRUE(table->isColumnHidden(ExtendedChecksSection::operatorColumn));
    EXPECT_FALSE(table->isColumnHidden(ExtendedChecksSection::accessColumn));
    EXPECT_FALSE(table->isColumnHidden(ExtendedChecksSection::lineColumn));
    section.resize(380, 600);
    EXPECT_TRUE(table->isColumnHidden(ExtendedChecksSection::purposeColumn));
    EXPECT_FALSE(table->isColumnHidden(ExtendedChecksSection::lineColumn));
}
