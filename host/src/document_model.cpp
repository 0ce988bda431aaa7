#include "swhost/document_model.h"

#include <cstring>

namespace swhost {

const FontEntry *DocumentModel::FindFont(int32_t number) const {
    for (const FontEntry &font : fonts)
        if (font.number == number)
            return &font;
    return nullptr;
}

void DocumentCollector::AddSpan(Span::Kind kind, std::string_view text, int32_t code) {
    opening_ = false;
    if (ended_)
        return;
    if (paragraph_.spans.empty())
        paragraph_.style = style_;
    if (kind == Span::Kind::kText && !paragraph_.spans.empty()) {
        Span &last = paragraph_.spans.back();
        if (last.kind == Span::Kind::kText && last.style == charStyle_) {
            last.text += text;
            return;
        }
    }
    Span span;
    span.kind = kind;
    span.text = std::string(text);
    span.code = code;
    span.style = charStyle_;
    paragraph_.spans.push_back(std::move(span));
}

void DocumentCollector::EndParagraph() {
    if (paragraph_.spans.empty())
        paragraph_.style = style_;
    model_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = Paragraph();
}

void DocumentCollector::OutChar(int32_t code) { AddSpan(Span::Kind::kText, decoder_.Decode(code), 0); }

void DocumentCollector::OutSpecial(int32_t code) {
    switch (code) {
    case 1:
        AddSpan(Span::Kind::kTab, {}, 0);
        break;
    case 3:
        AddSpan(Span::Kind::kMark, {}, code);
        break;
    case 4:
        if (!ended_)
            paragraph_.hardBreak = true;
        break;
    case 6:
        AddSpan(Span::Kind::kText, " ", 0);
        break;
    case kFieldPageNumber:
    case kFieldDate:
    case kFieldTime:
        AddSpan(Span::Kind::kField, {}, code);
        break;
    default:
        break; // no other code is sent by the filter
    }
}

void DocumentCollector::OutCharSize(int32_t size) {
    if (!ended_)
        charStyle_.halfPoints = size;
}

void DocumentCollector::OutTabStop(const TabStopRecord *stop) {
    if (!ended_ && stop != nullptr)
        pendingStops_.push_back({static_cast<int32_t>(stop->kind), static_cast<int32_t>(stop->fillChar),
                                 static_cast<int32_t>(stop->position)});
}

void DocumentCollector::OutBreak(int32_t kind, int32_t) {
    opening_ = false;
    if (ended_)
        return;
    // The end-of-document break follows the last line's own break; only
    // text after that line makes a paragraph of it.
    if (kind != 2 || !paragraph_.empty() || paragraph_.hardBreak)
        EndParagraph();
    if (kind == 2)
        ended_ = true;
}

void DocumentCollector::OutFontChange(int32_t font) {
    if (!ended_)
        charStyle_.font = font;
}

void DocumentCollector::OutSpacing(int32_t a, int32_t b, int32_t, int32_t) {
    if (!ended_ && a == 3)
        style_.lineSpacingTw = b;
}

void DocumentCollector::OutFontTableEntry(int32_t font, int32_t, const char *name) {
    if (!ended_)
        model_.fonts.push_back({font, name != nullptr ? DecodeBytes(decoder_, name) : std::string()});
}

void DocumentCollector::OutSetting(int32_t selector, int32_t a, int32_t b, int32_t c) {
    if (ended_)
        return;
    switch (selector) {
    case 8:
        if (opening_ && b == 0)
            CountFromAllSet();
        opening_ = false;
        if (a >= 0 && a < 32) {
            int32_t &count = attributeCounts_[static_cast<size_t>(a)];
            count = b != 0 ? count + 1 : (count > 0 ? count - 1 : 0);
        }
        charStyle_.attributes = 0;
        for (int32_t code = 0; code < 32; ++code)
            if (attributeCounts_[static_cast<size_t>(code)] > 0)
                charStyle_.attributes |= AttributeBit(code);
        break;
    case 12:
        style_.alignment = a;
        break;
    case 13:
        style_.indentTw = c;
        break;
    case 21:
        pendingStops_.clear();
        break;
    case 23:
        style_.tabStops = pendingStops_;
        pendingStops_.clear();
        break;
    default:
        break;
    }
}

void DocumentCollector::FileInfoWritten(const FileInfo &info, bool) {
    opening_ = true;
    const char *name = reinterpret_cast<const char *>(info.formatName);
    model_.formatName = DecodeBytes(decoder_, std::string(name, strnlen(name, sizeof info.formatName)));
}

// Every VwStreamRead call opens by telling the attributes as the switches
// off from "every bit set" to the current bits: bit 0x80 counts for codes 4
// and 2, 0x40 for 4, 0x20 for 2, 0x10 for 3, 0x08 for 11 and 0x04 for 10.
// So the first switch-off of a call starts the counts there, and the
// switch-offs leave on exactly what is still set, also an attribute that
// runs on from the last call.
void DocumentCollector::CountFromAllSet() {
    attributeCounts_.fill(0);
    attributeCounts_[2] = 2; // bits 0x20 and 0x80
    attributeCounts_[3] = 1; // 0x10
    attributeCounts_[4] = 2; // 0x40 and 0x80
    attributeCounts_[10] = 1; // 0x04
    attributeCounts_[11] = 1; // 0x08
    charStyle_.attributes = AttributeBit(2) | AttributeBit(3) | AttributeBit(4) | AttributeBit(10) | AttributeBit(11);
}

void DocumentCollector::StreamReadReturned(uint16_t result) {
    if (result != SW_END_OF_DOCUMENT) {
        opening_ = true;
        return;
    }
    if (!ended_ && (!paragraph_.empty() || paragraph_.hardBreak))
        EndParagraph();
    ended_ = true;
}

void DocumentCollector::EndDocument() { Finish(model_); }

} // namespace swhost
