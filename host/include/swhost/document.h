// The document layer: the one place that decides what the filter's calls
// mean. A LineAssembler takes the calls as they come and hands finished
// pieces to a DocumentWriter: the head (format name, font table) before the
// first line, each line as it ends, the end. It keeps only the line being
// read, so memory stays flat however long the document is.
//
// How calls become lines:
// - OutChar and OutSpecial SW_SPECIAL_SPACE add text to the current line
//   (the second marks it as body text: Line::bodySpace);
//   SW_SPECIAL_TAB a tab, the page-number/date/time codes a field,
//   SW_SPECIAL_MARK a mark.
// - OutBreak ends the line; SW_SPECIAL_PARAGRAPH_END before it marks it as a
//   hard paragraph end. The break of kind SW_BREAK_END_OF_DOCUMENT ends the
//   document and adds no empty line of its own.
// - OutSetting SW_SETTING_ATTRIBUTE switches an attribute code on or off; the
//   filter may switch one code on twice (bits 0x40 and 0x80 both send
//   underline), so switches are counted and an attribute holds while its
//   count is above 0. A VwStreamRead call tells the attributes afresh, as
//   switches off from all bits set (SW_ATTRIBUTE_ANNOUNCEMENTS), so its first
//   switch-off starts the counts there.
// - Alignment, indent, line spacing and a tab-stop group (SW_SETTING_TABS_BEGIN,
//   OutTabStop..., SW_SETTING_TABS_END) set the paragraph style. A line takes
//   the style in force when its first item arrives (or at its end when it has
//   none): a setting met mid-line applies from the next one.
// - Calls after the end of the first pass (the revisits of a trace drive)
//   are left out.
// - A line longer than kLinePartBytes of text (or kLinePartItems items) is
//   passed on in parts, each marked as continuing the line.
#ifndef SWHOST_DOCUMENT_H
#define SWHOST_DOCUMENT_H

#include "swhost/code_page.h"
#include "swhost/drive.h"
#include "swhost/sink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swhost {

// Set of attribute codes (SwAttributeCode): bit (1 << code) for codes 0..31.
using AttributeSet = uint32_t;
constexpr AttributeSet AttributeBit(int32_t code) { return code >= 0 && code < 32 ? 1u << code : 0u; }

struct CharStyle {
    int32_t font = 0;       // a font number of the font table (0: none chosen)
    int32_t halfPoints = 0; // OutCharSize: the size in half points (20 is 10 pt)
    AttributeSet attributes = 0;
    bool Has(int32_t code) const { return (attributes & AttributeBit(code)) != 0; }
    bool operator==(const CharStyle &other) const {
        return font == other.font && halfPoints == other.halfPoints && attributes == other.attributes;
    }
    bool operator!=(const CharStyle &other) const { return !(*this == other); }
};

struct TabStop {
    int32_t kind;       // 1, or 4 for the ruler's second kind of stop
    int32_t fillChar;   // the record's character (46, '.')
    int32_t positionTw; // twips from the left margin
    // The second kind aligns the text after its tab on the record's
    // character, a decimal point, so that columns of figures line up on
    // their points; the first kind is a left stop.
    bool IsDecimal() const { return kind == SW_TAB_STOP_KIND_2; }
    // The character it aligns on: the record's own, '.' when that is not
    // printable ASCII.
    char DecimalChar() const { return fillChar > 0x20 && fillChar < 0x7F ? static_cast<char>(fillChar) : '.'; }
    bool operator==(const TabStop &other) const {
        return kind == other.kind && fillChar == other.fillChar && positionTw == other.positionTw;
    }
};

struct ParagraphStyle {
    int32_t alignment = SW_ALIGN_LEFT; // an SwAlignment
    int32_t indentTw = 0;              // first-line indent, may be negative
    int32_t lineSpacingTw = 240;       // 240 is single spacing of 12 pt lines
    std::vector<TabStop> tabStops;
};

// The field codes (SW_SPECIAL_PAGE_NUMBER, _DATE, _TIME) by name: "page",
// "date", "time", or "code-N"; and as the text outputs show them: "{page}".
std::string FieldName(int32_t code);
std::string FieldPlaceholder(int32_t code);
// Attribute codes (SwAttributeCode) by name: "underline", "bold", "italic",
// "superscript", "subscript"; "code-N" for any other code.
std::string AttributeName(int32_t code);
// Alignments (SwAlignment) by name: "left", "right", "center", "justify"
// (the values of HTML's align); "code-N" for any other code.
std::string AlignmentName(int32_t code);

