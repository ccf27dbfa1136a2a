#pragma once

#include <cstddef>

namespace larkspire::memory {

// Asks the system to back a large buffer that is about to be filled with huge pages where it offers them: the
// first touch of several megabytes of fresh memory otherwise costs a page fault every 4 KiB, about a fifth of
// reading a large page. Only the 2 MiB-aligned interior is affected; small buffers are left alone.
void preferHugePages(void* data, std::size_t size);

} // namespace larkspire::memory
