// A stand-in filter for tests of the host. Its document is a script, one
// routine call per line, written as the trace writes it:
//
//   OutChar 65                  any of the twelve routines with its numbers
//   OutFontTableEntry 3 1 41ff  the name as hex bytes; "null" passes null
//   OutTabStop 1 46 0 -720
//   body                        VwStreamSection runs the lines before it
//   user 1 2                    later calls pass these user words
//   forever                     VwStreamRead returns 1 here, again and again
//   clobber-fileinfo            VwStreamOpen overwrites the host's word
//   no-reader                   VwLocalUp stores a null reader
//   pause 200                   sleeps 200 ms (a slow document, to interrupt)
//
// VwStreamRead runs lines from the current one: an OutBreak whose result is
// nonzero ends the call with that result (16 bits), the end of the script
// ends it with 0xFFFF. The saved position is the number of the next line.
#include <swfilter/swfilter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The filter's state for one conversion. AllocProc gets it zeroed from calloc and FreeProc frees
// it without a destructor, so it must stay plain data. Routine numbers start at 1 and index the
// array directly, hence the extra slot.
struct ProcBlock {
    SwRoutine routines[SW_ROUTINE_COUNT + 1];
    uint32_t user1, user2;
    unsigned char saveArea[SW_SAVEAREA_SIZE];
    // Set by a "user" line and not cleared again; from then on the script's words replace those
    // given to SetUser.
    bool userOverridden;
    uint32_t scriptUser1, scriptUser2;
};

// The whole script in memory. `next` is the index of the line to run next, and `file` is kept so
// that LocalDown can hand it back.
struct StreamBuffer {
    HostFile *file;
    std::vector<std::string> lines;
    size_t next;
};

namespace {

// Matches whole lines exactly, wherever they stand, so a directive works from any position in the
// script.
bool HasLine(const StreamBuffer *reader, const char *wanted) {
    for (const std::string &line : reader->lines)
        if (line == wanted)
            return true;
    return false;
}

int32_t Number(const std::string &word) {
    // Negative words are parsed signed and the rest unsigned, so that both -1 and 0xFFFFFFFF give
    // -1. Base 0 accepts decimal, 0x hex and octal with a leading 0; a word that is no number
    // gives 0.
    if (!word.empty() && word[0] == '-')
        return static_cast<int32_t>(std::strtoll(word.c_str(), nullptr, 0));
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(word.c_str(), nullptr, 0)));
}

