/*
 * Tests SchemaChecker::inspectBody on HTML given as UTF-8 bytes. Each case checks what it reports:
 * the count of JSON-LD blocks, the Microdata and RDFa tag counts, the sorted type list, the claims
 * text, the visible page text and the ordered findings. The helpers wrap a JSON string in a script
 * tag with chosen attributes and join finding titles into failure messages. The cases cover
 * reading the type attribute, invalid and contextless blocks, walk depth, cutting by perceived
 * characters, the byte cap, and hostile input that must still finish.
 */
#include "core/Text.h"
#include "schema/SchemaChecker.h"

#include <gtest/gtest.h>

using namespace larkspire;
using Level = SchemaFinding::Level;

namespace {

// The page address sent with every body; the "No structured data detected" finding gives it back
// as its evidence.
const QString address = QStringLiteral("https://example.com/page");

// Converted to UTF-8 because inspectBody takes bytes, as a fetched page would arrive.
SchemaReview detect(const QString& html)
{
    return SchemaChecker::inspectBody(html.toUtf8(), address);
}

// With the default attributes the block is well typed JSON-LD; other attributes let a case probe
// what counts as JSON-LD, and an empty string gives a bare <script>.
QString ldScript(const QString& json, const QString& attributes = QStringLiteral(R"( type="application/ld+json")"))
{
    return QStringLiteral("<script") + attributes + QStringLiteral(">") + json + QStringLiteral("</script>");
}

// Used only in failure messages, so a wrong count shows which findings did appear.
QStringList titles(const SchemaReview& review)
{
    QStringList out;
    for (const auto& f : review.findings)
        out << f.title;
    return out;
}

} // namespace

