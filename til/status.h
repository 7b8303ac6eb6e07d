// The one error convention of the codec, the writers, the import and the plugins: a result that is
// either fine or a failure with a reason in words (`Status`), and, where there is something to give
// back, either that value or the failure (`Result<T>`). A caller that shows the failure (a
// message box, a line on the error output, a JSON field) decides how; the codec never shows
// anything itself.
//
// A failure may carry more than its words: the system's error number when the system failed
// (opening, reading, writing a file), the facts of a refusal (the file, the pixels and colours
// concerned) and a hint, what would make the input go through. The reason never words the hint:
// each front end says it in its own terms (an option, a keyword argument, a dialog's control).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// What kind of failure, for a caller that acts differently on each (the viewer's Save shows its
// own message for an output that cannot be created and for memory it cannot have, the viewer's
// Open its own for a sink that refused a picture and for a buffer it could not allocate, tilconv
// goes on with its own palette when a picture's palette file is missing).
enum class StatusCode {
    Ok,
    Failed,           // any other failure
    CannotCreate,     // an output file cannot be made
    NoMemory,         // a buffer cannot be allocated
    Refused,          // the input is not one that is taken (its kind, its size, its pixels)
    WriteFailed,      // writing, flushing, closing or naming an output failed
    SinkRefused,      // a decode's pixel sink refused the picture or its drawing
    NothingToDecode,  // no open file, or a kind without a decoder: nothing was decoded
    NoPalette,        // the palette file a picture takes its colours from could not be read
};

// What would make a refused input go through. The facts say with what (the alignment's name, the
// palette file's name).
enum class StatusHint {
    None,
    MapToNearest,       // map the colours that are not in the palette to their nearest entries
    SetAlphaThreshold,  // say from which alpha a partly transparent pixel counts as covered
    UseAlignment,       // import with the alignment named by `StatusFacts::alignment`
    TurnOver,           // the picture is upside down: turn it over (with `alignment`, if named)
    DropTransparency,   // the kind holds no transparency: make every pixel opaque
    GivePaletteFile,    // give the palette file (`StatusFacts::fileName`) or another palette
};

// A pixel of a picture.
struct StatusPosition {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// A colour a refusal names, where it is first met, and the palette entry nearest to it.
struct StatusColour {
    std::uint8_t r = 0, g = 0, b = 0;
    StatusPosition at;
    int nearestEntry = 0;
    std::uint8_t entryR = 0, entryG = 0, entryB = 0;
    int distance = 0;  // squared distance to the nearest entry
};

// What a refusal is about; a field that does not apply keeps its empty value.
struct StatusFacts {
    std::string fileName;                    // the file concerned (a palette file, an original)
    std::uint64_t pixels = 0;                // how many pixels are concerned
    std::uint64_t colours = 0;               // how many distinct colours are concerned
    std::vector<StatusColour> firstColours;  // the first few of those colours
    std::optional<StatusPosition> first;     // the first pixel concerned
    int alpha = -1;                          // its alpha, when that is the matter
    std::string alignment;                   // the alignment a hint names
    std::string exportedAlignment;           // the alignment the picture says it was exported with
    bool upsideDown = false;                 // the picture shows its original only upside down
    bool bottomUpHeader = false;             // its header says bottom row first, but it is not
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

    // A failure of the system's: `errorNumber` is its error number (errno), kept for a caller
    // that acts on it or names it in its own way.
    static Status SystemFailure(std::string reason, int errorNumber,
                                StatusCode code = StatusCode::Failed) {
        return Failure(std::move(reason), code).WithErrorNumber(errorNumber);
    }

    // The same failure with the system's error number, its facts or its hint; an ok status stays
    // ok and carries none of them.
    Status WithErrorNumber(int errorNumber) && {
        if (!ok()) errorNumber_ = errorNumber;
        return std::move(*this);
    }
    Status WithFacts(StatusFacts facts) && {
        if (!ok()) facts_ = std::make_shared<const StatusFacts>(std::move(facts));
        return std::move(*this);
    }
    Status WithHint(StatusHint hint) && {
        if (!ok()) hint_ = hint;
        return std::move(*this);
    }
    // The same failure with other words; its code, error number, facts and hint stay.
    Status Reworded(std::string reason) const {
        Status status = *this;
        if (!status.ok()) status.reason_ = std::move(reason);
        return status;
    }

    bool ok() const { return code_ == StatusCode::Ok; }
    explicit operator bool() const { return ok(); }
    StatusCode code() const { return code_; }
    // Why it failed ("" when it did not), without the hint.
    const std::string& reason() const { return reason_; }
    // The system's error number, 0 when the system did not fail (or did not say).
    int errorNumber() const { return errorNumber_; }
    const StatusFacts& facts() const {
        static const StatusFacts none;
        return facts_ ? *facts_ : none;
    }
    StatusHint hint() const { return hint_; }

  private:
    StatusCode code_ = StatusCode::Ok;
    std::string reason_;
    int errorNumber_ = 0;
    StatusHint hint_ = StatusHint::None;
    std::shared_ptr<const StatusFacts> facts_;  // shared: a status is copied as it is passed on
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
    int errorNumber() const { return status_.errorNumber(); }
    const StatusFacts& facts() const { return status_.facts(); }
    StatusHint hint() const { return status_.hint(); }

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