std::string HexBytes(const std::string &hex) {
    std::string bytes;
    // Takes two digits at a time: "41ff" gives the bytes 0x41 and 0xFF. An odd last digit is
    // dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// Runs one line; gives the OutBreak result, 0 for other lines.
uint32_t Perform(ProcBlock *block, const std::string &line) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    std::vector<std::string> args;
    for (std::string word; words >> word;)
        args.push_back(word);
    // Missing numbers count as 0, so "OutBreak 1" is the same as "OutBreak 1 0".
    auto arg = [&](size_t i) { return i < args.size() ? Number(args[i]) : 0; };
    // The user words are chosen before the line runs, so a "user" line affects the lines after it.
    uint32_t u1 = block->userOverridden ? block->scriptUser1 : block->user1;
    uint32_t u2 = block->userOverridden ? block->scriptUser2 : block->user2;
    auto routine = [&](int number) { return block->routines[number]; };

    if (name == "pause") {
        std::this_thread::sleep_for(std::chrono::milliseconds(arg(0)));
    } else if (name == "user") {
        block->userOverridden = true;
        block->scriptUser1 = static_cast<uint32_t>(arg(0));
        // In these branches a routine the host has not set fails the condition, and the line falls
        // through to the message at the end.
        block->scriptUser2 = static_cast<uint32_t>(arg(1));
    } else if (name == "OutChar" && routine(SW_OUT_CHAR)) {
        // The host's pointers are stored under one general type; each must be cast back to its own
        // signature before the call.
        reinterpret_cast<OutCharFn>(routine(SW_OUT_CHAR))(arg(0), u1, u2);
    } else if (name == "OutSpecial" && routine(SW_OUT_SPECIAL)) {
        reinterpret_cast<OutSpecialFn>(routine(SW_OUT_SPECIAL))(arg(0), u1, u2);
    } else if (name == "OutCharSize" && routine(SW_OUT_CHAR_SIZE)) {
        reinterpret_cast<OutCharSizeFn>(routine(SW_OUT_CHAR_SIZE))(arg(0), u1, u2);
    } else if (name == "OutTabStop" && routine(SW_OUT_TAB_STOP)) {
        // The record lives on the stack, so the host can use the pointer during the call alone.
        TabStopRecord stop = {arg(0), arg(1), arg(2), arg(3)};
        reinterpret_cast<OutTabStopFn>(routine(SW_OUT_TAB_STOP))(&stop, u1, u2);
    } else if (name == "OutBreak" && routine(SW_OUT_BREAK)) {
        // The one routine whose result matters: StreamRead stops on it.
        return reinterpret_cast<OutBreakFn>(routine(SW_OUT_BREAK))(arg(0), arg(1), u1, u2);
    } else if (name == "OutSectionStart" && routine(SW_OUT_SECTION_START)) {
        reinterpret_cast<OutSectionStartFn>(routine(SW_OUT_SECTION_START))(arg(0), arg(1), arg(2), u1, u2);
    } else if (name == "OutFontChange" && routine(SW_OUT_FONT_CHANGE)) {
        reinterpret_cast<OutFontChangeFn>(routine(SW_OUT_FONT_CHANGE))(arg(0), u1, u2);
    } else if (name == "OutSpacing" && routine(SW_OUT_SPACING)) {
        reinterpret_cast<OutSpacingFn>(routine(SW_OUT_SPACING))(arg(0), arg(1), arg(2), arg(3), u1, u2);
    } else if (name == "OutFontTableStart" && routine(SW_OUT_FONT_TABLE_START)) {
        reinterpret_cast<OutFontTableStartFn>(routine(SW_OUT_FONT_TABLE_START))(u1, u2);
    } else if (name == "OutFontTableEntry" && routine(SW_OUT_FONT_TABLE_ENTRY)) {
        std::string fontName = args.size() > 2 ? HexBytes(args[2]) : "";
        // fontName has to outlive the call that receives its pointer. Without a third word the
        // name is empty, not null.
        const char *pointer = args.size() > 2 && args[2] == "null" ? nullptr : fontName.c_str();
        reinterpret_cast<OutFontTableEntryFn>(routine(SW_OUT_FONT_TABLE_ENTRY))(arg(0), arg(1), pointer, u1, u2);
    } else if (name == "OutFontTableEnd" && routine(SW_OUT_FONT_TABLE_END)) {
        reinterpret_cast<OutFontTableEndFn>(routine(SW_OUT_FONT_TABLE_END))(u1, u2);
    } else if (name == "OutSetting" && routine(SW_OUT_SETTING)) {
        reinterpret_cast<OutSettingFn>(routine(SW_OUT_SETTING))(arg(0), arg(1), arg(2), arg(3), u1, u2);
    } else if (name != "clobber-fileinfo" && name != "no-reader" && !name.empty()) {
        // The directives handled in StreamOpen and LocalUp pass silently, as do empty lines. Other
        // lines are reported, and the script goes on.
        std::fprintf(stderr, "scripted filter: cannot perform '%s'\n", line.c_str());
    }
    return 0;
}

void SW_CALL Noop(void) {}

uint16_t SW_CALL StreamOpen(StreamBuffer *reader, uint16_t, uint32_t, FileInfo *info, ProcBlock *) {
    if (HasLine(reader, "clobber-fileinfo"))
        info->hostWord = 0;
    info->formatTag = 7;
    std::strcpy(info->formatName, "scripted");
    return 0;
}

uint16_t SW_CALL StreamSection(StreamBuffer *reader, ProcBlock *block) {
    size_t body = 0;
    while (body < reader->lines.size() && reader->lines[body] != "body")
        ++body;
    if (body == reader->lines.size())
        return 0; // no section part: the whole script is the body
    for (size_t i = 0; i < body; ++i)
        Perform(block, reader->lines[i]);
    reader->next = body + 1;
    return 0;
}

uint16_t SW_CALL StreamRead(StreamBuffer *reader, ProcBlock *block) {
    while (reader->next < reader->lines.size()) {
        const std::string &line = reader->lines[reader->next];
        // The position is not advanced, so the next call returns here as well.
        if (line == "forever")
            return 1;
        // Advanced before the line runs, so that after a break StreamTell saves, and StreamRead
        // continues with, the line behind it.
        ++reader->next;
        // The result is cut to 16 bits before the test: 0x10000 counts as 0 and reading goes on.
        uint16_t result = static_cast<uint16_t>(Perform(block, line));
        if (result != 0)
            return result;
    }
    return SW_END_OF_DOCUMENT;
}

uint16_t SW_CALL StreamTell(StreamBuffer *reader, ProcBlock *block) {
    // The position travels through the save area: StreamTell puts it in the first four bytes and
    // GetData copies the area out; SetData copies it back in before StreamSeek reads it.
    uint32_t next = static_cast<uint32_t>(reader->next);
    std::memcpy(block->saveArea, &next, sizeof next);
    return 0;
}

