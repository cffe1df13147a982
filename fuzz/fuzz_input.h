// A fuzzer's input read as a sequence of choices and pieces, so that one input can play a
// printer that answers several times, or choose a mode and then carry the bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(reinterpret_cast<const char*>(data)), size_(size) {}

    bool empty() const { return pos_ >= size_; }

    // One byte; 0 once the input is used up.
    unsigned byte() { return empty() ? 0u : static_cast<unsigned char>(data_[pos_++]); }

    // A length byte and that many bytes (cut at the input's end). A length byte of 255 is
    // followed by two more giving a longer piece (little-endian), for answers that fill a
    // whole read.
    std::string_view piece()
    {
        std::size_t n = byte();
        if (n == 255) {
            n = byte();
            n |= static_cast<std::size_t>(byte()) << 8;
        }
        return take(n);
    }

    // Everything not read yet.
    std::string_view rest() { return take(size_ - pos_); }

private:
    std::string_view take(std::size_t n)
    {
        n = std::min(n, size_ - pos_);
        const std::string_view out(data_ + pos_, n);
        pos_ += n;
        return out;
    }

    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
