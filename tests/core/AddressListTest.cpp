/*
 * Checks that AddressList::read turns pasted text into normalised addresses and reports each
 * refused line with its one-based number.
 */
#include "core/AddressList.h"

#include <gtest/gtest.h>

using namespace larkspire;

TEST(AddressList, EachLineGoesThroughTheAddressRuleAndInvalidLinesKeepTheirNumbers)
{
    const AddressList list = AddressList::read(QStringLiteral("example.com/a\r\n"
                                                              "\n"
                                                              "   \t\n"
                                                              "  https://example.com/b  \r"
                                                              "not an address\n"
                                                              "ftp://example.com/c\n"
                                                              "https://example.com/a\n"
                                                              "localhost/d"));
    EXPECT_EQ(list.addresses,
              (QStringList{QStringLiteral("https://example.com/a"), QStringLiteral("https://example.com/b")}));
    EXPECT_EQ(list.invalid,
              (QList<AddressList::InvalidLine>{{5, QStringLiteral("not an address")},
                                               {6, QStringLiteral("ftp://example.com/c")},
                                               {8, QStringLiteral("localhost/d")}}));
    // Empty text gives no addresses, and text of only newlines gives no invalid lines.
    EXPECT_TRUE(AddressList::read(QString()).addresses.isEmpty());
    EXPECT_TRUE(AddressList::read(QStringLiteral("\n\n")).invalid.isEmpty());
}
