// The one error convention of the codec and the writers: a result that is either fine or a
// failure with a reason in words. A caller that shows the failure (a message box, a line on the
// error output, a JSON field) decides how; the codec never shows anything itself.
#pragma once

#include <string>
#include <utility>

class [[nodiscard]] Status {
  public:
    // Fine.
    Status() = default;
    static Status Ok() { return Status(); }
    // A failure; an empty reason is still a failure.
    static Status Failure(std::string reason) {
        Status status;
        status.failed_ = true;
        status.reason_ = std::move(reason);
        return status;
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Why it failed ("" when it did not).
    const std::string& reason() const { return reason_; }

  private:
    bool failed_ = false;
    std::string reason_;
};
