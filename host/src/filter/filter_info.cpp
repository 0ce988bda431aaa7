/*
 * Asks a filter what it tells about itself and renders the answers as text. ReadFilterInfo queries
 * the numbered items one by one, notes in a bit mask which were given, then opens an empty
 * in-memory file to learn the format tag and name. DescribeFilterInfo prints the result as
 * labelled lines and uses the mask to tell a missing item from a zero one. Names and dates from
 * the filter pass through EscapeTraceName, so control bytes in them cannot break up the lines.
 */
#include "swhost/filter_info.h"

#include "swhost/host_file.h"
#include "../common/hex_digits.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace swhost {
namespace {

// Larger than any item, zeroed, so a short write still reads as a value.
struct InfoBuffer {
    unsigned char bytes[256] = {};

    // Reads the low byte first whatever the host's byte order: bytes 34 12 give 0x1234. The caller
    // keeps at + 1 within the buffer.
    uint16_t Word(size_t at = 0) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
    // The low word comes first: bytes 78 56 34 12 give 0x12345678. Without the cast the high word
    // would be shifted as a signed int, and 0x8000 or more would not fit.
    uint32_t Long() const { return Word(0) | static_cast<uint32_t>(Word(2)) << 16; }
    std::string Text() const {
        const char *text = reinterpret_cast<const char *>(bytes);
        // The length is bounded, so text that fills the buffer without a terminator does not run
        // past it.
        return std::string(text, strnlen(text, sizeof bytes));
    }
};

// Leaves formatError empty on success, which is how DescribeFilterInfo knows that the tag and name
// can be shown. The reader is given back before the block it was made with, and the block is freed
// also when there is no reader.
void ProbeFormat(const FilterEntries &vw, FilterInfo &info) {
    ProcBlock *block = vw.allocProc();
    if (block == nullptr) {
        info.formatError = "VwAllocProc returned null";
        return;
    }
    MemoryHostFile empty;
    StreamBuffer *reader = nullptr;
    vw.localUp(empty.get(), &reader, block);
    if (reader == nullptr) {
        info.formatError = "VwLocalUp stored a null reader";
    } else {
        FileInfo fileInfo;
        // Fields that the open call leaves alone then read as zero or as an empty name.
        std::memset(&fileInfo, 0, sizeof fileInfo);
        vw.streamOpen(reader, SW_FILE_TYPE_ID, 0, &fileInfo, block);
        info.formatTag = fileInfo.formatTag;
        info.formatName.assign(fileInfo.formatName, strnlen(fileInfo.formatName, sizeof fileInfo.formatName));
        HostFile *file = nullptr;
        vw.localDown(reader, &file);
    }
    vw.freeProc(block);
}

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

} // namespace

FilterInfo ReadFilterInfo(const FilterLibrary &filter) {
    const FilterEntries &vw = filter.entries();
    FilterInfo info;
    for (uint16_t selector = SW_INFO_SAVEAREA_SIZE; selector <= SW_INFO_ITEM13; ++selector) {
        // A fresh buffer for each item keeps bytes of the last answer out of a shorter one.
        InfoBuffer buffer;
        // Any return but 1 leaves the field at its default and its bit clear.
        if (vw.getInfo(buffer.bytes, selector) != 1)
            continue;
        // The selector is the bit number, so item 7 sets 0x80.
        info.answered |= 1u << selector;
        switch (selector) {
        case SW_INFO_SAVEAREA_SIZE: info.saveAreaSize = buffer.Word(); break;
        case SW_INFO_ROUTINE_TABLE: info.routineTablePosition = buffer.Word(); break;
        case SW_INFO_ITEM3: info.item3 = buffer.Word(); break;
        case SW_INFO_ITEM4: info.item4 = buffer.Word(); break;
        case SW_INFO_ITEM5: info.item5 = buffer.Word(); break;
        case SW_INFO_ITEM6: info.item6 = buffer.Word(); break;
        case SW_INFO_FILE_TYPES:
            // A zero word ends the list: words 5, 9, 0 give two types. Without one the loop stops
            // at the buffer's end, after 128 types.
            for (size_t at = 0; at + 1 < sizeof buffer.bytes && buffer.Word(at) != 0; at += 2)
                info.fileTypes.push_back(buffer.Word(at));
            break;
        case SW_INFO_BUILD_DATE: info.buildDate = buffer.Text(); break;
        case SW_INFO_BUILD_TIME: info.buildTime = buffer.Text(); break;
        case SW_INFO_ITEM10: info.item10 = buffer.Word(); break;
        case SW_INFO_ITEM11: info.item11 = buffer.Word(); break;
        case SW_INFO_ITEM12: info.item12 = buffer.Long(); break;
        case SW_INFO_ITEM13: info.item13 = buffer.Long(); break;
        }
    }
    // This does not depend on the items, so the format is probed even when none was answered.
    ProbeFormat(vw, info);
    return info;
}

