/*
 * Gives Linux a huge-page hint for large buffers. Elsewhere, or without MADV_HUGEPAGE, it does
 * nothing.
 */
#include "til/owned_buffer.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

void AdviseLargePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    // A buffer below 4 MiB is not sure to hold a whole 2 MiB page.
    if (bytes < 2 * kLargePage) return;
    // Only whole large pages inside the buffer are advised.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // For 6 MiB at 0x100000, first is 0x200000 and last is 0x600000, so two pages are advised.
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
