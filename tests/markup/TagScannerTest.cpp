/*
 * Checks that TagScanner finds, for each pattern, exactly what the regular expression built from
 * TagScanner::source finds. One helper compares all matches for capture groups 0 to 2, the first
 * match, and the list cut to one match. It is fed hand-picked edge cases, seeded random token soup
 * and long repetitive pages. The regex stays the definition, so any change to a pattern's source
 * is checked against the scanner by the same tests.
 */
#include "markup/TagScanner.h"
#include "core/Text.h"

#include <gtest/gtest.h>

#include <random>

using namespace larkspire;
using Pattern = TagScanner::Pattern;

namespace {

// Only the patterns listed here are compared, so a new Pattern must be added to this list to be
// checked.
const QList<Pattern> allPatterns{Pattern::head,   Pattern::robotsMeta, Pattern::noindexContent, Pattern::canonical,
                                 Pattern::jsonLd, Pattern::title,      Pattern::description};

// Compares the scanner with the plain regular expression, the definition of every match.
void expectSameAsRegex(const QString& text, const char* label)
{
    // One scanner answers every query for the text, so its answers must not depend on which
    // pattern or capture was asked for earlier.
    TagScanner scanner(text);
    for (const Pattern pattern : allPatterns) {
        // The regex is built from the scanner's own source string, so the two cannot describe
        // different patterns.
        const QRegularExpression regex = text::icuRegex(TagScanner::source(pattern));
        // Stops here when a source fails to compile, before its results are compared.
        ASSERT_TRUE(regex.isValid());
        // These are the whole match and the first two capture groups.
        for (int capture : {0, 1, 2}) {
            EXPECT_EQ(scanner.allMatches(pattern, capture), text::allMatches(regex, text, capture))
                << label << " pattern " << int(pattern) << " capture " << capture << "\n"
                << text.left(300).toStdString();
        }
        EXPECT_EQ(scanner.firstMatch(pattern), text::firstMatch(regex, text)) << label;
        const QStringList all = text::allMatches(regex, text);
        // The form with a third argument is held to the first element of the full list, which is
        // an empty list when nothing matches.
        EXPECT_EQ(scanner.allMatches(pattern, 0, 1), all.mid(0, 1)) << label;
    }
}

} // namespace

TEST(TagScanner, MatchesEqualTheRegularExpressionsOnTrickyInputs)
{
    // The cases probe unclosed tags and names continued by "_", "-", a combining mark or "é". They
    // also cover Unicode white space around "=", repeated or mis-quoted attributes, and ">" inside
    // quoted values. U+212A and U+017F appear too, which fold to "k" and "s" under Unicode
    // case-insensitive matching.
    const QStringList cases{
        QString(),
        QStringLiteral("<head><title>A</title></head>"),
        QStringLiteral("<HEAD lang=en><TITLE>x</TITLE ></Title></HEAD>"),
        QStringLiteral("<headx><head>a</head></head>"),
        QStringLiteral("<head"),
        QStringLiteral("<head>"),
        QStringLiteral("<head><head>x</head><head>y</head>"),
        QStringLiteral("<title>a</title><title>b</title><title></title>"),
        QStringLiteral("<title_>x</title><title-x>y</title>"),
        QStringLiteral("<title\u0301>x</title><title\u00e9>y</title>"),
        QStringLiteral("<title\U0001D400>x</title><title\U0001F600>y</title>"),
        QStringLiteral("<meta name='robots' content='noindex'>"),
        QStringLiteral("<meta content=\"x > noindex\" name=robots>"),
        QStringLiteral("<meta <meta name=\"robots\"> <meta>"),
        QStringLiteral("<meta\tname = \"GoogleBot\" ><meta name='bingbot\"><meta name=\"robotsx\">"),
        QStringLiteral("<meta name='description'><meta name=\"DESCRIPTION\" ><meta name=description>"),
        QStringLiteral("<meta name\u00a0=\u2003'robots'><meta name=\u200b'robots'><meta name\n=\r\n'robots'>"),
        QStringLiteral("<link rel=canonical href=x><link rel='canonical'"),
        QStringLiteral("<link data-rel='canonical'><link xrel='canonical'><link\u00e9rel='canonical'>"),
        QStringLiteral("<LINK REL = 'CANONICAL' ><lin\u212a rel='canonical'><link re\u212al='canonical'>"),
        QStringLiteral(
            "<\u017fcript type='application/ld+json'>{}</\u017fcript><script type='application/ld+json'>1</SCRIPT>"),
        QStringLiteral("<script type=\"application/ld+json\">1</script><script type=application/ld+json>2</script>"),
        QStringLiteral(
            "<script datatype='application/ld+json'>x</script><script type='application/ldxjson'>y</script>"),
        QStringLiteral("<script type='application/ld+json'>{}"),
        QStringLiteral("<script type='text/javascript'>a</script><script type='application/ld+json'>b</script>"),
        QStringLiteral("<script type='application/ld+json' <script>c</script></script>"),
        QStringLiteral("<meta content='a' content='noindex'>"),
        QStringLiteral("<meta content='noindex' content='a>b' >"),
        QStringLiteral("<meta content='noindex' content='noindex>' x>"),
        QStringLiteral("<meta content=\"noindex content=\" noindex\" >"),
        QStringLiteral("<meta content='noindex'"),
        QStringLiteral("<meta content='noindex'><meta content='x'><meta content=\"NoIndex, follow\">"),
        QStringLiteral("<meta content='noindex>' <meta content='noindex'>"),
        QStringLiteral("<meta content='no>index' name='x'><meta content = \"a noindex b\"\n>"),
        QStringLiteral("<metadata content='noindex'><meta-x content='noindex'><meta content=noindex>"),
        QStringLiteral("<meta name='robots' content='noindex'><meta content='NOINDEX' name='robots'>"),
        QStringLiteral(
            "<<meta name='bingbot'>><head><meta name='robots' content='noindex'></head><meta name='description'>"),
        QStringLiteral("<meta content='noindex' name='description' <meta name='robots'> tail >"),
        QStringLiteral("<meta content='\u212a noindex'><meta \u017fcontent='noindex'><meta conten\u0074='noindex'>"),
    };
    // The index is the label, so a failure names its case.
    for (qsizetype i = 0; i < cases.size(); ++i)
        expectSameAsRegex(cases[i], QByteArray::number(i).constData());
}

