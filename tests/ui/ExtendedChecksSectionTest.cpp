// The page view's extended checks section: hidden without a record, the agents table and grouped checks with one.
#include "ui/ExtendedChecksSection.h"

#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace larkspire;

TEST(ExtendedChecksSection, ShowsAgentsAndGroupedChecksAsPlainText)
{
    ExtendedChecksSection section;
    section.showChecks(std::nullopt);
    EXPECT_TRUE(section.isHidden());

    ExtendedChecks checks;
    checks.agents = {{QStringLiteral("GPTBot"), QStringLiteral("OpenAI"), QStringLiteral("model training"), false, 2,
                      QStringLiteral("Disallow: /")},
                     {QStringLiteral("ChatGPT-User"), QStringLiteral("OpenAI"),
                      QStringLiteral("user-triggered fetching"), true, 0, QStringLiteral("no rule for this path")}};
    checks.checks = {{ExtendedChecks::groupCrawlability(), ExtendedCheck::Verdict::problem, QStringLiteral("Head end"),
                      QStringLiteral("<b>not bold</b>"), QStringLiteral("title")}};
    section.showChecks(checks);
    EXPECT_FALSE(section.isHidden());
    EXPECT_EQ(section.title(), QStringLiteral("Extended checks (1 of 2 AI agents blocked)"));
    QTableWidget* table = section.agentTable();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("blocked"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("line 2: Disallow: /"));
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("no rule for this path"));

    QStringList texts;
    for (QLabel* label : section.content()->findChildren<QLabel*>()) {
        texts << label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Crawlability and metadata")));
    EXPECT_TRUE(texts.contains(QStringLiteral("problem: Head end")));
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>not bold</b>")));

    section.showChecks(std::nullopt);
    EXPECT_TRUE(section.isHidden());
}
