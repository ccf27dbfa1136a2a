/*
 * Table-driven check of pageTitle: each URL maps to its path, with the query and fragment dropped
 * and percent-escapes decoded, or to "Homepage" when the path is empty or the URL is empty or does
 * not parse.
 */
#include "ui/PageTitle.h"

#include <gtest/gtest.h>

namespace larkspire {
namespace {

TEST(PageTitle, ShowsThePathOrHomepage)
{
    const struct
    {
        const char* url;
        const char* title;
    } cases[] = {
        {"https://example.com", "Homepage"},
        {"https://example.com/", "/"},
        {"https://example.com/service/", "/service/"},
        {"https://example.com/a/b?query=1#part", "/a/b"},
        {"https://example.com?query=1", "Homepage"},
        {"https://example.com/caf%C3%A9", "/café"},
        {"http://exa mple.com/x", "Homepage"}, // does not parse
        {"", "Homepage"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageTitle(QString::fromUtf8(c.url)), QString::fromUtf8(c.title)) << c.url;
}

} // namespace
} // namespace larkspire
