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