struct FontEntry {
    int32_t number;
    std::string name; // decoded like the text
};

// What comes before the first line.
struct DocumentHead {
    std::string formatName; // what the filter wrote into the FileInfo
    std::vector<FontEntry> fonts;
    const CharDecoder *decoder = nullptr; // the text's, for other codes (tab fill characters)
};

// The entry of font `number` in `fonts` (its first, when listed twice), or null.
const FontEntry *FindFont(const std::vector<FontEntry> &fonts, int32_t number);

enum class ItemKind : uint8_t { kText, kTab, kField, kMark };

struct LineItem {
    ItemKind kind = ItemKind::kText;
    int32_t code = 0; // kField: a field code; kMark: the OutSpecial code
    CharStyle style;
    uint32_t textBegin = 0, textEnd = 0; // kText: its bytes in Line::text (set when the item closes)
};

// A line, or a part of an overlong one. Valid only during the call.
struct Line {
    const ParagraphStyle *style = nullptr;
    std::string_view text; // the text of every item, decoded (UTF-8 unless raw)
    const LineItem *items = nullptr;
    size_t itemCount = 0;
    bool hardBreak = false; // SW_SPECIAL_PARAGRAPH_END came before the break (on the last part)
    bool continues = false; // more of this line follows in the next part
    bool continued = false; // this part carries on the line of the part before
    // A space came as SW_SPECIAL_SPACE, as in body text; inside a header,
    // footer or text block every space comes as the character 0x20.
    bool bodySpace = false;

    const LineItem *begin() const { return items; }
    const LineItem *end() const { return items + itemCount; }
    bool empty() const { return itemCount == 0; }
    std::string_view TextOf(const LineItem &item) const {
        return text.substr(item.textBegin, item.textEnd - item.textBegin);
    }
    // Holds nothing to show: no field, no text but spaces and tabs. A line
    // that comes in parts is never blank.
    bool IsBlank() const;
};

// Receives the pieces of one document, in order: Head once, then Line for
// each line as it ends, then End once (only when the document went through).
class DocumentWriter {
public:
    virtual ~DocumentWriter() = default;
    virtual void Head(const DocumentHead &head) = 0;
    virtual void WriteLine(const Line &line) = 0;
    virtual void End() = 0;
};

// Turns the filter's calls into the pieces of a DocumentWriter. It is a Sink,
// so the drive can report to it like to any other; the drive's fast path
// calls it as this type, so the per-character methods are inline and final.
class LineAssembler : public Sink {
public:
    // Lines of more text bytes, or more items, than these are passed on in parts.
    static constexpr size_t kLinePartBytes = 64 * 1024;
    static constexpr size_t kLinePartItems = 8 * 1024;
    // A tab-stop group keeps at most this many stops (the filter sends 30 at most).
    static constexpr size_t kMaxTabStops = 256;

    LineAssembler(Encoding encoding, DocumentWriter &writer);
    // The same, owning its writer.
    LineAssembler(Encoding encoding, std::unique_ptr<DocumentWriter> writer);
    ~LineAssembler() override;
    LineAssembler(const LineAssembler &) = delete;
    LineAssembler &operator=(const LineAssembler &) = delete;

    // The way of almost every character: into the open text item. Whatever
    // else a character can mean (the first of a call, of a style, of a line;
    // one after the end) closes the text item, so OpenText decides it. It
    // throws nothing: a failure of the writer waits in TakeFailure.
    void OutChar(int32_t code) noexcept final {
        if (!textOpen_) {
            OutCharSlowly(code);
            return;
        }
        AppendGlyph(code);
    }
    void OutSpecial(int32_t code) noexcept final {
        if (code == SW_SPECIAL_SPACE) {
            bodySpace_ = true;
            OutChar(' ');
            return;
        }
        Special(code);
    }