// Each case pairs attributes with the expected block count (0 or 1). The block's one type, Thing,
// must show up exactly when the block counts.
TEST(SchemaDetection, ScriptTypeIsTheFirstTypeAttributeLowerCasedBeforeItsParameters)
{
    const struct
    {
        const char* attributes;
        int blocks;
    } cases[] = {
        {R"( type="application/ld+json")", 1},
        {R"( type="application/ld+json; charset=utf-8")", 1},
        {R"( TYPE=' APPLICATION/LD+JSON ')", 1},
        {" type=application/ld+json", 1},
        {R"( type=";application/ld+json;")", 1},
        {" type=\"\napplication/ld+json\t\"", 1},
        {R"( type="application/json")", 0},
        {"", 0},
        {R"( type="")", 0},
        // data-type ends in "type" after a word boundary and comes first, so it is the type read.
        {R"( data-type="module" type="application/ld+json")", 0},
        {R"( type="application/ld+json" data-type="module")", 1},
    };
    for (const auto& c : cases) {
        const auto review
            = detect(ldScript(R"({"@context":"https://schema.org","@type":"Thing"})", QString::fromUtf8(c.attributes)));
        EXPECT_EQ(review.jsonLDBlocks, c.blocks) << c.attributes;
        // A script not read as JSON-LD adds no types, so the list must then be empty, not just the
        // count zero.
        EXPECT_EQ(review.types, c.blocks ? QStringList{"Thing"} : QStringList{}) << c.attributes;
    }
}

// Seven scripts, six typed as JSON-LD and numbered in that order: #1 whitespace only, #2 no
// @context, #3 @graph only, #4 a top-level array, #5 an object cut off mid-way, #6 a bare JSON
// string. The untyped script is neither counted nor numbered.
TEST(SchemaDetection, InvalidAndContextlessBlocksGiveNumberedFindings)
{
    const QString html = ldScript(QStringLiteral("  \n ")) + ldScript(R"({"@type":"Organization","name":"Acme"})")
        + QStringLiteral("<script>var x = 1;</script>") + ldScript(R"({"@graph":[{"@type":"WebPage","name":"Home"}]})")
        + ldScript(R"([{"@type":"Person"}])") + ldScript(QStringLiteral("{\"name\": \"broken\",") + QString(300, u'x'))
        + ldScript(QStringLiteral("\"just a string\""));
    const auto review = detect(html);
    EXPECT_EQ(review.jsonLDBlocks, 6);
    // ASSERT stops the test before the indexing below when the count is off. Neither block #4 nor
    // block #6 may add a finding.
    ASSERT_EQ(review.findings.size(), 3) << titles(review).join(" | ").toStdString();

    EXPECT_EQ(review.findings[0].level, Level::technical);
    EXPECT_EQ(review.findings[0].title, "Invalid JSON-LD block #1");
    EXPECT_EQ(review.findings[0].detail, "The JSON-LD script is not parseable JSON.");
    // The whitespace-only block gives empty evidence, while block #5 below carries its own text as
    // evidence.
    EXPECT_EQ(review.findings[0].evidence, "");

    EXPECT_EQ(review.findings[1].title, "JSON-LD context not declared");
    EXPECT_EQ(review.findings[1].detail, "Check whether the block has an appropriate @context.");
    EXPECT_EQ(review.findings[1].evidence, "JSON-LD block #2");

    EXPECT_EQ(review.findings[2].title, "Invalid JSON-LD block #5");
    // The broken text is 18 characters of prefix plus 300 x's, 318 in all, and its evidence is cut
    // to the first 180.
    EXPECT_EQ(review.findings[2].evidence,
              text::firstCharacters(QStringLiteral("{\"name\": \"broken\",") + QString(300, u'x'), 180));
    EXPECT_EQ(review.findings[2].evidence.size(), 180);

    // "@graph" alone needs no context finding, and its objects are walked.
    EXPECT_EQ(review.types, (QStringList{"Organization", "Person", "WebPage"}));
    // Claims keep block order and are joined by newlines: the name of block #2, then the name
    // inside @graph.
    EXPECT_EQ(review.claims, "name: Acme\nname: Home");
}

// A page whose only structured data is unparseable gets just the invalid-block finding, without
// the "No structured data detected" note.
TEST(SchemaDetection, OnlyAnInvalidBlockIsStillStructuredData)
{
    const auto review = detect(ldScript(QStringLiteral("{oops")));
    EXPECT_EQ(titles(review), QStringList{"Invalid JSON-LD block #1"});
}

// One block that exercises which keys become claims and how each kind of JSON value is printed,
// including nested objects and arrays.
TEST(SchemaDetection, WalkCollectsClaimKeysWithTheirValueRules)
{
    const auto review = detect(ldScript(R"({
        "@context": "https://schema.org",
        "@type": ["LocalBusiness", "https://schema.org/Bakery"],
        "name": "Crumb & Co",
        "url": "https://crumb.example",
        "telephone": 5551234,
        "priceRange": 12.5,
        "price": 1.0,
        "isbn": 12345678901234567890,
        "areaServed": true,
        "email": false,
        "description": null,
        "Name": "case matters",
        "@id": "name",
        "address": {"@type": "PostalAddress", "addressLocality": "Leeds", "streetAddress": "1 Road"},
        "author": ["Ann", {"@type": "Person", "name": "Bob"}],
        "offers": {"@type": ["Offer", 7], "price": "3.00"}
    })"));
    // Sorted types. The full URL in @type is kept as written. Offer is absent, and its @type array
    // also holds the number 7.
    EXPECT_EQ(review.types, (QStringList{"LocalBusiness", "Person", "PostalAddress", "https://schema.org/Bakery"}));
    // Booleans print as 1 and 0, 1.0 prints as 1, and the twenty-digit integer keeps every digit.
    // The string "3.00" stays as written. Null description, url, streetAddress, the differently
    // cased Name and "@id" give no line, and the string "Ann" in author adds nothing.
    EXPECT_EQ(review.claims,
              QStringLiteral("name: Crumb & Co\ntelephone: 5551234\npriceRange: 12.5\nprice: 1\n"
                             "isbn: 12345678901234567890\nareaServed: 1\nemail: 0\n"
                             "addressLocality: Leeds\nname: Bob\nprice: 3.00"));
    // @context is present and every block parses, so no finding at all.
    EXPECT_TRUE(review.findings.isEmpty());
}

TEST(SchemaDetection, WalkStopsAtDepthTwelve)
{
    // Objects nested through "item": the object at depth d names itself "Level<d>".
    auto nested = [](int levels) {
        QString json;
        for (int d = 0; d < levels; ++d)
            json += QStringLiteral(R"({"@context":"x","@type":["Level%1"],"name":"n%1","item":)").arg(d);
        json += QStringLiteral("{}");
        for (int d = 0; d < levels; ++d)
            json += u'}';
        return json;
    };
    // Objects sit at even depths (object, member value = next object at depth + 1 ... via "item").
    const auto review = detect(ldScript(nested(20)));
    QStringList expectedTypes;
    QStringList expectedClaims;
    // Only the objects at levels 0 to 11 are expected, twelve of the twenty.
    for (int d = 0; d < 12; ++d) {
        expectedTypes << QStringLiteral("Level%1").arg(d);
        expectedClaims << QStringLiteral("name: n%1").arg(d);
    }
    // Sorted to match review.types: Level10 and Level11 fall between Level1 and Level2 in
    // code-point order.
    std::sort(expectedTypes.begin(), expectedTypes.end());
    EXPECT_EQ(review.types, expectedTypes);
    // Claims are not sorted; they keep walk order n0 to n11.
    EXPECT_EQ(review.claims, expectedClaims.join(u'\n'));
}

// Microdata counts the four tags carrying an itemscope attribute, including itemscope="" and the
// one inside the HTML comment, but not "itemscopes". RDFa counts only the non-empty typeof.
TEST(SchemaDetection, MicrodataAndRdfaAreCountedPerTagWithTypesAndContentClaims)
{
    const QString html = QStringLiteral(R"(
        <div itemscope itemtype="https://schema.org/Product">
          <meta itemprop="name" content="Widget">
          <span itemprop="price" property="ignored" content="9.99">9.99</span>
          <span itemprop="description">no content attribute</span>
        </div>
        <div itemscope itemtype="https://schema.org/">
        <div itemscope="" itemtype="Recipe" typeof="schema:Person https://schema.org/Thing  foaf:Agent">
        <p itemscopes itemtype="NotCounted"></p>
        <span typeof="">empty typeof</span>
        <meta property="og:title" content="Hello &amp; welcome">
        <meta property="og:image" content="">
        <!-- <div itemscope itemtype="https://schema.org/Commented"> -->
    )");
    const auto review = detect(html);
    EXPECT_EQ(review.jsonLDBlocks, 0);
    EXPECT_EQ(review.microdataCount, 4);
    EXPECT_EQ(review.rdfaCount, 1);
    // The bare schema.org prefix leaves an empty type, and the schema.org URL inside typeof yields
    // Thing. The typeof value is split on whitespace, so the double space adds no empty entry.
    EXPECT_EQ(review.types,
              (QStringList{"", "Commented", "Product", "Recipe", "Thing", "foaf:Agent", "schema:Person"}));
    // Only itemprop or property tags with a non-empty content attribute give claims. The entity in
    // content stays undecoded, and the span's property="ignored" adds no claim.
    EXPECT_EQ(review.claims, "name: Widget\nprice: 9.99\nog:title: Hello &amp; welcome");
    ASSERT_EQ(review.findings.size(), 1);
    EXPECT_EQ(review.findings[0].level, Level::technical);
    EXPECT_EQ(review.findings[0].title, "Microdata/RDFa detected");
    EXPECT_EQ(review.findings[0].evidence, "Microdata: 4, RDFa: 1");
    // Structured data was found, so this one technical note replaces the "No structured data"
    // opportunity.
    EXPECT_TRUE(review.findings[0].detail.startsWith("Types and some property values were extracted."));
}

// The meta tag comes first in the page, yet the JSON-LD claim is listed first.
TEST(SchemaDetection, JsonLdClaimsComeBeforeTagClaimsAndTypesSortByCodePoint)
{
    const QString html = QStringLiteral("<meta property=\"og:title\" content=\"Tag\">")
        + ldScript(R"({"@context":"x","@type":["b","Z","\uFF21","\uD83D\uDE00","a"],"name":"Block"})");
    const auto review = detect(html);
    EXPECT_EQ(review.claims, "name: Block\nog:title: Tag");
    // U+1F600 is stored as the surrogate pair 0xD83D 0xDE00, which sorts before 0xFF21 by UTF-16
    // code unit. The expected order puts U+FF21 first, so the sort is by code point; uppercase Z
    // (0x5A) likewise precedes a.
    EXPECT_EQ(review.types, (QStringList{"Z", "a", "b", QStringLiteral("\uFF21"), QStringLiteral("\U0001F600")}));
}

TEST(SchemaDetection, VisibleTextDropsHiddenElementsAndTagsAndDecodesTwoEntitiesInOrder)
{
    const auto review = detect(
        QStringLiteral("<html><head><title>T</title><style>p{}</style><script>var a='<p>';</script></head>\n"
                       "<body><p>Fish&nbsp;&amp;&nbsp;chips</p><SVG><text>drawn</text></svg><template>t</template>"
                       "<noscript>ns</noscript><p>&amp;nbsp; &lt;b&gt;</p>\t\t</body></html>"));
    // Title text stays, while style, script, svg, template and noscript content drop out. Tags and
    // whitespace runs collapse to single spaces. &nbsp; is decoded before &amp;, so "&amp;nbsp;"
    // ends as "&nbsp;" rather than a space, and &lt; stays encoded.
    EXPECT_EQ(review.pageText, " T Fish & chips &nbsp; &lt;b&gt; ");
    // With no structured data the first finding is the opportunity note, whose evidence is the
    // page address.
    const auto none = review.findings.at(0);
    EXPECT_EQ(none.level, Level::opportunity);
    EXPECT_EQ(none.title, "No structured data detected");
    EXPECT_EQ(none.detail,
              "No JSON-LD, Microdata itemscope or RDFa typeof was detected in the initial HTML. This is "
              "not automatically an SEO error.");
    EXPECT_EQ(none.evidence, address);
}

TEST(SchemaDetection, TextsAreCutInUserPerceivedCharacters)
{
    const QString accented = QStringLiteral("e\u0301"); // two code units, one character
    const QString heavy = QStringLiteral("a") + QString(10, QChar(0x0301)); // eleven code units, one character
    QString html = ldScript(QStringLiteral(R"({"@context":"x","description":"%1","text":"%2"})")
                                .arg(accented.repeated(500), heavy.repeated(1000)));
    // 400 lines of about 65 characters each, roughly 26000, overflow the claims cap of 14000
    // characters, so the total is cut.
    for (int i = 0; i < 400; ++i)
        html += QStringLiteral("<meta property=\"p%1\" content=\"%2\">").arg(i).arg(QString(60, u'c'));
    html += QStringLiteral("<p>") + accented.repeated(20000) + QStringLiteral("</p>");
    const auto review = detect(html);
    // 450 characters of eleven code units each pass the ceiling of eight code units a character:
    // the value is cut there, between two code points.
    EXPECT_TRUE(review.claims.startsWith(QStringLiteral("description: ") + accented.repeated(450)
                                         + QStringLiteral("\ntext: ") + heavy.repeated(450).left(text::ceilingFor(450))
                                         + u'\n'));
    // The description and text values are each cut to 450 characters, and the whole claims text to
    // 14000.
    EXPECT_EQ(text::characterCount(review.claims), 14000);
    EXPECT_EQ(text::characterCount(review.pageText), 18000);
    // The page text is capped at 18000 characters: the leading space from <p> plus 17999 accented
    // characters.
    EXPECT_EQ(review.pageText, QStringLiteral(" ") + accented.repeated(17999));
}

TEST(SchemaDetection, OnlyTheFirstThreeMillionBytesAreRead)
{
    QByteArray body = R"(<div itemscope itemtype="Early">)";
    // The filler ends ten bytes before maxPageBytes, so the second tag starts inside the cap but
    // ends past it.
    body += QByteArray(SchemaChecker::maxPageBytes - body.size() - 10, 'a');
    body += R"(<div itemscope itemtype="Late">)"; // cut by the cap inside the tag
    const auto review = SchemaChecker::inspectBody(body, address);
    EXPECT_EQ(review.microdataCount, 1);
    // The truncated second tag is neither counted nor typed.
    EXPECT_EQ(review.types, QStringList{"Early"});
}

TEST(SchemaDetection, HostileBlocksNeverCrashOrHang)
{
    // Nested a million levels deep, closed and unclosed.
    const QString deep = QString(1'000'000, u'[') + QString(1'000'000, u']');
    // A million nested arrays in one block must parse or fail without exhausting the stack.
    auto review = detect(ldScript(deep));
    EXPECT_EQ(review.jsonLDBlocks, 1);
    // Not even a missing-context finding is expected for the array block.
    EXPECT_TRUE(review.findings.isEmpty());
    const QString deepObjects
        = QStringLiteral(R"({"@type":"T","a":)").repeated(150'000) + QStringLiteral("1") + QString(150'000, u'}');
    review = detect(ldScript(deepObjects));
    // Only the outermost T is collected, since the walk stops deep below; the one finding is the
    // missing @context.
    EXPECT_EQ(review.types, QStringList{"T"});
    EXPECT_EQ(review.findings.size(), 1); // no @context
    review = detect(ldScript(QString(1'000'000, u'{')));
    // A million unclosed braces are just one invalid block.
    EXPECT_EQ(titles(review), QStringList{"Invalid JSON-LD block #1"});

    // One block of nearly 3 MB.
    QString big = QStringLiteral(R"({"@context":"x","@type":"Big","text":")") + QString(2'900'000, u'w')
        + QStringLiteral("\"}");
    review = detect(ldScript(big));
    // The 2.9 million character value comes back as its first 450 characters.
    EXPECT_EQ(review.claims, QStringLiteral("text: ") + QString(450, u'w'));

    // Thousands of blocks, and scripts that never close.
    review = detect(ldScript(R"({"@context":"x","@type":"T"})").repeated(20000)
                    + QStringLiteral("<script type=\"application/ld+json\">{").repeated(20000));
    // The 20000 closed blocks count; scripts that never close add nothing.
    EXPECT_EQ(review.jsonLDBlocks, 20000);

    // Invalid UTF-8 inside a block and around it.
    QByteArray bytes
        = "<script type=\"application/ld+json\">{\"@context\":\"x\",\"name\":\"A\xff\xfe\xC3\"}</script>\x80";
    review = SchemaChecker::inspectBody(bytes, address);
    // Each of the three bad bytes, the trailing lead byte 0xC3 included, becomes U+FFFD; the stray
    // 0x80 after the script leaves no trace in the claims.
    EXPECT_EQ(review.claims, QStringLiteral("name: A\uFFFD\uFFFD\uFFFD"));
}
