/*
 * Turns the model's codes into names, checks and repairs UTF-8, and groups lines for the document
 * outputs. ValidUtf8 and AppendJsonString both step through their bytes with DecodeUtf8, whose
 * length of 0 tells them to put one replacement and move on by one byte. GroupLines asks
 * IsBlankLine where a paragraph ends and returns pointers into the model, so the model must
 * outlive the groups. Nothing is kept between calls.
 */
#include "render_common.h"

namespace swhost {

std::string FieldName(int32_t code) {
    switch (code) {
    case kFieldPageNumber:
        return "page";
    case kFieldDate:
        return "date";
    case kFieldTime:
        return "time";
    default:
        return "code-" + std::to_string(code);
    }
}

std::string AttributeName(int32_t code) {
    switch (code) {
    case kAttributeUnderline:
        return "underline";
    case kAttributeBold:
        return "bold";
    case kAttributeItalic:
        return "italic";
    case kAttributeSuperscript:
        return "superscript";
    case kAttributeSubscript:
        return "subscript";
    default:
        return "code-" + std::to_string(code);
    }
}

std::vector<int32_t> AttributeCodes(AttributeSet attributes) {
    std::vector<int32_t> codes;
    for (int32_t code = 0; code < 32; ++code)
        if ((attributes & AttributeBit(code)) != 0)
            codes.push_back(code);
    return codes;
}

std::string AlignmentName(int32_t code) {
    switch (code) {
    case kAlignLeft:
        return "left";
    case kAlignRight:
        return "right";
    case kAlignCentre:
        return "center";
    case kAlignJustify:
        return "justify";
    default:
        return "code-" + std::to_string(code);
    }
}

CodePoint DecodeUtf8(std::string_view text, size_t at) {
    if (at >= text.size())
        return {0, 0};
    // Through unsigned char, since a plain char of 0xC3 may be negative and would widen to
    // 0xFFFFFFC3.
    const uint32_t lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    // The length from the lead byte, and the smallest value of that length:
    // a shorter form of a value is no UTF-8.
    size_t length = 0;
    uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
    } else {
        return {0, 0};
    }
    // No wrap here, as `at` is below the size; a sequence cut off by the end of the text is
    // refused.
    if (text.size() - at < length)
        return {0, 0};
    // The mask keeps the lead's value bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3 A9
    // that is 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t value = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        const uint32_t next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return {0, 0};
        value = value << 6 | (next & 0x3F);
    }
    // C0 80 would give 0, below the least of 0x80; surrogates and values beyond 0x10FFFF are
    // refused too.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {0, 0};
    return {value, length};
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = DecodeUtf8(bytes, at).length;
        if (length == 0) {
            out += CharDecoder::kReplacement;
            // One byte only, so that good text right after a bad lead is kept: E2 41 gives U+FFFD
            // and then A.
            ++at;
        } else {
            out.append(bytes, at, length);
            at += length;
        }
    }
    return out;
}

void AppendJsonString(std::string &out, std::string_view text) {
    static const char kDigits[] = "0123456789abcdef";
    out += '"';
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        } else if (byte >= 0x80) {
            const size_t length = DecodeUtf8(text, at).length;
            if (length == 0) {
                out += CharDecoder::kReplacement;
                ++at;
            } else {
                out.append(text, at, length);
                at += length;
            }
            // `at` has already moved past the sequence; the shared step below would skip a byte.
            continue;
        } else {
            out += c;
        }
        ++at;
    }
    out += '"';
}

bool IsBlankLine(const Paragraph &line) {
    for (const Span &span : line.spans) {
        if (span.kind == Span::Kind::kField)
            return false;
        if (span.kind == Span::Kind::kText && span.text.find_first_not_of(" \t") != std::string::npos)
            return false;
    }
    return true;
}

std::vector<std::vector<const Paragraph *>> GroupLines(const DocumentModel &model, bool byAlignment) {
    std::vector<std::vector<const Paragraph *>> groups;
    bool open = false; // the last group takes more lines
    for (const Paragraph &line : model.paragraphs) {
        if (IsBlankLine(line)) {
            // Closing without adding a group lets a run of blank lines leave no empty paragraph.
            open = false;
            continue;
        }
        // `open` is true only after a line was added, so back() and front() exist here.
        if (open && byAlignment && groups.back().front()->style.alignment != line.style.alignment)
            open = false;
        if (!open)
            groups.emplace_back();
        groups.back().push_back(&line);
        open = !line.hardBreak;
    }
    return groups;
}

} // namespace swhost
