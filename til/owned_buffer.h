// A buffer owned by the image state. It is released only right before it is allocated again, and
// allocation failure is a value, never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "til/caps.h"

// Asks the system to back a large buffer with large pages where it can: a picture-sized buffer is
// then made ready with a few hundred page faults instead of tens of thousands. Only a hint; small
// buffers are left alone.
void AdviseLargePages(void* data, std::size_t bytes);

template <typename T>
class OwnedBuffer {
  public:
    // Releases the old buffer, then allocates `count` elements (not cleared unless asked).
    // Returns false, and holds nothing, when the allocation fails.
    bool Allocate(std::uint64_t count, bool zeroed = false) {
        Release();
        if (count > kMaxBufferBytes / sizeof(T)) return false;
        std::size_t n = static_cast<std::size_t>(count);
        T* p = zeroed ? new (std::nothrow) T[n]() : new (std::nothrow) T[n];
        if (p == nullptr) return false;
        data_.reset(p);
        size_ = n;
        AdviseLargePages(p, n * sizeof(T));
        return true;
    }
    void Release() {
        data_.reset();
        size_ = 0;
    }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool exists() const { return data_ != nullptr; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

  private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};
