// Outputs that fail at one step, as a full disk or a failing device makes them fail: the refusals
// a test hands to an AtomicFile or a writer's OutputOptions.
//
//   OutputOptions options;
//   options.refusals = Refusing(OutputFault::Sync);  // the sync fails with EIO
#pragma once

#include <cerrno>

#include "output/atomic_file.h"

// The step that fails; None: every step goes by the system's own results.
enum class OutputFault { None, Write, Sync, Close, Rename };

// Refuses one step with the error a real system gives there: a full disk at the writes, an I/O
// error at the sync and the close, a rename across file systems.
class FailingStep final : public OutputRefusals {
  public:
    explicit constexpr FailingStep(OutputStep step) : step_(step) {}
    int At(OutputStep step) const override {
        if (step != step_) return 0;
        switch (step) {
            case OutputStep::Write:
                return ENOSPC;
            case OutputStep::Sync:
                return EIO;
            case OutputStep::Close:
                return EIO;
            case OutputStep::Rename:
                return EXDEV;
        }
        return EIO;
    }

  private:
    OutputStep step_;
};

// The refusals that make `fault` fail (lasting as long as the program); nullptr for None.
inline const OutputRefusals* Refusing(OutputFault fault) {
    static const FailingStep write(OutputStep::Write), sync(OutputStep::Sync),
        close(OutputStep::Close), rename(OutputStep::Rename);
    switch (fault) {
        case OutputFault::None:
            return nullptr;
        case OutputFault::Write:
            return &write;
        case OutputFault::Sync:
            return &sync;
        case OutputFault::Close:
            return &close;
        case OutputFault::Rename:
            return &rename;
    }
    return nullptr;
}
