#include "core/Memory.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>

using namespace larkspire;

namespace {

constexpr std::uintptr_t twoMiB = 2 * 1024 * 1024;

// The layout rests on what Qt does without saying so: remove(0, k) drops the first k elements by moving the start
// of the data within the same allocation, and resize(0) keeps that start.
template <typename Buffer>
void removingFromTheFrontMovesNoData()
{
    Buffer buffer;
    buffer.resize(3 * twoMiB / sizeof(*buffer.constData()));
    const auto* start = buffer.constData();
    const qsizetype capacity = buffer.capacity();
    buffer.remove(0, 1000);
    EXPECT_EQ(buffer.constData(), start + 1000);
    EXPECT_EQ(buffer.capacity(), capacity);
    buffer.resize(0);
    EXPECT_EQ(buffer.constData(), start + 1000);
}

// A large buffer starts at a 2 MiB boundary, empty, and is filled to the size asked for where it lies.
template <typename Buffer>
void largeBuffersAreFilledInPlaceFromAHugePageBoundary()
{
    constexpr qsizetype unit = sizeof(*Buffer().constData());
    for (const qsizetype bytes : {qsizetype(twoMiB), qsizetype(3'000'047), qsizetype(5 * twoMiB + 1)}) {
        Buffer buffer;
        memory::reserveInHugePages(buffer, bytes / unit);
        EXPECT_TRUE(buffer.isEmpty());
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.constData());
        EXPECT_EQ(start % twoMiB, 0u) << bytes;
        buffer.resize(bytes / unit);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.constData()), start) << bytes;
    }
    Buffer small;
    memory::reserveInHugePages(small, 1000);
    EXPECT_TRUE(small.isEmpty());
    EXPECT_GE(small.capacity(), 1000);
}

} // namespace

TEST(Memory, RemovingFromTheFrontMovesNoData)
{
    removingFromTheFrontMovesNoData<QByteArray>();
    removingFromTheFrontMovesNoData<QString>();
}

#if defined(__linux__)
TEST(Memory, LargeBuffersAreFilledInPlaceFromAHugePageBoundary)
{
    largeBuffersAreFilledInPlaceFromAHugePageBoundary<QByteArray>();
    largeBuffersAreFilledInPlaceFromAHugePageBoundary<QString>();
}
#endif
