// The page scanner places titles, metas and canonical and alternate links in the head or the body as an HTML5
// parser does (gumbo as the oracle), on generated documents. The one stated exception: the scanner reads
// <noscript> with scripting on, as browsers and search engines do, and gumbo with scripting off; documents with a
// <noscript> are not compared.
#include "HeadDocuments.h"
#include "HeadPlacement.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

#include <random>

using namespace larkspire;
using namespace larkspire::testing;

TEST(HeadPlacement, AgreesWithAnHtml5ParserOnGeneratedDocuments)
{
    std::mt19937 random(20261214);
    auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    int compared = 0;
    int disagreements = 0;
    auto disagree
        = [](const QByteArray& page) { return inOrder(scannerPlacements(page)) != inOrder(gumboPlacements(page)); };
    for (int i = 0; i < 10'000 && disagreements < 5; ++i) {
        const DocumentParts parts = headDocument(pick, 1 + pick(12));
        const QByteArray page = joined(parts);
        if (page.contains("<noscript"))
            continue;
        ++compared;
        if (disagree(page)) {
            ++disagreements;
            const QByteArray smallest = joined(minimised(parts, disagree));
            ADD_FAILURE() << "document: " << smallest.toStdString() << "\ngumbo:\n"
                          << describe(gumboPlacements(smallest)) << "scanner:\n"
                          << describe(scannerPlacements(smallest));
        }
    }
    EXPECT_GT(compared, 8'000);
}

// The exception itself: with scripting on, a <noscript> in the head is text, so what it holds neither counts nor
// ends the head; gumbo (scripting off) reads its meta into the head.
TEST(HeadPlacement, NoscriptIsReadWithScriptingOn)
{
    const QByteArray page = "<head><noscript><div><meta name=robots content=noindex></noscript><title>T</title>";
    EXPECT_EQ(describe(scannerPlacements(page)), "title@" + std::to_string(page.indexOf("<title>")) + " head\n");
    EXPECT_NE(inOrder(gumboPlacements(page)), inOrder(scannerPlacements(page)));
}

// The corpus pages, when present: the scanner places metadata as gumbo does, except where a <noscript> in the head
// holds what a parser with scripting off reads as ending the head (citylab-1).
TEST(HeadPlacement, AgreesWithAnHtml5ParserOnTheCorpusPages)
{
    const QDir pages(QStringLiteral(LARKSPIRE_CORPUS_DIR "/pages"));
    const QStringList names = pages.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (names.isEmpty())
        GTEST_SKIP() << "corpus not present";
    int same = 0;
    for (const QString& name : names) {
        QFile file(pages.filePath(name + QStringLiteral("/source.html")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray page = file.readAll();
        if (inOrder(gumboPlacements(page)) == inOrder(scannerPlacements(page)))
            ++same;
        else
            EXPECT_TRUE(page.contains("<noscript")) << name.toStdString();
    }
    std::printf("%d of %lld corpus pages place their metadata as gumbo does\n", same, qlonglong(names.size()));
}
