#include "codes/prelude.h"

#include "input/stream_buffer.h"
#include "base/host_routines.h"

namespace swfilter {

namespace {

constexpr int16_t kFileHeaderSize = 200;
constexpr uint16_t kPreludeMarker = 0xDA;
constexpr uint16_t kEntrySeparator = 0xE2;  // the byte before each entry
constexpr int kMaxNameLength = 24;
constexpr uint16_t kFlagWordSubscript = 0x01;
constexpr uint16_t kFlagWordSuperscript = 0x02;

// Reads a zero-terminated name, keeping its first 24 bytes. The scan also
// stops at the end of data; the name then holds what was read.
void ReadFontName(StreamBuffer &reader, char (&name)[kMaxNameLength + 1]) {
    int n = 0;
    bool zeroRead = false;
    for (;;) {
        uint16_t byte = GetByte(reader);
        if (byte == kEndOfData) break;
        if (n < kMaxNameLength) name[n++] = static_cast<char>(byte);
        if (byte == 0) {
            zeroRead = true;
            break;
        }
    }
    if (n == kMaxNameLength || !zeroRead) name[n] = 0;
    // One-character names 1, 2, 3 stand for the printer's built-in qualities.
    if (n == 2 && zeroRead) {
        static const char *const kQualityNames[] = {"standard", "draft", "quality"};
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (c >= 1 && c <= 3) {
            const char *quality = kQualityNames[c - 1];
            int i = 0;
            for (; quality[i] != 0; ++i) name[i] = quality[i];
            name[i] = 0;
        }
    }
}

// One entry of the table into slot i; short entries (lead word <= 2) are
// placeholders that keep their slot number.
void ReadFontEntry(StreamBuffer &reader, ProcBlock &block, int i) {
    DocumentStore &d = block.doc;
    int16_t leadWord = static_cast<int16_t>(GetWord(reader));
    if (leadWord <= 2) {
        SkipBytes(reader, 2);
        return;
    }
    d.slotFlags[i] = 0;
    GetByte(reader);
    d.slotFontId[i] = static_cast<uint8_t>(GetByte(reader));
    SkipBytes(reader, 4);
    d.slotSize[i] = GetWord(reader);
    d.slotAttrs[i] = GetWord(reader);
    uint16_t flagWord = GetWord(reader);
    if (flagWord & kFlagWordSubscript) d.slotFlags[i] |= kSlotSubscript;
    if (flagWord & kFlagWordSuperscript) d.slotFlags[i] |= kSlotSuperscript;
    for (int word = 0; word < 5; ++word) GetWord(reader);

    char name[kMaxNameLength + 1];
    ReadFontName(reader, name);
    OutFontTableEntry(block, d.slotFontId[i], name);
}

}  // namespace

void ReadPrelude(StreamBuffer &reader, ProcBlock &block) {
    SkipBytes(reader, kFileHeaderSize);
    SkipUntil(reader, kPreludeMarker);
    // The length byte counts as -1 at the end of data.
    int16_t length = static_cast<int16_t>(GetByte(reader));
    GetByte(reader);
    if (length - 1 > 0) SkipBytes(reader, static_cast<int16_t>(length - 1));

    if (GetByte(reader) != kEntrySeparator) {
        UngetByte(reader);
        return;
    }
    OutFontTableStart(block);
    for (int i = 0; i < kSlotCount; ++i) {
        ReadFontEntry(reader, block, i);
        if (GetByte(reader) != kEntrySeparator) break;
    }
    OutFontTableEnd(block);
    UngetByte(reader);  // the byte after the table is the first of the body
}

}  // namespace swfilter
