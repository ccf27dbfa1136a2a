/*
 * Advises the Linux kernel, through madvise, to back a buffer's 2 MiB-aligned interior with huge
 * pages; on other systems the call does nothing.
 */
#include "core/Memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace larkspire::memory {

void preferHugePages(void* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = 2 * 1024 * 1024;
    if (size < huge)
        return;
    // Begin rounds up and end rounds down: data at 0x1F0000 with size 0x500000 gives 0x200000 to
    // 0x600000, so 4 MiB is advised.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace larkspire::memory
