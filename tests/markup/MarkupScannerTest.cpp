#include "core/Text.h"
#include "markup/MarkupScanner.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <optional>

using namespace larkspire;

// The patterns the scanner stands for, run by the regular-expression engine: the reference
// for what the scanner must give on every input.
namespace reference {

QRegularExpression pattern(const QString& text)
{
    QRegularExpression re = text::icuRegex(text);
    re.setPatternOptions(re.patternOptions() | QRegularExpression::CaseInsensitiveOption
                         | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

QStringList scripts(const QString& html)
{
    QStringList out;
    auto it = pattern(QStringLiteral("<script\\b([^>]*)>(.*?)</script\\s*>")).globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out << m.captured(1) << m.captured(2);
    }
    return out;
}

QStringList tags(const QString& html)
{
    return text::allMatches(pattern(QStringLiteral("<[^>]+>")), html);
}

bool hasItemscope(const QString& tag)
{
    return pattern(QStringLiteral("\\bitemscope(?:\\s|=|>|/)")).match(tag).hasMatch();
}

std::optional<QString> attribute(const QString& name, const QString& tag)
{
    const auto m = pattern(QStringLiteral("\\b") + QRegularExpression::escape(name)
                           + QStringLiteral("\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"))
                       .match(tag);
    if (!m.hasMatch())
        return std::nullopt;
    for (int g = 1; g <= 3; ++g) {
        if (!m.captured(g).isEmpty())
            return m.captured(g);
    }
    return std::nullopt;
}

QString visibleText(const QString& html)
{
    QString t = text::replaceAll(
        html, text::icuRegex(QStringLiteral("(?is)<(script|style|noscript|svg|template)\\b[^>]*>.*?</\\1>")),
        QStringLiteral(" "));
    t = text::replaceAll(t, text::icuRegex(QStringLiteral("(?s)<[^>]+>")), QStringLiteral(" "));
    t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text::replaceAll(t, text::icuRegex(QStringLiteral("\\s+")), QStringLiteral(" "));
}

} // namespace reference

namespace {

QStringList scannedScripts(const QString& html)
{
    QStringList out;
    for (const auto& s : MarkupScanner::scripts(html))
        out << s.attributes.toString() << s.content.toString();
    return out;
}

QStringList scannedTags(const QString& html)
{
    QStringList out;
    MarkupScanner::forEachTag(html, [&](QStringView tag) { out << tag.toString(); });
    return out;
}

// Random markup built from the pieces where the patterns' corners lie: letter case (also
// LONG S, which folds to s), word boundaries next to letters outside ASCII and outside the
// BMP, Unicode white space, unclosed quotes and tags, and closing tags that almost match.
QString randomMarkup(QRandomGenerator& random, int pieces)
{
    static const QStringList parts{"<script",
                                   "<SCRIPT",
                                   "<\u017Fcript",
                                   "<scripts",
                                   "</script>",
                                   "</SCRIPT >",
                                   "</script\n>",
                                   "</scripts>",
                                   "</\u017Fcript>",
                                   "<style",
                                   "</style>",
                                   "<svg",
                                   "</SVG>",
                                   "<noscript",
                                   "</noscript>",
                                   "<template",
                                   "</template>",
                                   "<templates",
                                   "<",
                                   ">",
                                   "<>",
                                   " ",
                                   "\n",
                                   "\u00A0",
                                   "\u180E",
                                   "\u200B",
                                   "a",
                                   "\u00E9",
                                   "_",
                                   "-",
                                   "\u00B2",
                                   "\u0301",
                                   "\u200D",
                                   "\u24B6",
                                   "\U0001D400",
                                   "\U0001F600",
                                   "type",
                                   "TYPE",
                                   "data-type",
                                   "itemtype",
                                   "typeof",
                                   "itemscope",
                                   "itemscope/",
                                   "itemScope=",
                                   "content",
                                   "=",
                                   "\"",
                                   "'",
                                   "x y",
                                   "&nbsp;",
                                   "&amp;",
                                   "&amp;nbsp;",
                                   "application/ld+json",
                                   "{\"@type\":\"Thing\"}"};
    QString out;
    for (int i = 0; i < pieces; ++i)
        out += parts[random.bounded(int(parts.size()))];
    return out;
}

} // namespace

TEST(MarkupScanner, GivesWhatThePatternsGiveOnRandomMarkup)
{
    QRandomGenerator random(20240611);
    for (int round = 0; round < 4000; ++round) {
        const QString html = randomMarkup(random, random.bounded(1, 30));
        ASSERT_EQ(scannedScripts(html), reference::scripts(html)) << html.toStdString();
        ASSERT_EQ(scannedTags(html), reference::tags(html)) << html.toStdString();
        ASSERT_EQ(MarkupScanner::visibleText(html), reference::visibleText(html)) << html.toStdString();
        ASSERT_EQ(MarkupScanner::hasItemscope(html), reference::hasItemscope(html)) << html.toStdString();
        for (const QString name : {"type", "itemtype", "content", "data-type"})
            ASSERT_EQ(MarkupScanner::attribute(name, html), reference::attribute(name, html))
                << name.toStdString() << " in " << html.toStdString();
    }
}

TEST(MarkupScanner, AttributeLookupCases)
{
    const struct
    {
        const char* tag;
        const char* name;
        std::optional<QString> expected;
    } cases[] = {
        {R"(<script type="application/ld+json">)", "type", "application/ld+json"},
        {R"(<script TYPE = 'a b'>)", "type", "a b"},
        {R"(<meta content=plain>)", "content", "plain"},
        // The first name that ends in the looked-up one after a word boundary wins.
        {R"(<script data-type="module" type="application/ld+json">)", "type", "module"},
        {R"(<div itemtype="x">)", "type", std::nullopt},
        // An empty value is no value, even when a later attribute would have one.
        {R"(<script data-type="" type="application/ld+json">)", "type", std::nullopt},
        // An unclosed quote becomes part of an unquoted value.
        {R"(<a title="open>)", "title", "\"open"},
        {R"(<a title= >)", "title", std::nullopt},
        {R"(<a typeof="Person">)", "type", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString tag = QString::fromUtf8(c.tag);
        EXPECT_EQ(MarkupScanner::attribute(QString::fromUtf8(c.name), tag), c.expected) << c.tag;
        EXPECT_EQ(reference::attribute(QString::fromUtf8(c.name), tag), c.expected) << c.tag;
    }
}

// Names are searched several characters at a time: each spelling, with the long s or the Kelvin sign in
// first or second place too, is found at every offset from the start of the tag up to its very end, past
// decoys that share the first letter and characters outside ASCII that fold to none.
TEST(MarkupScanner, CaselessNamesAreFoundAtEveryOffset)
{
    const QString decoys = QStringLiteral("s-\u00E9k\u017F \u212A\u00A0S");
    const struct
    {
        QString name;
        QStringList spellings;
    } names[] = {
        {QStringLiteral("src"), {QStringLiteral("src"), QStringLiteral("SrC"), QStringLiteral("\u017Frc")}},
        {QStringLiteral("kind"), {QStringLiteral("kind"), QStringLiteral("KIND"), QStringLiteral("\u212Aind")}},
        {QStringLiteral("ask"), {QStringLiteral("aSk"), QStringLiteral("a\u017Fk"), QStringLiteral("a\u017F\u212A")}},
    };
    for (int offset = 0; offset <= 13; ++offset) {
        QString filler;
        for (int k = 0; k < offset; ++k)
            filler += decoys[k % decoys.size()];
        for (const auto& n : names) {
            for (const QString& spelling : n.spellings) {
                const QString tag = QStringLiteral("<a") + filler + u' ' + spelling + QStringLiteral("=v>");
                EXPECT_EQ(MarkupScanner::attribute(n.name, tag), QStringLiteral("v")) << tag.toStdString();
                EXPECT_EQ(MarkupScanner::attribute(n.name, tag.chopped(1)), QStringLiteral("v")) << tag.toStdString();
                EXPECT_FALSE(MarkupScanner::attribute(n.name, tag.chopped(3))) << tag.toStdString();
            }
        }
        const QString tag = QStringLiteral("<a") + filler + QStringLiteral(" itemscope>");
        EXPECT_TRUE(MarkupScanner::hasItemscope(tag)) << tag.toStdString();
        EXPECT_FALSE(MarkupScanner::hasItemscope(tag.chopped(1))) << tag.toStdString();
        EXPECT_FALSE(MarkupScanner::hasItemscope(tag.chopped(2) + u'>')) << tag.toStdString();
    }
}

TEST(MarkupScanner, HostileMarkupIsScannedInLinearTime)
{
    // Each of these takes the lazy patterns minutes; the scanner must give the same (empty or
    // small) results at once. The ctest time limit is the guard, not a timer here.
    const QString unclosedScripts = QStringLiteral("<script type=\"application/ld+json\">{").repeated(60000);
    EXPECT_TRUE(MarkupScanner::scripts(unclosedScripts).isEmpty());
    const QString visible = MarkupScanner::visibleText(unclosedScripts);
    EXPECT_EQ(visible.size(), 60000 * 2);

    // Elements that never close, one that closes only at the very end, and open tags.
    auto mixed = [](int n) {
        return QStringLiteral("<style><svg x><template><noscript>a<b ").repeated(n) + QStringLiteral("</svg>")
            + QStringLiteral("<p ").repeated(n);
    };
    EXPECT_EQ(reference::visibleText(mixed(50)), QStringLiteral(" ") + QStringLiteral("<p ").repeated(50));
    EXPECT_EQ(MarkupScanner::visibleText(mixed(40000)), QStringLiteral(" ") + QStringLiteral("<p ").repeated(40000));

    const QString openTags = QStringLiteral("<a href='x' ").repeated(80000);
    int count = 0;
    MarkupScanner::forEachTag(openTags, [&](QStringView) { ++count; });
    EXPECT_EQ(count, 0);

    const QString longTag
        = QStringLiteral("<div ") + QStringLiteral("type  type = ").repeated(100000) + QStringLiteral("itemscope>");
    EXPECT_EQ(MarkupScanner::attribute(QStringLiteral("type"), longTag), QStringLiteral("type"));
    EXPECT_FALSE(MarkupScanner::attribute(QStringLiteral("content"), longTag));
    EXPECT_TRUE(MarkupScanner::hasItemscope(longTag));
}
