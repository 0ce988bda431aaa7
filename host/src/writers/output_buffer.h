// What every writer writes through: one large buffer in front of the
// stream, so that a document goes out in few large writes however small its
// pieces. A failure of the stream shows in the stream's state, as it would
// without the buffer.
#ifndef SWHOST_OUTPUT_BUFFER_H
#define SWHOST_OUTPUT_BUFFER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

namespace swhost {

class OutputBuffer {
public:
    static constexpr size_t kCapacity = 256 * 1024;

    explicit OutputBuffer(std::ostream &out) : out_(out), buffer_(new char[kCapacity]) {}
    ~OutputBuffer() { Flush(); }
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    void Write(std::string_view bytes) {
        if (bytes.size() > kCapacity - size_) {
            WriteLarge(bytes);
            return;
        }
        std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    void Put(char c) {
        if (size_ == kCapacity)
            Flush();
        buffer_[size_++] = c;
    }
    // As std::string's, so that a writer can build into either.
    void append(const char *data, size_t size) { Write(std::string_view(data, size)); }
    OutputBuffer &operator+=(std::string_view bytes) {
        Write(bytes);
        return *this;
    }
    OutputBuffer &operator+=(char c) {
        Put(c);
        return *this;
    }

    OutputBuffer &operator<<(std::string_view bytes) {
        Write(bytes);
        return *this;
    }
    OutputBuffer &operator<<(char c) {
        Put(c);
        return *this;
    }
    OutputBuffer &operator<<(const char *text) { return *this << std::string_view(text); }
    // A signed or unsigned number in decimal.
    OutputBuffer &operator<<(int64_t number);
    OutputBuffer &operator<<(int32_t number) { return *this << static_cast<int64_t>(number); }
    OutputBuffer &operator<<(uint64_t number);
    OutputBuffer &operator<<(uint32_t number) { return *this << static_cast<uint64_t>(number); }

    // Room for `count` more bytes (at most kCapacity) at the returned
    // pointer; Commit says how many of them were written.
    char *Reserve(size_t count) {
        if (count > kCapacity - size_)
            Flush();
        return buffer_.get() + size_;
    }
    void Commit(size_t count) { size_ += count; }

    // Hands the buffered bytes to the stream.
    void Flush();

private:
    void WriteLarge(std::string_view bytes);

    std::ostream &out_;
    std::unique_ptr<char[]> buffer_;
    size_t size_ = 0;
};

} // namespace swhost

#endif