uint16_t SW_CALL StreamSeek(StreamBuffer *reader, ProcBlock *block) {
    uint32_t next;
    std::memcpy(&next, block->saveArea, sizeof next);
    // A position at or beyond the last line makes StreamRead report the end of the document.
    reader->next = next;
    return 0;
}

uint32_t SW_CALL GetInfo(void *buffer, uint16_t selector) {
    if (selector < 1 || selector > 13)
        return 0;
    // Makes each answer recognisable by its selector: 3 gives the 16-bit word 300. Selectors
    // outside 1 to 13 leave the buffer alone.
    uint16_t word = static_cast<uint16_t>(selector * 100);
    std::memcpy(buffer, &word, sizeof word);
    return 1;
}

void SW_CALL GetData(void *buffer, ProcBlock *block) { std::memcpy(buffer, block->saveArea, SW_SAVEAREA_SIZE); }
void SW_CALL SetData(const void *buffer, ProcBlock *block) { std::memcpy(block->saveArea, buffer, SW_SAVEAREA_SIZE); }

void SW_CALL LocalUp(HostFile *file, StreamBuffer **readerSlot, ProcBlock *block) {
    // Clears the routines, so SetSoRtn has to be called after LocalUp, not before.
    for (SwRoutine &routine : block->routines)
        routine = nullptr;
    auto *reader = new StreamBuffer{file, {}, 0};
    std::string text;
    char chunk[2048];
    uint32_t delivered = 0;
    // The document is read whole here, in chunks, and the file is not read again. A read error
    // ends the text just as the end of the file does.
    while (file->read(file, chunk, sizeof chunk, &delivered) == 0 && delivered > 0)
        text.append(chunk, delivered);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        reader->lines.push_back(line);
    if (HasLine(reader, "no-reader")) {
        delete reader;
        reader = nullptr;
    }
    *readerSlot = reader;
}

// The file must be taken from the reader before it is deleted. Without a reader, as after
// "no-reader", the host gets null.
void SW_CALL LocalDown(StreamBuffer *reader, HostFile **file) {
    *file = reader != nullptr ? reader->file : nullptr;
    delete reader;
}

ProcBlock *SW_CALL AllocProc(void) {
#ifdef SCRIPTED_FILTER_NO_BLOCK
    // In this build the host meets a filter that cannot give it a block.
    return nullptr;
#else
    // Zeroed memory means no routines set and no user words overridden.
    return static_cast<ProcBlock *>(std::calloc(1, sizeof(ProcBlock)));
#endif
}

void SW_CALL FreeProc(ProcBlock *block) { std::free(block); }

void SW_CALL SetUser(uint32_t user1, uint32_t user2, ProcBlock *block) {
    block->user1 = user1;
    block->user2 = user2;
}

void SW_CALL SetSoRtn(int16_t number, SwRoutine routine, ProcBlock *block) {
    // Numbers outside the table are ignored, which keeps the write within the array.
    if (number >= 1 && number <= SW_ROUTINE_COUNT)
        block->routines[number] = routine;
}

template <typename Fn>
SwEntry Entry(Fn fn) {
    return reinterpret_cast<SwEntry>(fn);
}

} // namespace

extern "C" SW_EXPORT void SW_CALL VwGetRtns(SwEntry *table, uint16_t count) {
    // The position in this list is the contract: the host picks a routine by its index, so entries
    // must not be moved. Slots this filter does not offer are null.
    SwEntry entries[SW_ENTRY_COUNT] = {
        Entry(StreamOpen), Entry(StreamSection), Entry(StreamRead), Entry(StreamTell),
        Entry(StreamSeek), Entry(GetInfo),       Entry(GetData),    Entry(SetData),
        Entry(LocalUp),    Entry(LocalDown),     Entry(AllocProc),  Entry(FreeProc),
        Entry(SetUser),    Entry(SetSoRtn),      Entry(Noop),       nullptr,
        nullptr,           Entry(Noop),          Entry(Noop),       nullptr,
        nullptr,           nullptr};
#ifdef SCRIPTED_FILTER_SHORT_TABLE
    // This build leaves out the entry through which the host would set its routines.
    entries[SW_ENTRY_SET_SO_RTN] = nullptr;
#endif
    // Bounded by both sizes: a shorter table is not overrun, and slots beyond SW_ENTRY_COUNT keep
    // what they held.
    for (int i = 0; i < SW_ENTRY_COUNT && i < count; ++i)
        table[i] = entries[i];
}
