#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace larkspire::memory {

// Asks the system to back a large buffer that is about to be filled with huge pages where it offers them: the
// first touch of several megabytes of fresh memory otherwise costs a page fault every 4 KiB, about a fifth of
// reading a large page. Only the 2 MiB-aligned interior is affected; small buffers are left alone.
void preferHugePages(void* data, std::size_t size);

// Gives an empty QString or QByteArray room for n elements, to be filled from the start, where every page it
// fills can be a huge one. Huge pages back only the 2 MiB-aligned part of a buffer, so a buffer of 2 MiB or
// more is given up to 4 MiB of address space more: its data starts at a 2 MiB boundary (the elements before
// it are dropped from the front, which moves no data) and its last huge page lies inside the allocation. The
// address space it skips is never touched. Smaller buffers, and systems without huge pages, get a plain
// reserve.
template <typename Buffer>
void reserveInHugePages(Buffer& buffer, qsizetype n)
{
#if defined(__linux__)
    constexpr qsizetype hugeBytes = 2 * 1024 * 1024;
    constexpr qsizetype unit = qsizetype(sizeof(*buffer.constData()));
    if (n * unit >= hugeBytes) {
        buffer.resize(n + 2 * hugeBytes / unit);
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.constData());
        const auto aligned = (start + hugeBytes - 1) & ~std::uintptr_t(hugeBytes - 1);
        buffer.remove(0, qsizetype(aligned - start) / unit);
        preferHugePages(buffer.data(), std::size_t((n * unit + hugeBytes - 1) / hugeBytes * hugeBytes));
        buffer.resize(0);
        return;
    }
#endif
    buffer.reserve(n);
}

} // namespace larkspire::memory
