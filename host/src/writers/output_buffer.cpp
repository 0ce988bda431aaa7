/*
 * Empties the buffer into the stream, takes pieces that no longer fit, and formats integers
 * directly in reserved space.
 */
#include "output_buffer.h"

#include <charconv>

namespace swhost {

void OutputBuffer::Flush() {
    if (size_ != 0)
        out_.write(buffer_.get(), static_cast<std::streamsize>(size_));
    size_ = 0;
}

void OutputBuffer::WriteLarge(std::string_view bytes) {
    // Earlier bytes must go out first to keep the order.
    Flush();
    // A piece of 262144 bytes or more skips the buffer; a smaller one starts it afresh.
    if (bytes.size() >= kCapacity) {
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    size_ = bytes.size();
}

OutputBuffer &OutputBuffer::operator<<(int64_t number) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char *at = Reserve(24);
    Commit(static_cast<size_t>(std::to_chars(at, at + 24, number).ptr - at));
    return *this;
}

OutputBuffer &OutputBuffer::operator<<(uint64_t number) {
    char *at = Reserve(24);
    Commit(static_cast<size_t>(std::to_chars(at, at + 24, number).ptr - at));
    return *this;
}

} // namespace swhost
