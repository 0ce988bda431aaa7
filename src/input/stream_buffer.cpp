/*
 * Moves a window of file bytes forward for GetByte, which calls FillBuffer once count is no longer
 * positive. The logical position is bufferStart + bytesInBuffer - count, so fills, skips and seeks
 * must keep these three in step. A seek outside the window only empties it; the next GetByte loads
 * the data.
 */
#include "input/stream_buffer.h"

#include <cstddef>

namespace swfilter {

namespace {

constexpr int32_t kFromStart = 0;  // HostFile seek origin

int32_t HostRead(StreamBuffer &reader, uint32_t *delivered) {
    return reader.file->read(reader.file, reader.data, kBufferSize, delivered);
}
// Every seek counts from the start of the file.
int32_t HostSeek(StreamBuffer &reader, uint32_t position) {
    return reader.file->seek(reader.file, kFromStart, position);
}
int32_t HostTell(StreamBuffer &reader, uint32_t *position) {
    return reader.file->tell(reader.file, position);
}

}  // namespace

StreamBuffer *CreateStreamBuffer(HostFile *file) {
    ZeroedBlock block = AllocateZeroedBlock(sizeof(StreamBuffer));
    if (block.memory == nullptr) return nullptr;
    auto *reader = static_cast<StreamBuffer *>(block.memory);
    reader->memHandle = block.handle;
    reader->count = 0;
    reader->bytesInBuffer = 0;
    reader->bufferStart = 0;
    reader->next = reader->data;
    reader->file = file;
    return reader;
}

HostFile *ReleaseStreamBuffer(StreamBuffer *reader) {
    // Read before the release, since the pointer lives in the memory being freed.
    HostFile *file = reader->file;
    ReleaseZeroedBlock(reader->memHandle);
    return file;
}

uint16_t FillBuffer(StreamBuffer &reader) {
    // Steps past the old window; after an outside seek or an empty read this adds 0.
    reader.bufferStart += reader.bytesInBuffer;
    // The host may have used its file in between; seek back only then.
    uint32_t filePosition = 0;
    HostTell(reader, &filePosition);
    if (filePosition != reader.bufferStart) HostSeek(reader, reader.bufferStart);

    uint32_t delivered = 0;
    if (HostRead(reader, &delivered) != 0) delivered = 0;
    if (delivered > kBufferSize) delivered = kBufferSize;  // never trust the host past the window
    reader.bytesInBuffer = delivered;
    // GetByte's decrement stays in count: at the end of a 100-byte file the first miss leaves -1,
    // so TellStream gives 101.
    if (delivered == 0) return kEndOfData;

    // The first byte is returned here, so 2048 delivered leaves 2047.
    reader.count = static_cast<int16_t>(delivered - 1);
    reader.next = reader.data + 1;
    return reader.data[0];
}

uint16_t SkipBytes(StreamBuffer &reader, int16_t n) {
    if (n <= 0) return 1;
    if (reader.count >= n) {  // all inside the window
        reader.count = static_cast<int16_t>(reader.count - n);
        reader.next += n;
        return 1;
    }
    // Goes byte by byte so that GetByte can refill between windows.
    for (int16_t i = 0; i < n; ++i)
        if (GetByte(reader) == kEndOfData) return kEndOfData;
    return 1;
}

uint16_t SkipUntil(StreamBuffer &reader, uint16_t value) {
    for (;;) {
        uint16_t byte = GetByte(reader);
        if (byte == kEndOfData) return kEndOfData;
        if (byte == value) return 1;
    }
}

uint16_t SeekStream(StreamBuffer &reader, uint32_t position) {
    // Inside the window: no host call at all.
    if (position >= reader.bufferStart && position - reader.bufferStart < reader.bytesInBuffer) {
        uint32_t offset = position - reader.bufferStart;
        // With a full window starting at 2048, position 2100 gives offset 52 and count 1996.
        reader.count = static_cast<int16_t>(reader.bytesInBuffer - offset);
        reader.next = reader.data + offset;
        return 0;
    }
    // Must be 0, or the next fill would add the old window's size to the new position.
    reader.bytesInBuffer = 0;
    reader.count = 0;
    reader.next = reader.data;
    int32_t status = HostSeek(reader, position);
    reader.bufferStart = position;
    return status != 0 ? kEndOfData : 0;
}

}  // namespace swfilter
