// A limit on the memory that the files of a run take at the same time. A picture's surface and
// buffers grow with its header's width and height, whatever the size of the file, so a batch of
// small files that announce big pictures must not all be decoded at once.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}

    // Waits until `bytes` fit beside what the other files hold. A file is never kept waiting
    // when nothing else is held, however large it is, so every file gets its turn.
    void Acquire(std::uint64_t bytes);
    void Release(std::uint64_t bytes);

    // Half the machine's physical memory (1 GiB when it cannot be told).
    static std::uint64_t DefaultLimit();

  private:
    std::mutex lock_;
    std::condition_variable freed_;
    std::uint64_t limit_;
    std::uint64_t held_ = 0;
};

// Holds `bytes` of a budget (none when the budget is null) until it goes.
class BudgetHold {
  public:
    BudgetHold(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {
        if (budget_ != nullptr) budget_->Acquire(bytes_);
    }
    ~BudgetHold() {
        if (budget_ != nullptr) budget_->Release(bytes_);
    }
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;

  private:
    MemoryBudget* budget_;
    std::uint64_t bytes_;
};
