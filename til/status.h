// The one error convention of the codec, the writers, the import and the plugins: a result that is
// either fine or a failure with a reason in words (`Status`), and, where there is something to give
// back, either that value or the failure (`Result<T>`). A caller that shows the failure (a
// message box, a line on the error output, a JSON field) decides how; the codec never shows
// anything itself.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

// What kind of failure, for a caller that acts differently on each (the viewer's Save shows its
// own message for an output that cannot be created and for memory it cannot have, the viewer's
// Open its own for a sink that refused a picture and for a buffer it could not allocate, tilconv
// goes on with its own palette when a picture's palette file is missing).
enum class StatusCode {
    Ok,
    Failed,        // any other failure
    CannotCreate,  // an output file cannot be made
    NoMemory,      // a buffer cannot be allocated
    Refused,       // the input is not one that is taken (its kind, its size, its pixels)
    WriteFailed,   // writing, flushing, closing or naming an output failed
    SinkRefused,      // a decode's pixel sink refused the picture or its drawing
    NothingToDecode,  // no open file, or a kind without a decoder: nothing was decoded
    NoPalette,        // the palette file a picture takes its colours from could not be read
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

// Either a value or a failed Status, never both and never neither: an ok Result always holds its
// value, a failed one never does. Built from a value (ok) or from a failure; a Status that is ok
// carries no value to give, so building a Result from one is a caller's fault and turns into a
// Failed result rather than an ok one with nothing in it.
template <typename T>
class [[nodiscard]] Result {
    static_assert(!std::is_reference_v<T>, "a Result holds its value");
    static_assert(!std::is_same_v<std::remove_cv_t<T>, Status>, "a Status is its own result");

  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Status failure) : status_(Refuse(std::move(failure))) {}

    bool ok() const { return status_.ok(); }
    explicit operator bool() const { return ok(); }
    const Status& status() const& { return status_; }
    Status status() && { return std::move(status_); }
    StatusCode code() const { return status_.code(); }
    // Why it failed ("" when it did not).
    const std::string& reason() const { return status_.reason(); }

    // The value of an ok result. Asking a failure for its value is a programming error and stops
    // the program, in every build: there is nothing to give back.
    T& value() & { return Checked(); }
    const T& value() const& { return Checked(); }
    // Moves the value out; the result still reads as ok, its value moved-from.
    T&& value() && { return std::move(Checked()); }
    T& operator*() & { return Checked(); }
    const T& operator*() const& { return Checked(); }
    T&& operator*() && { return std::move(Checked()); }
    T* operator->() { return &Checked(); }
    const T* operator->() const { return &Checked(); }
    // Moves the value out (a named spelling of `std::move(result).value()`).
    T Take() { return std::move(Checked()); }

  private:
    static Status Refuse(Status failure) {
        return failure.ok() ? Status::Failure("a result without a value") : std::move(failure);
    }
    T& Checked() {
        if (!value_) NoValue();
        return *value_;
    }
    const T& Checked() const {
        if (!value_) NoValue();
        return *value_;
    }
    [[noreturn]] void NoValue() const {
        std::fprintf(stderr, "Result: the value of a failure was read (%s)\n",
                     status_.reason().c_str());
        std::abort();
    }

    Status status_;
    std::optional<T> value_;
};
