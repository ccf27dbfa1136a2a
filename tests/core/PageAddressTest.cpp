#include "core/PageAddress.h"

#include <gtest/gtest.h>

using larkspire::validURL;

namespace {
struct AddressCase
{
    const char* typed;
    const char* expected; // nullptr: not acceptable
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"';
}

class PageAddressRule : public testing::TestWithParam<AddressCase>
{ };
} // namespace

TEST_P(PageAddressRule, NormalisesOrRejects)
{
    const AddressCase& c = GetParam();
    const auto result = validURL(QString::fromUtf8(c.typed));
    if (c.expected == nullptr) {
        EXPECT_FALSE(result.has_value()) << result->toStdString();
    } else {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->toStdString(), c.expected);
        // The normalised form is a fixed point: stored addresses pass the rule unchanged.
        EXPECT_EQ(validURL(*result), result);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, PageAddressRule,
    testing::Values(AddressCase{"example.com", "https://example.com"},
                    AddressCase{"  \t example.com/path?q=1#top \n", "https://example.com/path?q=1#top"},
                    AddressCase{"http://example.com/", "http://example.com/"},
                    AddressCase{"https://Example.COM/About", "https://Example.COM/About"},
                    AddressCase{"https://example.com", "https://example.com"},
                    AddressCase{"https://example.com/a/", "https://example.com/a/"},
                    AddressCase{"https://example.com:8443/x", "https://example.com:8443/x"},
                    AddressCase{"127.0.0.1:8080/page", "https://127.0.0.1:8080/page"},
                    AddressCase{"https://example.com/?next=http://other.org",
                                "https://example.com/?next=http://other.org"},
                    AddressCase{"https://example.com/a%20b", "https://example.com/a%20b"},
                    // Characters a URL cannot hold as typed are percent-encoded rather than refused.
                    AddressCase{"https://example.com/a b?q=ü#ß", "https://example.com/a%20b?q=%C3%BC#%C3%9F"},
                    AddressCase{"https://example.com/100%", "https://example.com/100%25"},
                    AddressCase{"https://example.com/a#b#c", "https://example.com/a#b%23c"},
                    AddressCase{"bücher.de/Seite", "https://xn--bcher-kva.de/Seite"}));

INSTANTIATE_TEST_SUITE_P(
    Rejected, PageAddressRule,
    testing::Values(AddressCase{"", nullptr}, AddressCase{"   \n", nullptr}, AddressCase{"localhost", nullptr},
                    AddressCase{"intranet:8080", nullptr}, AddressCase{"https://intranet/page", nullptr},
                    AddressCase{"ftp://example.com", nullptr}, AddressCase{"file:///etc/passwd", nullptr},
                    AddressCase{"HTTPS://example.com", nullptr}, AddressCase{"Http://example.com", nullptr},
                    AddressCase{"https://user@example.com", nullptr}, AddressCase{"https://@example.com/", nullptr},
                    AddressCase{"https://:secret@example.com/", nullptr},
                    AddressCase{"https://user:secret@example.com/", nullptr},
                    AddressCase{"example.com/search?u=https://other.org", nullptr}, AddressCase{"https://", nullptr},
                    AddressCase{"https:///path.html", nullptr}, AddressCase{"https://exa mple.com/", nullptr},
                    AddressCase{"https://example.com:99999/", nullptr},
                    AddressCase{"https://example.com:80a/", nullptr},
                    AddressCase{"javascript://example.com/%0aalert(1)", nullptr}));

TEST(PageAddress, TrailingSlashAndPathCaseGiveDifferentAddresses)
{
    EXPECT_NE(validURL("example.com/about"), validURL("example.com/about/"));
    EXPECT_NE(validURL("example.com/About"), validURL("example.com/about"));
}

TEST(PageAddress, SameInputGivesSameResult)
{
    const QString typed = QStringLiteral("  Example.com/Ä b?x=%zz ");
    const auto first = validURL(typed);
    ASSERT_TRUE(first.has_value());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(validURL(typed), first);
}

// Credentials are recognised wherever the address rule would read them, refused by the rule, and
// left out of any message that repeats the address.
TEST(PageAddress, CredentialsAreFoundRefusedAndNeverRepeated)
{
    struct Case
    {
        const char* typed;
        const char* shown; // nullptr: the address holds no credentials
    };
    const Case cases[] = {
        {"https://user:secret@example.com/", "https://example.com/"},
        {"http://user@example.com/a?b#c", "http://example.com/a?b#c"},
        {"https://@example.com/", "https://example.com/"},
        {"https://:secret@example.com", "https://example.com"},
        {"  user:secret@example.com/page ", "example.com/page"},
        {"https://a@b:secret@example.com/", "https://example.com/"},
        {"HTTP://user:secret@example.com/", "HTTP://example.com/"},
        {"ftp://user:secret@example.com/", "ftp://example.com/"},
        {"https://user:secret\\@example.com/", "https://example.com/"},
        {"https://example.com/@people", nullptr},
        {"https://example.com/?mail=a@b.org", nullptr},
        {"https://example.com/#@top", nullptr},
        {"example.com/search?u=https://x@other.org", nullptr},
        {"https://example.com/", nullptr},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        EXPECT_EQ(larkspire::hasCredentials(typed), c.shown != nullptr) << c.typed;
        if (c.shown) {
            EXPECT_FALSE(validURL(typed).has_value()) << c.typed;
            EXPECT_EQ(larkspire::withoutCredentials(typed).toStdString(), c.shown);
            EXPECT_THROW(larkspire::refuseCredentials(typed), larkspire::CredentialsError) << c.typed;
        } else {
            EXPECT_EQ(larkspire::withoutCredentials(typed), typed.trimmed()) << c.typed;
            EXPECT_NO_THROW(larkspire::refuseCredentials(typed)) << c.typed;
        }
    }
    EXPECT_FALSE(larkspire::CredentialsError().description().contains(u"secret"));
}
