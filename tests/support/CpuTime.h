#pragma once

#include <sys/resource.h>

namespace larkspire::test {

// CPU seconds (user and system) the calling thread has used. A bound on a piece of work is stated in these:
// neither the scheduler nor the other threads of a busy machine inflate them, as they do the wall clock.
inline double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The sanitizers' instrumentation multiplies the CPU time of our own code (the run of `make test` under ASan
// and UBSan): a bound stated in uninstrumented CPU time is multiplied by this.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double sanitizerCpuFactor = 3;
#else
inline constexpr double sanitizerCpuFactor = 1;
#endif

} // namespace larkspire::test
