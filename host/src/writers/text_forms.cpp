/*
 * Converts names and text to the forms the output formats need: checked UTF-8, readable names, and
 * JSON, XML and CSS strings, as well as font stacks, titles and the width of text before a decimal
 * point. The functions keep no state between calls. Those that decode rely on DecodeUtf8 giving
 * length 0 for a byte that starts no valid sequence; they put a replacement character for that one
 * byte and go on at the next. The JSON and XML escapers copy unchanged text in runs, broken only
 * where something must be replaced.
 */
#include "text_forms.h"

#include <array>

#include "output_buffer.h"

#include "../common/hex_digits.h"

namespace swhost {

// Valid sequences are copied whole and a bad byte costs one replacement: "a", 0xFF, "b" gives "a",
// the replacement, "b". Stepping one byte past a bad one keeps the loop moving and loses no valid
// text after it.
std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = DecodeUtf8(bytes, at).length;
        if (length == 0) {
            out += CharDecoder::kReplacement;
            ++at;
        } else {
            out.append(bytes, at, length);
            at += length;
        }
    }
    return out;
}

// Makes a name printable on one line: a control below 0x20, or 0x7F, becomes its visible picture,
// while U+0080 to U+009F and bad bytes become the replacement. A newline, 0x0A, gives 0x80 + 0x0A
// = 0x8A as the last byte, which is U+240A.
std::string NameAsText(std::string_view bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size();) {
        const CodePoint point = DecodeUtf8(bytes, at);
        if (point.length == 0 || (point.value >= 0x80 && point.value < 0xA0)) {
            out += CharDecoder::kReplacement;
        } else if (point.value < 0x20 || point.value == 0x7F) {
            // U+2400 + code, U+2421 for 0x7F: E2 90 80..A1 in UTF-8.
            const char picture[3] = {'\xE2', '\x90', static_cast<char>(0x80 + (point.value == 0x7F ? 0x21 : point.value))};
            out.append(picture, 3);
        } else {
            out.append(bytes, at, point.length);
        }
        // A bad byte has length 0, so it is stepped over as one; adding 0 would loop for ever.
        at += point.length != 0 ? point.length : 1;
    }
    return out;
}

// Counts the bytes that are not continuation bytes (binary 10xxxxxx), so C3 A9 counts once. This
// equals the number of code points for valid UTF-8 only; a combining mark counts as one of its
// own.
size_t CodePoints(std::string_view utf8) {
    size_t count = 0;
    for (char byte : utf8)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            ++count;
    return count;
}

