#include "codes/prelude.h"

#include "input/stream_buffer.h"
#include "base/host_routines.h"
#include "swfilter/body_codes.h"

namespace swfilter {

namespace {

// The unused bytes of a full entry: the run before its size word, and the
// words between its flag word and its name.
constexpr int kUnusedBeforeSize = SW_FONT_ENTRY_SIZE_WORD - (SW_FONT_ENTRY_NUMBER + SW_BYTE_SIZE);
constexpr int kUnusedWordsBeforeName = (SW_FONT_ENTRY_NAME - (SW_FONT_ENTRY_FLAG_WORD + SW_WORD_SIZE)) / SW_WORD_SIZE;
constexpr int kMaxNameLength = SW_FONT_NAME_KEPT;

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
    if (leadWord <= SW_FONT_SHORT_LEAD) {
        SkipBytes(reader, SW_FONT_SHORT_ENTRY_SIZE - SW_WORD_SIZE);
        return;
    }
    d.slotFlags[i] = 0;
    GetByte(reader);
    d.slotFontId[i] = static_cast<uint8_t>(GetByte(reader));
    SkipBytes(reader, kUnusedBeforeSize);
    d.slotSize[i] = GetWord(reader);
    d.slotAttrs[i] = GetWord(reader);
    uint16_t flagWord = GetWord(reader);
    if (flagWord & SW_FONT_FLAG_SUBSCRIPT) d.slotFlags[i] |= kSlotSubscript;
    if (flagWord & SW_FONT_FLAG_SUPERSCRIPT) d.slotFlags[i] |= kSlotSuperscript;
    for (int word = 0; word < kUnusedWordsBeforeName; ++word) GetWord(reader);

    char name[kMaxNameLength + 1];
    ReadFontName(reader, name);
    OutFontTableEntry(block, d.slotFontId[i], name);
}

}  // namespace

void ReadPrelude(StreamBuffer &reader, ProcBlock &block) {
    SkipBytes(reader, SW_FILE_HEADER_SIZE);
    SkipUntil(reader, SW_PRELUDE_MARKER);
    // The length byte counts as -1 at the end of data.
    int16_t length = static_cast<int16_t>(GetByte(reader));
    GetByte(reader);
    if (length - 1 > 0) SkipBytes(reader, static_cast<int16_t>(length - 1));

    if (GetByte(reader) != SW_FONT_SEPARATOR) {
        UngetByte(reader);
        return;
    }
    OutFontTableStart(block);
    for (int i = 0; i < kSlotCount; ++i) {
        ReadFontEntry(reader, block, i);
        if (GetByte(reader) != SW_FONT_SEPARATOR) break;
    }
    OutFontTableEnd(block);
    UngetByte(reader);  // the byte after the table is the first of the body
}

}  // namespace swfilter
