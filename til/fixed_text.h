// A text of fixed capacity (terminator included). No caller can write past it: Set and Append cut
// what does not fit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

template <std::size_t Capacity>
class FixedText {
    static_assert(Capacity > 0);

  public:
    static constexpr std::size_t kCapacity = Capacity;
    static constexpr std::size_t kMaxLength = Capacity - 1;

    FixedText() { text_[0] = '\0'; }

    const char* c_str() const { return text_; }
    std::string_view view() const { return {text_, length_}; }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }

    void Set(std::string_view text) {
        length_ = text.copy(text_, kMaxLength);
        text_[length_] = '\0';
    }
    // Appends as much of `text` as fits.
    void Append(std::string_view text) {
        length_ += text.copy(text_ + length_, kMaxLength - length_);
        text_[length_] = '\0';
    }
    // Cuts the text to `length` characters (no-op when it is shorter already).
    void Truncate(std::size_t length) {
        if (length < length_) {
            length_ = length;
            text_[length_] = '\0';
        }
    }
    void Clear() { Truncate(0); }

  private:
    char text_[Capacity];
    std::size_t length_ = 0;
};
