// Progress of a long operation of the codec or a writer: the range is set once (0..high), the
// position starts at 0, and before row y is produced it moves to y + 1. Whoever shows it (a
// progress control, a terminal line, a test recorder) implements this.
#pragma once

#include <cstdint>

class Progress {
  public:
    virtual ~Progress() = default;
    // The range 0..high; `high` is the number of rows.
    virtual void SetRange(std::int64_t high) = 0;
    virtual void SetPosition(std::uint64_t position) = 0;
};

// Progress that nobody watches.
class NoProgress final : public Progress {
  public:
    void SetRange(std::int64_t) override {}
    void SetPosition(std::uint64_t) override {}
};
