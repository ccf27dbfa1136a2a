/*
 * Tests stripMarkup, pageText and jsonLdMarkerCount. stripMarkup is held to referenceStrip, which
 * runs three regex replacements in turn. The inputs are listed cases with their expected text,
 * seeded random mixtures of markup pieces, and a long page of unclosed elements. pageText is
 * checked for its character cap, and jsonLdMarkerCount for how it counts.
 */
#include "markup/PageText.h"
#include "core/Text.h"

#include <gtest/gtest.h>

#include <random>

using namespace larkspire;

namespace {
// The three replacements done by the regex engine itself: the definition the fast version must meet.
QString referenceStrip(const QString& html)
{
    // The pattern is case-insensitive and lets dot match newlines. \b keeps "<scripts>" from
    // counting as a script. The lazy .*? stops at the first closing tag, and \1 demands the same
    // name, so "</style>" inside a script does not close it: "<script>x</style>y</script>z" gives
    // " z".
    static const QRegularExpression elements
        = text::icuRegex(QStringLiteral("(?is)<(script|style|noscript)\\b[^>]*>.*?</\\1>"));
    // At least one character other than ">" is needed, so "<>" stays as text while "< b >" counts
    // as a tag: "a < b > c <> d" gives "a c <> d".
    static const QRegularExpression tags = text::icuRegex(QStringLiteral("(?s)<[^>]+>"));
    static const QRegularExpression spaces = text::icuRegex(QStringLiteral("\\s+"));
    const QString space = QStringLiteral(" ");
    // Elements go before tags so that tag-like text inside a script leaves nothing behind.
    // "<p>Hello <script>var a = '<b>';</script>world</p>" becomes "<p>Hello  world</p>", then "
    // Hello  world ", then " Hello world ".
    return text::replaceAll(text::replaceAll(text::replaceAll(html, elements, space), tags, space), spaces, space);
}

struct StripCase
{
    const char* html;
    const char* text;
};

// Lets gtest show a failing parameter as its quoted HTML.
void PrintTo(const StripCase& c, std::ostream* os)
{
    *os << '"' << c.html << '"';
}

class StripMarkup : public testing::TestWithParam<StripCase>
{ };
} // namespace

TEST_P(StripMarkup, GivesTheTextOfTheThreeReplacements)
{
    const QString html = QString::fromUtf8(GetParam().html);
    EXPECT_EQ(stripMarkup(html).toStdString(), GetParam().text);
    EXPECT_EQ(stripMarkup(html), referenceStrip(html));
}

// A traced case is "<script>a</script><script>b". The first element goes whole. The second has no
// closing tag, so only "<script>" goes, as a tag. That leaves "  b", which collapses to " b".
INSTANTIATE_TEST_SUITE_P(
    Cases, StripMarkup,
    testing::Values(
        StripCase{"<p>Hello <script>var a = '<b>';</script>world</p>", " Hello world "},
        StripCase{"  Fish &amp; Chips\n\n&lt;fresh&gt; ", " Fish &amp; Chips &lt;fresh&gt; "},
        // An element without its closing tag stays: only its opening tag goes, its content is text.
        StripCase{"<p>A</p><script>alert(1)", " A alert(1)"}, StripCase{"<script>a</script><script>b", " b"},
        StripCase{"<SCRIPT type=\"x\">a</script>b<Style>c</STYLE>d", " b d"},
        StripCase{"<script>x</style>y</script>z", " z"}, StripCase{"<style>x</script>y", " x y"},
        StripCase{"<noscript><style>a</style>b</noscript>c", " c"}, StripCase{"<scripts>a</scripts>b", " a b"},
        StripCase{"<script2>a</script2>b", " a b"}, StripCase{"<script-x>a</script>b", " b"},
        StripCase{"<script\n  src=x\n>a</script >b</script>c", " c"}, StripCase{"<script>a</script", " a</script"},
        StripCase{"<script <style>a</style>b</script>c", " c"}, StripCase{"<ſcript>x</script>y", " y"},
        StripCase{"a < b > c <> d", "a c <> d"}, StripCase{"a <> b", "a <> b"}, StripCase{"<<a>>b", " >b"},
        StripCase{"x <script", "x <script"}, StripCase{"tail <", "tail <"},
        StripCase{"a\u00a0\u2028 \tb\r\nc", "a b c"},
        // The engine's \s and \w: U+180E is white space, and "script" followed by a superscript digit is another
        // word, not a script element; a zero width joiner or a circled letter does not continue the name.
        StripCase{"a\u180eb", "a b"}, StripCase{"<script\u00b2>x</script>y", " x y"},
        StripCase{"<script\u200d>x</script>y", " y"}, StripCase{"<style\u24b6>x</style>y", " y"},
        StripCase{"caf\xc3\xa9 <b>\xf0\x9f\x98\x80</b>", "caf\xc3\xa9 \xf0\x9f\x98\x80 "}, StripCase{"", ""}));

// Random mixtures of the pieces that decide where matches start and end.
TEST(StripMarkupFuzz, AgreesWithTheRegexEngineOnRandomMarkup)
{
    const QStringList pieces = {
        "<script",   "<SCRIPT",   "<style",   "<noscript",   "<scripts",   "<script-", ">",       "<",    "</",
        "</script>", "</Script>", "</style>", "</noscript>", "</script >", " ",        "\n",      "\t ",  "a",
        "&amp;",     "é",         "\u00a0",   "<p>",         "</p>",       "<>",       "<ſcript", "x=\"", "\"",
        "😀",         "\u180e",    "\u00b2",   "\u0301",      "\u200d",     "\u24b6",
    };
    // A fixed seed brings a failing input back on every run, and the failing input is also printed
    // with the assertion.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 4000; ++round) {
        QString html;
        for (int n = length(random); n > 0; --n)
            html += pieces[pick(random)];
        ASSERT_EQ(stripMarkup(html), referenceStrip(html)) << html.toStdString();
    }
}

TEST(StripMarkupHostile, ManyUnclosedElementsGiveTheSameText)
{
    QString html = QStringLiteral("<p>start</p>");
    for (int i = 0; i < 1500; ++i)
        html += QStringLiteral("<script a=%1>text %1 <style x>more <noscript>").arg(i);
    html += QStringLiteral("</style> end");
    EXPECT_EQ(stripMarkup(html), referenceStrip(html));
}

TEST(PageText, KeepsTheFirst22000UserPerceivedCharacters)
{
    // This is one user-perceived character made of two code units, so a cut by code units and a
    // cut by characters land in different places.
    const QString decomposed = QStringLiteral("e\u0301");
    const QString text = pageText(QStringLiteral("<p>") + decomposed.repeated(30000) + QStringLiteral("</p>"));
    // The "<p>" becomes a leading space that counts as one character, so 21999 clusters follow it
    // to make 22000. The closing tag's space and the rest of the clusters are cut.
    EXPECT_EQ(text, QStringLiteral(" ") + decomposed.repeated(21999));
    EXPECT_EQ(text::characterCount(text), maxPageTextCharacters);
}

TEST(PageText, CountsJsonLdMarkersCaseSensitivelyWithoutOverlap)
{
    const QByteArray html = R"(<script type="application/ld+json">{}</script>
<script type='application/ld+json'>{}</script><p>We use application/ld+json.</p>
<p>APPLICATION/LD+JSON</p>)";
    // The two script type attributes and the lower-case phrase in the paragraph count. The
    // upper-case line does not, which gives 3.
    EXPECT_EQ(jsonLdMarkerCount(html), 3);
    EXPECT_EQ(jsonLdMarkerCount(""), 0);
}
