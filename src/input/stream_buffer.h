// The reader: a 2048-byte window over the host's file, with a logical
// position that counts bytes from the start of the file. Every byte of a
// document passes through GetByte, so it stays inline and cheap: a test, a
// decrement and a pointer step; the host is called only when the window
// runs dry.
#pragma once

#include <cstdint>

#include "platform/zeroed_block.h"
#include "swfilter/swfilter.h"

struct StreamBuffer {
    int16_t count;           // bytes of the window not yet taken; < 0 past the end
    uint32_t bytesInBuffer;  // bytes the last read delivered
    uint32_t bufferStart;    // logical position of data[0]
    uint8_t data[2048];
    uint8_t *next;           // next byte to take
    HostFile *file;
    swfilter::BlockHandle memHandle;
};

namespace swfilter {

constexpr uint16_t kEndOfData = 0xFFFF;
constexpr uint32_t kBufferSize = sizeof(StreamBuffer::data);
constexpr int16_t kCountFloor = INT16_MIN;

StreamBuffer *CreateStreamBuffer(HostFile *file);
HostFile *ReleaseStreamBuffer(StreamBuffer *reader);

// Loads the next block; the caller has already counted the byte it wants.
uint16_t FillBuffer(StreamBuffer &reader);

// The next byte, 0 to 255, or kEndOfData.
inline uint16_t GetByte(StreamBuffer &reader) {
    if (reader.count > 0) {
        --reader.count;
        return *reader.next++;
    }
    // The count falls below 0 at the end of data but never wraps: past its
    // floor the position simply stops growing.
    if (reader.count > kCountFloor) --reader.count;
    return FillBuffer(reader);
}

// Takes back the last GetByte; good for bytes of the current window only.
// An end-of-data mark took nothing from the window, so next stays.
inline void UngetByte(StreamBuffer &reader) {
    if (reader.count >= 0) --reader.next;
    ++reader.count;
}

// Two bytes, low first; a byte lost to the end of data counts as 0xFF.
inline uint16_t GetWord(StreamBuffer &reader) {
    uint16_t low = GetByte(reader) & 0xFF;
    uint16_t high = GetByte(reader) & 0xFF;
    return static_cast<uint16_t>(low | (high << 8));
}

// Takes n bytes (none for n <= 0). 1, or kEndOfData when the data ran out.
uint16_t SkipBytes(StreamBuffer &reader, int16_t n);
// Takes bytes up to and including the first equal to value. 1 when found,
// kEndOfData when the data ran out first.
uint16_t SkipUntil(StreamBuffer &reader, uint16_t value);

inline uint32_t TellStream(const StreamBuffer &reader) {
    return reader.bufferStart + reader.bytesInBuffer - static_cast<uint32_t>(static_cast<int32_t>(reader.count));
}

// To a position from the start of the file. 0, or kEndOfData when the host
// refused the seek.
uint16_t SeekStream(StreamBuffer &reader, uint32_t position);

}  // namespace swfilter
