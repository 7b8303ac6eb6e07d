// The one error convention of the codec and the writers: a result that is either fine or a
// failure with a reason in words. A caller that shows the failure (a message box, a line on the
// error output, a JSON field) decides how; the codec never shows anything itself.
#pragma once

#include <string>
#include <utility>

// What kind of failure, for a caller that acts differently on each (the viewer's Save shows its
// own message for an output that cannot be created and for memory it cannot have).
enum class StatusCode {
    Ok,
    Failed,        // any other failure
    CannotCreate,  // an output file cannot be made
    NoMemory,      // a buffer cannot be allocated
    Refused,       // the input is not one that is taken (its kind, its size, its pixels)
    WriteFailed,   // writing, flushing, closing or naming an output failed
};

class [[nodiscard]] Status {
  public:
    // Fine.
    Status() = default;
    static Status Ok() { return Status(); }
    // A failure; an empty reason is still a failure.
    static Status Failure(std::string reason, StatusCode code = StatusCode::Failed) {
        Status status;
        status.code_ = code == StatusCode::Ok ? StatusCode::Failed : code;
        status.reason_ = std::move(reason);
        return status;
    }

    bool ok() const { return code_ == StatusCode::Ok; }
    explicit operator bool() const { return ok(); }
    StatusCode code() const { return code_; }
    // Why it failed ("" when it did not).
    const std::string& reason() const { return reason_; }

  private:
    StatusCode code_ = StatusCode::Ok;
    std::string reason_;
};
