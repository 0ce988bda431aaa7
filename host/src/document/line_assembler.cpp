#include "swhost/document.h"

#include "../filter/drive_with.h"

namespace swhost {

namespace {

// The text buffer holds a line part and one character more, copied as four bytes.
constexpr size_t kTextCapacity = LineAssembler::kLinePartBytes + 8;

} // namespace

std::string FieldName(int32_t code) {
    switch (code) {
    case SW_SPECIAL_PAGE_NUMBER:
        return "page";
    case SW_SPECIAL_DATE:
        return "date";
    case SW_SPECIAL_TIME:
        return "time";
    default:
        return "code-" + std::to_string(code);
    }
}

std::string FieldPlaceholder(int32_t code) { return "{" + FieldName(code) + "}"; }

std::string AttributeName(int32_t code) {
    switch (code) {
    case SW_ATTR_UNDERLINE:
        return "underline";
    case SW_ATTR_BOLD:
        return "bold";
    case SW_ATTR_ITALIC:
        return "italic";
    case SW_ATTR_SUPERSCRIPT:
        return "superscript";
    case SW_ATTR_SUBSCRIPT:
        return "subscript";
    default:
        return "code-" + std::to_string(code);
    }
}

std::string AlignmentName(int32_t code) {
    switch (code) {
    case SW_ALIGN_LEFT:
        return "left";
    case SW_ALIGN_RIGHT:
        return "right";
    case SW_ALIGN_CENTRE:
        return "center";
    case SW_ALIGN_JUSTIFY:
        return "justify";
    default:
        return "code-" + std::to_string(code);
    }
}

const FontEntry *FindFont(const std::vector<FontEntry> &fonts, int32_t number) {
    for (const FontEntry &font : fonts)
        if (font.number == number)
            return &font;
    return nullptr;
}

bool Line::IsBlank() const {
    if (continues || continued)
        return false;
    for (const LineItem &item : *this) {
        if (item.kind == ItemKind::kField)
            return false;
        if (item.kind == ItemKind::kText && TextOf(item).find_first_not_of(" \t") != std::string_view::npos)
            return false;
    }
    return true;
}

LineAssembler::LineAssembler(Encoding encoding, DocumentWriter &writer)
    : decoder_(encoding), writer_(writer), text_(new char[kTextCapacity]),
      items_(new LineItem[kLinePartItems]) {
    head_.decoder = &decoder_;
}

LineAssembler::LineAssembler(Encoding encoding, std::unique_ptr<DocumentWriter> writer)
    : LineAssembler(encoding, *writer) {
    owned_ = std::move(writer);
}

LineAssembler::~LineAssembler() = default;

bool LineAssembler::OpenText() noexcept {
    opening_ = false;
    if (ended_)
        return false;
    if (itemCount_ != 0) {
        const LineItem &last = items_[itemCount_ - 1];
        if (last.kind == ItemKind::kText && last.style == charStyle_) {
            textOpen_ = true;
            return true;
        }
    }
    try {
        AddItem(ItemKind::kText, 0);
    } catch (...) {
        failure_ = std::current_exception();
        Fail();
        return false;
    }
    textOpen_ = true;
    return true;
}

void LineAssembler::OutCharSlowly(int32_t code) noexcept {
    if (OpenText())
        AppendGlyph(code);
}

void LineAssembler::PassOnPartNoThrow() noexcept {
    try {
        SendLine(false);
    } catch (...) {
        failure_ = std::current_exception();
        Fail();
    }
}

// After a failure of the writer nothing more is taken: the line is dropped.
void LineAssembler::Fail() noexcept {
    ended_ = true;
    textOpen_ = false;
    itemCount_ = 0;
    textPassedOn_ += textSize_;
    textSize_ = 0;
}

void LineAssembler::AddItem(ItemKind kind, int32_t code) {
    opening_ = false;
    if (itemCount_ == kLinePartItems)
        SendLine(false);
    if (itemCount_ == 0 && !lineContinued_)
        lineStyle_ = style_;
    CloseText();
    LineItem &item = items_[itemCount_++];
    item.kind = kind;
    item.code = code;
    item.style = charStyle_;
    item.textBegin = item.textEnd = static_cast<uint32_t>(textSize_);
    textOpen_ = false;
}

void LineAssembler::Special(int32_t code) noexcept {
    if (ended_)
        return;
    try {
        SpecialItem(code);
    } catch (...) {
        failure_ = std::current_exception();
        Fail();
    }
}

void LineAssembler::SpecialItem(int32_t code) {
    switch (code) {
    case SW_SPECIAL_TAB:
        AddItem(ItemKind::kTab, 0);
        break;
    case SW_SPECIAL_MARK:
        AddItem(ItemKind::kMark, code);
        break;
    case SW_SPECIAL_PARAGRAPH_END:
        hardBreak_ = true;
        break;
    case SW_SPECIAL_PAGE_NUMBER:
    case SW_SPECIAL_DATE:
    case SW_SPECIAL_TIME:
        AddItem(ItemKind::kField, code);
        break;
    default:
        break; // no other code is sent by the filter
    }
}

void LineAssembler::SendHead() {
    if (headSent_)
        return;
    headSent_ = true;
    writer_.Head(head_);
}

void LineAssembler::CloseText() noexcept {
    if (itemCount_ != 0)
        items_[itemCount_ - 1].textEnd = static_cast<uint32_t>(textSize_);
}

// Everything of the line so far goes to the writer; unless it is the last
// part, the line goes on in the next.
void LineAssembler::SendLine(bool last) {
    CloseText();
    // A line of no item takes the style in force at its end.
    if (last && itemCount_ == 0 && !lineContinued_)
        lineStyle_ = style_;
    SendHead();
    Line line;
    line.style = &lineStyle_;
    line.text = std::string_view(text_.get(), textSize_);
    line.items = items_.get();
    line.itemCount = itemCount_;
    line.hardBreak = last && hardBreak_;
    line.continues = !last;
    line.continued = lineContinued_;
    line.bodySpace = bodySpace_;
    writer_.WriteLine(line);
    itemCount_ = 0;
    textPassedOn_ += textSize_;
    textSize_ = 0;
    textOpen_ = false;
    lineContinued_ = !last;
    bodySpace_ = false;
    if (last)
        hardBreak_ = false;
}

void LineAssembler::OutCharSize(int32_t size) {
    if (!ended_) {
        charStyle_.halfPoints = size;
        StyleChanged();
    }
}

void LineAssembler::OutTabStop(const TabStopRecord *stop) {
    if (!ended_ && stop != nullptr && pendingStops_.size() < kMaxTabStops)
        pendingStops_.push_back({stop->kind, stop->fillChar, stop->position});
}

void LineAssembler::OutBreak(int32_t kind, int32_t) {
    opening_ = false;
    if (ended_)
        return;
    // The end-of-document break follows the last line's own break; only
    // text after that line makes a line of it.
    if (kind != SW_BREAK_END_OF_DOCUMENT || itemCount_ != 0 || hardBreak_ || lineContinued_)
        SendLine(true);
    if (kind == SW_BREAK_END_OF_DOCUMENT) {
        ended_ = true;
        textOpen_ = false;
    }
}

void LineAssembler::OutFontChange(int32_t font) {
    if (!ended_) {
        charStyle_.font = font;
        StyleChanged();
    }
}

void LineAssembler::OutSpacing(int32_t selector, int32_t value, int32_t, int32_t) {
    if (!ended_ && selector == SW_SPACING_LINE)
        style_.lineSpacingTw = value;
}

void LineAssembler::OutFontTableEntry(int32_t font, int32_t, const char *name) {
    // Fonts come with the section, before any line; one that came later
    // would miss the head and is left out.
    if (!ended_ && !headSent_)
        head_.fonts.push_back({font, name != nullptr ? DecodeBytes(decoder_, name) : std::string()});
}

void LineAssembler::OutSetting(int32_t selector, int32_t a, int32_t b, int32_t c) {
    if (ended_)
        return;
    switch (selector) {
    case SW_SETTING_ATTRIBUTE: {
        if (opening_ && b == 0)
            CountFromAllSet();
        opening_ = false;
        if (a >= 0 && a < 32) {
            int32_t &count = attributeCounts_[static_cast<size_t>(a)];
            count = b != 0 ? count + 1 : (count > 0 ? count - 1 : 0);
            // Only this count changed: its bit follows it.
            charStyle_.attributes = count > 0 ? charStyle_.attributes | AttributeBit(a)
                                              : charStyle_.attributes & ~AttributeBit(a);
        }
        StyleChanged();
        break;
    }
    case SW_SETTING_ALIGNMENT:
        style_.alignment = a;
        break;
    case SW_SETTING_INDENT:
        style_.indentTw = c;
        break;
    case SW_SETTING_TABS_BEGIN:
        pendingStops_.clear();
        break;
    case SW_SETTING_TABS_END:
        style_.tabStops = pendingStops_;
        pendingStops_.clear();
        break;
    default:
        break;
    }
}

void LineAssembler::FileInfoWritten(const FileInfo &info, bool) {
    opening_ = true;
    textOpen_ = false;
    head_.formatName = DecodeBytes(decoder_, std::string(info.formatName, strnlen(info.formatName, sizeof info.formatName)));
}

// Every VwStreamRead call opens by telling the attributes as the switches
// off from "every bit set" to the current bits. So the first switch-off of
// a call starts the counts at the codes of all bits, and the switch-offs
// leave on exactly what is still set, also an attribute that runs on from
// the last call.
void LineAssembler::CountFromAllSet() {
    attributeCounts_.fill(0);
    charStyle_.attributes = 0;
#define SWHOST_COUNT_ANNOUNCED(bit, code)                                                                              \
    ++attributeCounts_[code];                                                                                          \
    charStyle_.attributes |= AttributeBit(code);
    SW_ATTRIBUTE_ANNOUNCEMENTS(SWHOST_COUNT_ANNOUNCED)
#undef SWHOST_COUNT_ANNOUNCED
}

void LineAssembler::StreamReadReturned(uint16_t result) {
    if (result != SW_END_OF_DOCUMENT) {
        opening_ = true;
        textOpen_ = false;
        return;
    }
    if (!ended_ && (itemCount_ != 0 || hardBreak_ || lineContinued_))
        SendLine(true);
    ended_ = true;
    textOpen_ = false;
}

DriveResult Drive(const FilterLibrary &filter, HostFile *file, LineAssembler &assembler, const DriveOptions &options) {
    return detail::DriveWith(filter, file, assembler, options);
}

DriveResult LineAssembler::DriveFrom(const FilterLibrary &filter, HostFile *file, const DriveOptions &options) {
    return Drive(filter, file, *this, options);
}

void LineAssembler::EndDocument() {
    if (failure_)
        std::rethrow_exception(TakeFailure());
    SendHead();
    writer_.End();
}

} // namespace swhost
