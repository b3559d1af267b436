// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A growable array of trivially copyable values for the panes' large
// buffers. Past a few megabytes it lives in its own memory mapping, asks for
// transparent huge pages and grows by remapping: growing never copies the
// values nor touches their pages again, and a pane of hundreds of megabytes
// costs a few hundred page faults instead of tens of thousands.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace verdalix::text {

namespace detail {
// Allocates, grows and frees the storage of BigArray: bytes, never values.
void* growStorage(void* old, std::size_t oldBytes, std::size_t usedBytes, std::size_t newBytes);
void freeStorage(void* p, std::size_t bytes) noexcept;
}  // namespace detail

template <class T> class BigArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;

    BigArray() = default;
    ~BigArray() { detail::freeStorage(data_, capacity_ * sizeof(T)); }
    BigArray(const BigArray& other) { assign(other.data_, other.size_); }
    BigArray(BigArray&& other) noexcept { swap(other); }
    BigArray& operator=(BigArray other) noexcept
    {
        swap(other);
        return *this;
    }
    void swap(BigArray& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void reserve(std::size_t n)
    {
        if (n <= capacity_)
            return;
        data_ = static_cast<T*>(detail::growStorage(data_, capacity_ * sizeof(T), size_ * sizeof(T), n * sizeof(T)));
        capacity_ = n;
    }
    void clear() { size_ = 0; }
    // Shrinks, or grows with values left as they are in memory.
    void resize(std::size_t n)
    {
        grow(n);
        size_ = n;
    }
    void push_back(const T& v)
    {
        grow(size_ + 1);
        data_[size_++] = v;
    }
    void append(const T* p, std::size_t n)
    {
        if (n == 0)
            return;
        grow(size_ + n);
        std::memcpy(data_ + size_, p, n * sizeof(T));
        size_ += n;
    }
    void assign(const T* p, std::size_t n)
    {
        clear();
        append(p, n);
    }
    // Inserts n values at position i, moving the ones from i on.
    void insert(std::size_t i, const T* p, std::size_t n)
    {
        if (n == 0)
            return;
        grow(size_ + n);
        std::memmove(data_ + i + n, data_ + i, (size_ - i) * sizeof(T));
        std::memcpy(data_ + i, p, n * sizeof(T));
        size_ += n;
    }
    void erase(std::size_t i)
    {
        std::memmove(data_ + i, data_ + i + 1, (size_ - i - 1) * sizeof(T));
        --size_;
    }

private:
    void grow(std::size_t n)
    {
        if (n > capacity_)
            reserve(n < 16 ? 16 : (n > capacity_ * 2 ? n : capacity_ * 2));
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace verdalix::text