TEST(TagScanner, MatchesEqualTheRegularExpressionsOnRandomTagSoup)
{
    // The tokens are fragments of the tags and attribute values the patterns look for. They are
    // mixed with quotes, white space, and characters that case-fold or may continue a word, so
    // random strings often come close to a match.
    const QStringList tokens{QStringLiteral("<head"),
                             QStringLiteral("<head>"),
                             QStringLiteral("</head>"),
                             QStringLiteral("<title"),
                             QStringLiteral("</title>"),
                             QStringLiteral("<meta"),
                             QStringLiteral("<META"),
                             QStringLiteral("<link"),
                             QStringLiteral("<script"),
                             QStringLiteral("</script>"),
                             QStringLiteral(" name="),
                             QStringLiteral("NAME ="),
                             QStringLiteral("'robots'"),
                             QStringLiteral("\"googlebot\""),
                             QStringLiteral("\"description\""),
                             QStringLiteral(" content="),
                             QStringLiteral("Content"),
                             QStringLiteral("'noindex"),
                             QStringLiteral("noindex'"),
                             QStringLiteral("'noindex>'"),
                             QStringLiteral(" rel="),
                             QStringLiteral("'canonical'"),
                             QStringLiteral(" type="),
                             QStringLiteral("'application/ld+json'"),
                             QStringLiteral(">"),
                             QStringLiteral("'"),
                             QStringLiteral("\""),
                             QStringLiteral(" "),
                             QStringLiteral("x"),
                             QStringLiteral("\u212a"),
                             QStringLiteral("\u017f"),
                             QStringLiteral("data-"),
                             QStringLiteral("\u00a0"),
                             QStringLiteral("\u00e9"),
                             QStringLiteral("{}"),
                             QStringLiteral("="),
                             QStringLiteral("_"),
                             QStringLiteral("\n"),
                             QStringLiteral("<"),
                             QStringLiteral("\U0001D400"),
                             QStringLiteral("\u180e"),
                             QStringLiteral("\u00b2"),
                             QStringLiteral("\u0301"),
                             QStringLiteral("\u200d")};
    // A fixed seed brings a failing round back on every run.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, 40);
    // The distribution's bounds are inclusive, hence size minus one.
    std::uniform_int_distribution<int> pick(0, int(tokens.size()) - 1);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text += tokens[pick(random)];
        expectSameAsRegex(text, "random");
        // The helper's checks do not end this test, so the loop stops after the first failing
        // round instead of reporting the same fault thousands of times.
        if (HasFailure())
            return;
    }
}

// The shapes hostile pages take, small enough for the regular expression to answer in time.
TEST(TagScanner, HostileShapesMatchTheRegularExpressions)
{
    // Each case repeats an opening whose match stays incomplete many times over. For example, 1500
    // "<title>" are followed only by "x", so no title ever closes. Elsewhere, 800 metas have
    // content values that never end.
    const struct
    {
        const char* name;
        QString text;
    } cases[]{
        {"unclosed canonical links", QStringLiteral("<link rel='canonical' ").repeated(1500) + QStringLiteral(">")},
        {"unclosed titles", QStringLiteral("<title>").repeated(1500) + QStringLiteral("x")},
        {"unclosed heads", QStringLiteral("<head ").repeated(1500) + QStringLiteral("></head")},
        {"unclosed scripts",
         QStringLiteral("<script type='application/ld+json'>{").repeated(800) + QStringLiteral("</scrip>")},
        {"unclosed metas", QStringLiteral("<meta name='robots' content='noindex ").repeated(800)},
        {"open content values", QStringLiteral("<meta content='noindex ").repeated(1000) + QStringLiteral(">")},
        {"no closing angle", QStringLiteral("<meta name=\"description\" <link rel=\"canonical\" ").repeated(600)},
    };
    // The case name is the label in any failure message.
    for (const auto& c : cases)
        expectSameAsRegex(c.text, c.name);
}
