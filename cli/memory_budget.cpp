/*
 * Acquire waits on the condition variable until the request fits under the limit or nothing else
 * is held, then adds it. Release subtracts, never going below zero, and wakes every waiter to
 * check again.
 */
#include "cli/memory_budget.h"

#include <unistd.h>

void MemoryBudget::Acquire(std::uint64_t bytes) {
    std::unique_lock<std::mutex> hold(lock_);
    // The min stops the subtraction from wrapping when one large lone hold has pushed held_ past
    // limit_. With limit 8 and held 10, only a request of 0 fits.
    freed_.wait(hold, [&] { return held_ == 0 || bytes <= limit_ - std::min(held_, limit_); });
    held_ += bytes;
}

void MemoryBudget::Release(std::uint64_t bytes) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        held_ -= bytes < held_ ? bytes : held_;
    }
    freed_.notify_all();
}

std::uint64_t MemoryBudget::DefaultLimit() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}