namespace {

// What a byte of a JSON string needs: nothing, an escape, or a look at the
// UTF-8 sequence it starts.
enum JsonByte : uint8_t { kJsonPlain, kJsonEscape, kJsonHigh };
constexpr std::array<uint8_t, 256> MakeJsonBytes() {
    std::array<uint8_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        table[byte] = byte < 0x20 || byte == '"' || byte == '\\' ? kJsonEscape : byte >= 0x80 ? kJsonHigh : kJsonPlain;
    return table;
}
// Indexed by the byte as unsigned; a plain char may be negative from 0x80 up.
constexpr std::array<uint8_t, 256> kJsonBytes = MakeJsonBytes();

// Appends `text` as the inside of a JSON string to `out` (a std::string or
// an OutputBuffer), a run of plain bytes at a time.
template <typename Out>
void AppendJsonInside(Out &out, std::string_view text) {
    const char *const data = text.data();
    const size_t size = text.size();
    size_t run = 0; // start of the plain bytes not yet appended
    for (size_t at = 0; at < size;) {
        const unsigned char byte = static_cast<unsigned char>(data[at]);
        const uint8_t kind = kJsonBytes[byte];
        if (kind == kJsonPlain) {
            ++at;
            continue;
        }
        size_t length = 1;
        if (kind == kJsonHigh) {
            length = DecodeUtf8(text, at).length;
            // A valid sequence needs no change, so it joins the current run and is copied with it
            // later.
            if (length != 0) {
                at += length;
                continue;
            }
            length = 1;
        }
        // The pending run must go out before the escape, or the text would change order.
        out.append(data + run, at - run);
        if (byte == '"' || byte == '\\') {
            const char escaped[2] = {'\\', static_cast<char>(byte)};
            out.append(escaped, 2);
        } else if (byte < 0x20) {
            const char escaped[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
            out.append(escaped, 6);
        } else {
            // Only a byte that starts no valid sequence gets here, since valid ones have moved on
            // above.
            out.append(CharDecoder::kReplacement.data(), CharDecoder::kReplacement.size());
        }
        at += length;
        run = at;
    }
    // The text after the last replacement, or the whole of it when nothing was replaced.
    out.append(data + run, size - run);
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    AppendJsonInside(out, text);
    out += '"';
    return out;
}

void WriteJsonString(OutputBuffer &out, std::string_view text) {
    out.Put('"');
    AppendJsonInside(out, text);
    out.Put('"');
}

// Adds no quotes, so a caller can build one string from several pieces. Each piece is decoded by
// itself, so a UTF-8 sequence must not be split between two calls.
void WriteJsonInside(OutputBuffer &out, std::string_view text) { AppendJsonInside(out, text); }

// Appends to what `out` already holds. For "a<b" the run "a" goes out at the "<", then the entity,
// and the run restarts at "b". Controls and bad UTF-8 pass through unchanged.
void AppendXml(std::string &out, std::string_view text) {
    size_t run = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char *entity = nullptr;
        switch (text[at]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            continue;
        }
        out.append(text.data() + run, at - run);
        out += entity;
        run = at + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

// Gives the value without its quotes. An apostrophe is not escaped, so the attribute has to be
// written in double quotes.
std::string XmlAttribute(std::string_view text) {
    std::string out;
    AppendXml(out, text);
    return out;
}

// Returns the string with its quotes. "<", ">" and "&" mean nothing special inside a CSS string,
// but escaping them lets it stand in markup as well.
std::string CssString(std::string_view utf8) {
    auto escape = [](std::string &out, unsigned code) {
        out += '\\';
        if (code >= 0x10)
            out += kHexDigits[code >> 4];
        out += kHexDigits[code & 0xF];
        // The space ends the escape and is swallowed by the CSS parser. Without it a hex digit
        // that follows would be read as part of the code: a quote before "a" is written \22 a.
        out += ' ';
    };
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(utf8[i]);
        unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\' || byte == '<' || byte == '>' ||
            byte == '&') {
            escape(out, byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escape(out, next); // U+0080..U+009F
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
    return out;
}

// Measures the cell that starts at item `from`, up to the point, the next tab or the line's end.
// The columns add up over items: "1" then "2.5" gives 2 columns, with the point at offset 1 of the
// second item. The offset is in bytes, the columns in code points. A field counts by its
// placeholder's width but is not searched for the point.
DecimalSplit FindDecimal(const Line &line, size_t from, char point) {
    DecimalSplit split;
    for (size_t at = from; at < line.itemCount; ++at) {
        const LineItem &item = line.items[at];
        if (item.kind == ItemKind::kTab)
            break;
        if (item.kind == ItemKind::kField) {
            split.columns += static_cast<int64_t>(CodePoints(FieldPlaceholder(item.code)));
        } else if (item.kind == ItemKind::kText) {
            const std::string_view text = line.TextOf(item);
            const size_t found = text.find(point);
            if (found != std::string_view::npos) {
                split.columns += static_cast<int64_t>(CodePoints(text.substr(0, found)));
                split.item = at;
                split.offset = found;
                split.found = true;
                return split;
            }
            split.columns += static_cast<int64_t>(CodePoints(text));
        }
    }
    // No point in the cell: `columns` is the width of all its text and `found` has not been set.
    return split;
}

// Faces are quoted and the generic family is not, as CSS would take a quoted one for the name of a
// font. Faces A and B with serif give "A", "B", serif.
std::string CssFontStack(const ResolvedFont &font) {
    std::string stack;
    for (const char *face : font.faces)
        (stack += '"').append(face) += "\", ";
    return stack += font.generic;
}

std::string TitleOf(std::string_view title, std::string_view inputName, std::string_view formatName) {
    // With no slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name. "dir/"
    // leaves an empty base name, and the format's name is used.
    const std::string_view baseName = inputName.substr(inputName.rfind('/') + 1);
    std::string text = !title.empty()                          ? NameAsText(title)
                       : baseName.empty() || inputName == "-" ? std::string(formatName)
                                                               : NameAsText(baseName); // the user's name may be any bytes
    // Reached with empty text only when the format's name was chosen and is itself empty, as
    // NameAsText gives something for any byte.
    return text.empty() ? "document" : text;
}

} // namespace swhost