std::string DescribeFilterInfo(const FilterInfo &info) {
    std::ostringstream out;
    // Each item with what it is for, as far as hosts of such filters know it.
    auto line = [&](int selector, const char *label, const std::string &value, const char *meaning) {
        // The caller has formatted the value already; for an unanswered item that is just the
        // default, and it is dropped here.
        out << label << ": " << (info.Answered(selector) ? value : "(not given)") << "  (" << meaning << ")\n";
    };
    line(SW_INFO_SAVEAREA_SIZE, "save area size", std::to_string(info.saveAreaSize) + " bytes",
         "item 1: the reading state a host saves with a position, VwGetData/VwSetData");
    line(SW_INFO_ROUTINE_TABLE, "routine table position", "byte " + std::to_string(info.routineTablePosition),
         "item 2: where the host output routines lie in the filter's block");
    const char kUnnamed[] = "a value hosts of such filters ask for; its meaning is not documented";
    line(SW_INFO_ITEM3, "item 3", std::to_string(info.item3), kUnnamed);
    line(SW_INFO_ITEM4, "item 4", std::to_string(info.item4), kUnnamed);
    line(SW_INFO_ITEM5, "item 5", std::to_string(info.item5), kUnnamed);
    line(SW_INFO_ITEM6, "item 6", std::to_string(info.item6), kUnnamed);
    std::string types;
    for (uint16_t type : info.fileTypes)
        types += (types.empty() ? "" : " ") + std::to_string(type);
    line(SW_INFO_FILE_TYPES, "file types", types, "item 7: the file-type ids the filter reads, given to VwStreamOpen");
    line(SW_INFO_BUILD_DATE, "build date", EscapeTraceName(info.buildDate), "item 8: when the filter was built");
    line(SW_INFO_BUILD_TIME, "build time", EscapeTraceName(info.buildTime), "item 9");
    line(SW_INFO_ITEM10, "item 10", std::to_string(info.item10), kUnnamed);
    line(SW_INFO_ITEM11, "item 11", std::to_string(info.item11), kUnnamed);
    line(SW_INFO_ITEM12, "item 12", Hex32(info.item12), kUnnamed);
    line(SW_INFO_ITEM13, "item 13", Hex32(info.item13), kUnnamed);
    if (info.formatError.empty()) {
        out << "format tag: " << Hex32(info.formatTag) << "  (written by VwStreamOpen into the host's FileInfo)\n";
        out << "format name: " << EscapeTraceName(info.formatName) << "  (the same, as a name)\n";
    } else {
        out << "format: (not available: " << info.formatError << ")\n";
    }
    return out.str();
}

std::string EscapeTraceName(std::string_view bytes) {
    std::string escaped;
    escaped.reserve(bytes.size());
    for (char c : bytes) {
        // A plain char may be signed, and a byte such as 0xE9 would then give a negative index
        // into the digit table.
        auto byte = static_cast<unsigned char>(c);
        // Quotes and backslashes are escaped too, so the result can stand between quotes and a
        // backslash in it can only begin an escape. A quote becomes \x22 and a tab \x09.
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            escaped += c;
        } else {
            escaped += "\\x";
            escaped += kHexDigits[byte >> 4];
            escaped += kHexDigits[byte & 0x0F];
        }
    }
    return escaped;
}

} // namespace swhost
