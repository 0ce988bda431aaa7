// The document as a reader sees it, gathered from the filter's calls: the
// font table, then paragraphs of styled spans. The html, markdown, json and
// pandoc outputs render this model, so all of them agree on what the calls
// mean.
//
// How calls become the model:
// - OutChar and OutSpecial 6 (a space) add text to the current paragraph;
//   OutSpecial 1 a tab, 8/9/10 a page-number/date/time field, 3 a mark.
// - OutBreak ends the paragraph; OutSpecial 4 before it marks it as a hard
//   paragraph end. The break of kind 2 ends the document and adds no empty
//   paragraph of its own.
// - OutSetting 8 switches an attribute code on or off; the filter may switch
//   one code on twice (bits 0x40 and 0x80 both send code 4), so switches
//   are counted and an attribute holds while its count is above 0. A
//   VwStreamRead call tells the attributes afresh, as switches off from all
//   bits set, so its first switch-off starts the counts there.
// - OutSetting 12 and 13, OutSpacing 3 and a tab-stop group (OutSetting 21,
//   OutTabStop..., OutSetting 23) set the paragraph style. A paragraph takes
//   the style in force when its first span arrives (or at its end when it has
//   none): a setting met mid-paragraph applies from the next one.
// - Calls after the end of the first pass (the revisits of a trace drive)
//   are left out.
#ifndef SWHOST_DOCUMENT_MODEL_H
#define SWHOST_DOCUMENT_MODEL_H

#include "swhost/code_page.h"
#include "swhost/sink.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace swhost {

// The attribute codes of OutSetting 8 and what the outputs make of them.
enum AttributeCode : int32_t {
    kAttributeBold = 2,
    kAttributeItalic = 3,
    kAttributeUnderline = 4,
    kAttributeSuperscript = 10,
    kAttributeSubscript = 11,
};
// Set of attribute codes: bit (1 << code) for codes 0..31.
using AttributeSet = uint32_t;
constexpr AttributeSet AttributeBit(int32_t code) { return code >= 0 && code < 32 ? 1u << code : 0u; }

// The alignment codes of OutSetting 12.
enum AlignmentCode : int32_t {
    kAlignLeft = 1,
    kAlignRight = 2,
    kAlignCentre = 3,
    kAlignJustify = 4,
};

// The field codes of OutSpecial.
enum FieldCode : int32_t {
    kFieldPageNumber = 8,
    kFieldDate = 9,
    kFieldTime = 10,
};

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
};

struct ParagraphStyle {
    int32_t alignment = kAlignLeft;
    int32_t indentTw = 0;        // first-line indent, may be negative
    int32_t lineSpacingTw = 240; // 240 is single spacing of 12 pt lines
    std::vector<TabStop> tabStops;
};

struct Span {
    enum class Kind { kText, kTab, kField, kMark };
    Kind kind = Kind::kText;
    std::string text; // kText: the characters, decoded (UTF-8 unless raw)
    int32_t code = 0; // kField: a FieldCode; kMark: the OutSpecial code
    CharStyle style;
};

struct Paragraph {
    ParagraphStyle style;
    std::vector<Span> spans; // adjacent text of one style is one span
    bool hardBreak = false;  // OutSpecial 4 came before the break
    bool empty() const { return spans.empty(); }
};

struct FontEntry {
    int32_t number;
    std::string name; // decoded like the text
};

struct DocumentModel {
    std::string formatName; // what the filter wrote into the FileInfo
    std::vector<FontEntry> fonts;
    std::vector<Paragraph> paragraphs;
    // The name of font `number` in the table, or null.
    const FontEntry *FindFont(int32_t number) const;
};

// A sink that gathers the model; EndDocument hands it to Finish.
class DocumentCollector : public Sink {
public:
    explicit DocumentCollector(Encoding encoding) : decoder_(encoding) {}

    const DocumentModel &model() const { return model_; }

    void OutChar(int32_t code) override;
    void OutSpecial(int32_t code) override;
    void OutCharSize(int32_t size) override;
    void OutTabStop(const TabStopRecord *stop) override;
    void OutBreak(int32_t kind, int32_t zero) override;
    void OutFontChange(int32_t font) override;
    void OutSpacing(int32_t a, int32_t b, int32_t c, int32_t d) override;
    void OutFontTableEntry(int32_t font, int32_t one, const char *name) override;
    void OutSetting(int32_t selector, int32_t a, int32_t b, int32_t c) override;
    void FileInfoWritten(const FileInfo &info, bool clobbered) override;
    void StreamReadReturned(uint16_t result) override;
    void EndDocument() override;

protected:
    // Called once, when the document has gone through normally.
    virtual void Finish(const DocumentModel & /*model*/) {}

private:
    void AddSpan(Span::Kind kind, std::string_view text, int32_t code);
    void CountFromAllSet();
    void EndParagraph();

    CharDecoder decoder_;
    DocumentModel model_;
    Paragraph paragraph_;
    ParagraphStyle style_;
    CharStyle charStyle_;
    std::array<int32_t, 32> attributeCounts_{};
    std::vector<TabStop> pendingStops_;
    bool ended_ = false;   // the first pass is over
    bool opening_ = false; // a read call has begun and sent no text yet
};

} // namespace swhost

#endif
