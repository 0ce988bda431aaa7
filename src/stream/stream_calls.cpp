// VwStreamOpen, VwStreamSection, VwStreamTell and VwStreamSeek: a document's
// start, its one section, and the saving of and return to positions.
#include <cstring>

#include "format/prelude.h"
#include "input/stream_buffer.h"
#include "interface/host_routines.h"
#include "layout/rulers.h"
#include "stream/proc_block.h"

using namespace swfilter;

namespace {

constexpr uint32_t kFormatTag = 0x00010100;
constexpr char kFormatName[] = SW_FORMAT_NAME;
static_assert(sizeof kFormatName == 13, "the name and its NUL");

}  // namespace

extern "C" {

SW_EXPORT uint16_t SW_CALL VwStreamOpen(StreamBuffer *reader, uint16_t, uint32_t, FileInfo *info,
                                        ProcBlock *block) {
    SaveArea &s = block->save;
    DocumentStore &d = block->doc;
    std::memset(d.slotSize, 0, sizeof d.slotSize);
    std::memset(d.slotAttrs, 0, sizeof d.slotAttrs);
    info->formatTag = kFormatTag;
    std::memcpy(info->formatName, kFormatName, sizeof kFormatName);
    d.reader = reader;

    s.attrBits = 0;
    s.charSize = 100;
    s.fontId = 0;
    s.lastFontId = 0;
    s.lastCharSize = 0;

    s.leftCol = 0;
    s.indentCol = 0;
    std::memset(s.levelCols, 0, sizeof s.levelCols);
    s.levelCount = 0;
    s.modeFlags = 0;
    d.rulerCount = 0;
    s.rulerIndex = 0;
    return 0;
}

SW_EXPORT uint16_t SW_CALL VwStreamSection(StreamBuffer *reader, ProcBlock *block) {
    SaveArea &s = block->save;
    block->doc.reader = reader;
    OutSectionStart(*block);
    ReadPrelude(*reader, *block);
    s.savedPos = TellStream(*reader);
    // Page defaults; whatever the prelude held does not count.
    s.leftMarginTw = 720;
    s.indentTw = 0;
    s.lineSpacingTw = 240;
    s.alignment = 1;
    s.atSectionStart = 1;
    return 0;
}

SW_EXPORT uint16_t SW_CALL VwStreamTell(StreamBuffer *reader, ProcBlock *block) {
    block->doc.reader = reader;
    block->save.savedPos = TellStream(*reader);
    return 0;
}

SW_EXPORT uint16_t SW_CALL VwStreamSeek(StreamBuffer *reader, ProcBlock *block) {
    block->doc.reader = reader;
    // The overflow ruler holds whichever late ruler was read last; bring
    // back the one current at the saved position.
    if (CurrentRulerIsRecordedOverflow(*block)) {
        SeekStream(*reader, block->doc.rulerPos[block->save.rulerIndex], 0);
        ReadRuler(*reader, *block);
    }
    SeekStream(*reader, block->save.savedPos, 0);
    return 0;
}

}  // extern "C"
