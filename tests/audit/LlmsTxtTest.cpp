// llms.txt: the well-formed shape and the first line that breaks it.
#include "audit/LlmsTxt.h"

#include <gtest/gtest.h>

using namespace larkspire;

TEST(LlmsTxt, ReadsAWellFormedFile)
{
    // The body starts with a UTF-8 byte order mark and uses CRLF line ends, and the test expects
    // both to be accepted. The plain paragraph before the first H2 counts as neither a section nor
    // a link. Links are counted across sections, with "-" and "*" bullets alike and with or
    // without a ": description": two in Docs and one in Optional give 3.
    const LlmsTxt llms
        = LlmsTxt::read("\xEF\xBB\xBF# Garden Shop\r\n\r\n> Tools for every garden.\r\n\r\nSome notes.\r\n\r\n"
                        "## Docs\r\n- [Spades](https://example.com/spades.md): hand-forged\r\n"
                        "- [Forks](/forks.md)\r\n\r\n## Optional\r\n* [About](https://example.com/about)\r\n");
    EXPECT_TRUE(llms.wellFormed) << llms.problem.toStdString();
    EXPECT_EQ(llms.title, QStringLiteral("Garden Shop"));
    EXPECT_EQ(llms.summary, QStringLiteral("Tools for every garden."));
    EXPECT_EQ(llms.sections, 2);
    EXPECT_EQ(llms.links, 3);
}

TEST(LlmsTxt, ReadsSetextHeadingsAndNumberedLists)
{
    // Underlined headings count here, with "=" marking the title and "-" marking a section, so the
    // count is one section. The "1.", "2)" and "+" markers each count as a link.
    const LlmsTxt llms = LlmsTxt::read("Garden Shop\n===========\n\n> Tools.\n\nDocs\n----\n1. [Spades](/s.md)\n"
                                       "2) [Forks](/f.md): notes\n+ [Shears](/sh.md)\n");
    EXPECT_TRUE(llms.wellFormed) << llms.problem.toStdString() << " at " << llms.line;
    EXPECT_EQ(llms.title, QStringLiteral("Garden Shop"));
    EXPECT_EQ(llms.sections, 1);
    EXPECT_EQ(llms.links, 3);
}

TEST(LlmsTxt, NamesTheLineThatBreaksTheFormat)
{
    // Each case holds a body, the expected 1-based line of the first fault (0 for an empty body)
    // and the start of the problem text. The HTML case expects 3, its first non-blank line.
    // "1.[a](b)" fails because no space follows the list marker.
    const struct
    {
        QByteArray body;
        int line;
        const char* problemStart;
    } cases[]{
        {"", 0, "The file is empty."},
        {"\n\n<!doctype html><html>", 3, "The file is HTML"},
        {"Garden Shop\n## Docs\n", 1, "The file does not begin with an H1"},
        {"# Shop\n## Docs\n- [a](b)\nplain text\n", 4, "A section line that is not"},
        {"# Shop\n## Docs\n- a link without brackets\n", 3, "A section line that is not"},
        {"# Shop\n# Again\n", 2, "A second H1"},
        {"# Shop\n## Docs\n### Deeper\n", 3, "Only H2 sections"},
        {"# Shop\n## Docs\n1.[a](b)\n", 3, "A section line that is not"},
    };
    for (const auto& c : cases) {
        const LlmsTxt llms = LlmsTxt::read(c.body);
        EXPECT_FALSE(llms.wellFormed) << c.body.toStdString();
        EXPECT_EQ(llms.line, c.line) << c.body.toStdString();
        EXPECT_TRUE(llms.problem.startsWith(QLatin1String(c.problemStart))) << llms.problem.toStdString();
    }
}