    // The drive's OutChar and OutSpecial routines for an assembler: they find
    // it in the user words, which the drive sets to UserWords(), so that a
    // character costs no lookup. The other routines find it as any receiver.
    static void SW_CALL CharRoutine(int32_t code, uint32_t user1, uint32_t user2) noexcept {
        FromUserWords(user1, user2)->OutChar(code);
    }
    static void SW_CALL SpecialRoutine(int32_t code, uint32_t user1, uint32_t user2) noexcept {
        FromUserWords(user1, user2)->OutSpecial(code);
    }
    void UserWords(uint32_t *user1, uint32_t *user2) const {
        const uintptr_t address = reinterpret_cast<uintptr_t>(this);
        *user1 = static_cast<uint32_t>(address);
        *user2 = static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
    }
    // A failure of the writer met inside OutChar or OutSpecial, once; from
    // then on the assembler takes no more calls.
    std::exception_ptr TakeFailure() { return std::exchange(failure_, nullptr); }
    // The bytes of text taken so far, which the drive counts as the work of
    // the characters that reach the assembler without a lookup.
    uint64_t TextTaken() const { return textPassedOn_ + textSize_; }
    void OutCharSize(int32_t size) final;
    void OutTabStop(const TabStopRecord *stop) final;
    void OutBreak(int32_t kind, int32_t zero) final;
    void OutFontChange(int32_t font) final;
    void OutSpacing(int32_t a, int32_t b, int32_t c, int32_t d) final;
    void OutFontTableEntry(int32_t font, int32_t one, const char *name) final;
    void OutSetting(int32_t selector, int32_t a, int32_t b, int32_t c) final;
    void FileInfoWritten(const FileInfo &info, bool clobbered) final;
    void StreamReadReturned(uint16_t result) final;
    void EndDocument() final;
    // The outputs do not show it; final, so the drive's check goes away.
    void BadUser(const char *, uint32_t, uint32_t) final {}
    DriveResult DriveFrom(const FilterLibrary &filter, HostFile *file, const DriveOptions &options) final;

    const CharDecoder &decoder() const { return decoder_; }

private:
    static LineAssembler *FromUserWords(uint32_t user1, uint32_t user2) {
        return reinterpret_cast<LineAssembler *>(static_cast<uintptr_t>(static_cast<uint64_t>(user2) << 32 | user1));
    }
    bool OpenText() noexcept; // false after the end of the first pass
    void OutCharSlowly(int32_t code) noexcept;
    // Kept free of calls but the last, so that the hot path saves no registers.
    void AppendGlyph(int32_t code) noexcept {
        const CharDecoder::Glyph &glyph = decoder_.GlyphOf(code);
        // Size and position in locals: the text store may not alias them.
        const size_t at = textSize_;
        const size_t size = at + glyph.size;
        std::memcpy(text_.get() + at, glyph.bytes, sizeof glyph.bytes);
        textSize_ = size;
        if (size >= kLinePartBytes)
            PassOnPartNoThrow();
    }
    void PassOnPartNoThrow() noexcept;
    void Fail() noexcept;
    void Special(int32_t code) noexcept;
    void SpecialItem(int32_t code);
    void AddItem(ItemKind kind, int32_t code);
    void StyleChanged() { textOpen_ = false; }
    void CloseText() noexcept; // the last item's text ends here
    void SendLine(bool last);
    void SendHead();
    void CountFromAllSet();

    CharDecoder decoder_;
    std::unique_ptr<DocumentWriter> owned_;
    DocumentWriter &writer_;
    DocumentHead head_;
    bool headSent_ = false;

    // The line being read: its text, its items, its style.
    std::unique_ptr<char[]> text_;
    size_t textSize_ = 0;
    uint64_t textPassedOn_ = 0; // in the lines and parts handed on
    std::unique_ptr<LineItem[]> items_;
    size_t itemCount_ = 0;
    bool textOpen_ = false; // the last item is text of the current style, and nothing else is pending
    bool hardBreak_ = false;
    bool bodySpace_ = false;
    bool lineContinued_ = false; // a part of this line has been passed on
    ParagraphStyle lineStyle_;   // the style the line took at its first item

    ParagraphStyle style_; // in force now
    CharStyle charStyle_;
    std::array<int32_t, 32> attributeCounts_{};
    std::vector<TabStop> pendingStops_;
    bool ended_ = false;   // the first pass is over (or the writer failed)
    std::exception_ptr failure_;
    bool opening_ = false; // a read call has begun and sent no text yet
};

// Drive (swhost/drive.h) into a line assembler, calling it as a
// LineAssembler: the per-character methods are inline.
DriveResult Drive(const FilterLibrary &filter, HostFile *file, LineAssembler &assembler,
                  const DriveOptions &options = {});

} // namespace swhost

#endif
