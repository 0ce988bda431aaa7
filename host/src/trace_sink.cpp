/*
 * Writes each call it gets to out_ as a line of text, in the order of the calls: the call's name,
 * then its arguments, with numbers in decimal. A clobbered file info adds a second line. Font and
 * format names are put between quotes and go through EscapeTraceName, so that no byte in them can
 * end the line or the quotes early. The methods remember nothing between calls.
 */
#include "swhost/sinks.h"

#include <cstring>

namespace swhost {

std::string EscapeTraceName(std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so \x in the result is always an escape: a line feed
        // becomes \x0a, a backslash \x5c.
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            escaped += c;
        } else {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    return escaped;
}

void TraceSink::OutChar(int32_t code) { out_ << "OutChar " << code << '\n'; }

void TraceSink::OutSpecial(int32_t code) { out_ << "OutSpecial " << code << '\n'; }

void TraceSink::OutCharSize(int32_t size) { out_ << "OutCharSize " << size << '\n'; }

void TraceSink::OutTabStop(const TabStopRecord *stop) {
    // A null record is a filter fault; the line stays recognisable.
    if (stop == nullptr) {
        out_ << "OutTabStop null\n";
        return;
    }
    out_ << "OutTabStop " << stop->kind << ' ' << stop->fillChar << ' ' << stop->zero << ' '
         << stop->position << '\n';
}

void TraceSink::OutBreak(int32_t kind, int32_t zero) { out_ << "OutBreak " << kind << ' ' << zero << '\n'; }

void TraceSink::OutSectionStart(int32_t a, int32_t b, int32_t c) {
    out_ << "OutSectionStart " << a << ' ' << b << ' ' << c << '\n';
}

void TraceSink::OutFontChange(int32_t font) { out_ << "OutFontChange " << font << '\n'; }

void TraceSink::OutSpacing(int32_t a, int32_t b, int32_t c, int32_t d) {
    out_ << "OutSpacing " << a << ' ' << b << ' ' << c << ' ' << d << '\n';
}

void TraceSink::OutFontTableStart() { out_ << "OutFontTableStart\n"; }

// A null name is written bare, which tells it from a font called null, written in quotes.
void TraceSink::OutFontTableEntry(int32_t font, int32_t one, const char *name) {
    out_ << "OutFontTableEntry " << font << ' ' << one << ' ';
    if (name == nullptr)
        out_ << "null\n";
    else
        out_ << '"' << EscapeTraceName(name) << "\"\n";
}

void TraceSink::OutFontTableEnd() { out_ << "OutFontTableEnd\n"; }

void TraceSink::OutSetting(int32_t selector, int32_t a, int32_t b, int32_t c) {
    out_ << "OutSetting " << selector << ' ' << a << ' ' << b << ' ' << c << '\n';
}

void TraceSink::BadUser(const char *routine, uint32_t user1, uint32_t user2) {
    // Shown as signed numbers: 0xFFFFFFFF is written as -1.
    out_ << "BadUser " << routine << ' ' << static_cast<int32_t>(user1) << ' '
         << static_cast<int32_t>(user2) << '\n';
}

void TraceSink::FileInfoWritten(const FileInfo &info, bool clobbered) {
    // A name that fills its array leaves no room for a terminator, so the array's size bounds the
    // search.
    size_t length = strnlen(info.formatName, sizeof info.formatName);
    out_ << "FileInfo " << static_cast<int32_t>(info.formatTag) << " \""
         << EscapeTraceName(std::string_view(info.formatName, length)) << "\"\n";
    if (clobbered)
        out_ << "FileInfo clobbered\n";
}

void TraceSink::StreamReadReturned(uint16_t result) { out_ << "VwStreamRead -> " << result << '\n'; }

void TraceSink::Revisit(size_t index) { out_ << "Revisit " << index << '\n'; }

} // namespace swhost
