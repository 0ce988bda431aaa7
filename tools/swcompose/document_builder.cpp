/*
 * Assembles a document in memory as the bytes a reader would find in the file. Two stores fill
 * separately: the parts before the body are kept as fields and serialized on request, while body
 * calls append their bytes to body_ at once, in call order. The first body byte closes the prelude
 * to changes, so that offsets worked out from its size stay true. Build joins both stores. Many
 * records take an optional count or length that replaces the computed one, which lets a test write
 * a record whose length disagrees with its content.
 */
#include "document_builder.h"

#include <stdexcept>

namespace swdoc {

namespace {

// Low byte first, so 0x1234 is appended as 34 12. PutWord does the same for the body.
void AppendWord(std::string &out, uint16_t word) {
    out.push_back(static_cast<char>(word & 0xFF));
    out.push_back(static_cast<char>(word >> 8));
}

// The zero byte becomes part of the result, so a length taken from it counts the terminator: "Hi"
// gives 3.
std::string Terminated(std::string_view text, bool terminate) {
    std::string out(text);
    if (terminate) out.push_back('\0');
    return out;
}

// Throws instead of narrowing, because 65536 bytes would otherwise be recorded as length 0.
uint16_t LengthOf(const std::string &bytes) {
    if (bytes.size() > 0xFFFF)
        throw std::invalid_argument("a text longer than 65535 bytes has no length word");
    return static_cast<uint16_t>(bytes.size());
}

// Indexed by code byte - SW_FIRST_CODE.
constexpr std::string_view kCodeNames[SW_CODE_COUNT] = {
    "skip",         "nothing-e1",  "tab-record",   "ruler-ref",
    "space-e4",     "space-e5",    "line-record",  "ruler",
    "special-e8",   "special-e9",  "break",        "soft-break",
    "nothing-ec",   "nothing-ed",  "end",          "paragraph-end",
    "space-f0",     "font-switch", "header-footer", "nothing-f3",
    "page-layout",  "nothing-f5",  "char-f6",      "text-block",
    "skip-f8",      "nothing-f9",  "tab",          "tab-variant",
    "skip-92",      "skip-byte-fd", "skip-byte-fe", "literal",
};

}  // namespace

namespace code {

// The check keeps the subtraction from going negative and indexing before the table.
std::string_view NameOf(uint8_t codeByte) {
    if (codeByte < SW_FIRST_CODE) throw std::invalid_argument("not a code byte");
    return kCodeNames[codeByte - SW_FIRST_CODE];
}

// The inverse of NameOf. The match is exact and case-sensitive, and an unknown name gives an empty
// result, not an exception.
std::optional<uint8_t> ByName(std::string_view name) {
    for (int i = 0; i < SW_CODE_COUNT; ++i)
        if (kCodeNames[i] == name) return static_cast<uint8_t>(SW_FIRST_CODE + i);
    return std::nullopt;
}

}  // namespace code

// Guards each setter of a prelude part. A part that grew after body bytes were added would shift
// them and falsify an earlier Offset or PadTo. The second check makes NoPrelude final: later
// prelude calls throw, a repeated NoPrelude included.
void DocumentBuilder::RequireBeforeBody(const char *what) const {
    if (!body_.empty())
        throw std::logic_error(std::string(what) + " must come before the first body byte");
    if (!writePrelude_)
        throw std::logic_error(std::string(what) + " contradicts a document without prelude");
}

// A shorter header is kept as given and filled with zeros only in PreludeBytes. A second call
// replaces the first.
DocumentBuilder &DocumentBuilder::Header(std::string_view bytes) {
    RequireBeforeBody("the header");
    if (bytes.size() > SW_FILE_HEADER_SIZE)
        throw std::invalid_argument("the header holds at most 200 bytes");
    header_ = std::string(bytes);
    return *this;
}

DocumentBuilder &DocumentBuilder::BeforeMarker(std::string_view bytes) {
    RequireBeforeBody("the bytes before the marker");
    beforeMarker_ = std::string(bytes);
    return *this;
}

// A length of 5 gets a block of five zero bytes, but a length of 0 still gets a block of one.
DocumentBuilder &DocumentBuilder::Prelude(uint8_t length) {
    return Prelude(length, std::string(length == 0 ? 1 : length, '\0'));
}

// The length byte and the block are stored independently and not compared, so they may disagree.
// preludeGiven_ records that the call was made, which NoPrelude could not tell from the values.
DocumentBuilder &DocumentBuilder::Prelude(uint8_t length, std::string_view block) {
    RequireBeforeBody("the prelude");
    preludeLength_ = length;
    preludeBlock_ = std::string(block);
    preludeGiven_ = true;
    return *this;
}

// Accepted only while no other part has been given. Build then returns the body alone and
// BodyOffset is 0.
DocumentBuilder &DocumentBuilder::NoPrelude() {
    RequireBeforeBody("no prelude");
    if (!header_.empty() || !beforeMarker_.empty() || preludeGiven_ || !fontEntries_.empty())
        throw std::logic_error("no prelude contradicts the parts before the body given already");
    writePrelude_ = false;
    return *this;
}

// The entry is serialized here, so later changes to the caller's object have no effect. Entries
// keep their call order; the separator before each is added by PreludeBytes and must not be
// included here.
DocumentBuilder &DocumentBuilder::Font(const FontEntry &entry) {
    RequireBeforeBody("a font entry");
    std::string out;
    AppendWord(out, entry.leadWord);
    out.push_back(static_cast<char>(entry.unusedByte));
    out.push_back(static_cast<char>(entry.fontNumber));
    out.append(entry.unused4.begin(), entry.unused4.end());
    AppendWord(out, entry.sizeWord);
    AppendWord(out, entry.attributeWord);
    AppendWord(out, entry.flagWord);
    out.append(entry.unused10.begin(), entry.unused10.end());
    out += Terminated(entry.name, entry.terminateName);
    fontEntries_.push_back(std::move(out));
    return *this;
}

DocumentBuilder &DocumentBuilder::Font(uint8_t fontNumber, std::string_view name) {
    FontEntry entry;
    entry.fontNumber = fontNumber;
    entry.name = std::string(name);
    return Font(entry);
}

// Writes four bytes and stops there, with no size, attributes or name.
DocumentBuilder &DocumentBuilder::ShortFont(uint16_t leadWord, uint8_t byte1, uint8_t byte2) {
    RequireBeforeBody("a font entry");
    std::string out;
    AppendWord(out, leadWord);
    out.push_back(static_cast<char>(byte1));
    out.push_back(static_cast<char>(byte2));
    fontEntries_.push_back(std::move(out));
    return *this;
}

// Nothing is checked. Even empty bytes count as an entry, leaving a lone separator in the output.
DocumentBuilder &DocumentBuilder::RawFontEntry(std::string_view bytes) {
    RequireBeforeBody("a font entry");
    fontEntries_.emplace_back(bytes);
    return *this;
}

// Drops the entries given so far, but a later Font call starts a table again. Without entries the
// body directly follows the prelude block.
DocumentBuilder &DocumentBuilder::NoFontTable() {
    RequireBeforeBody("no font table");
    fontEntries_.clear();
    return *this;
}

void DocumentBuilder::Put(std::string_view bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
}

void DocumentBuilder::PutWord(uint16_t word) {
    body_.push_back(static_cast<uint8_t>(word & 0xFF));
    body_.push_back(static_cast<uint8_t>(word >> 8));
}

// Bytes go in unescaped, so one of SW_FIRST_CODE or above lands in the body as a code. TypedText
// is the variant that keeps such bytes as characters.
DocumentBuilder &DocumentBuilder::Text(std::string_view bytes) {
    Put(bytes);
    return *this;
}

DocumentBuilder &DocumentBuilder::TypedText(std::string_view bytes) {
    for (char c : bytes) {
        const uint8_t byte = static_cast<uint8_t>(c);
        // A byte in the code range takes two body bytes, the literal code and then itself; lower
        // bytes take one.
        if (byte >= SW_FIRST_CODE) body_.push_back(SW_CODE_LITERAL);
        body_.push_back(byte);
    }
    return *this;
}

DocumentBuilder &DocumentBuilder::Raw(const Bytes &bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
}

DocumentBuilder &DocumentBuilder::Byte(uint8_t value) {
    body_.push_back(value);
    return *this;
}

DocumentBuilder &DocumentBuilder::Space() { return Byte(SW_SPACE_BYTE); }
DocumentBuilder &DocumentBuilder::LineEnd() { return Byte(SW_LINE_END_BYTE); }
DocumentBuilder &DocumentBuilder::Code(uint8_t codeByte) { return Byte(codeByte); }
DocumentBuilder &DocumentBuilder::ParagraphEnd() { return Byte(SW_CODE_PARAGRAPH_END); }
DocumentBuilder &DocumentBuilder::End() { return Byte(SW_CODE_END); }

// Skipping "abc" writes the code, 3 and the three bytes. With a count of 10 the same three bytes
// follow a 10, and the size limit no longer applies, since nothing is narrowed.
void DocumentBuilder::PutSkip(uint8_t codeByte, std::string_view skipped,
                              std::optional<uint8_t> count) {
    if (!count && skipped.size() > 0xFF)
        throw std::invalid_argument("a skip holds at most 255 bytes");
    Byte(codeByte);
    Byte(count ? *count : static_cast<uint8_t>(skipped.size()));
    Put(skipped);
}

DocumentBuilder &DocumentBuilder::Skip(std::string_view skipped, std::optional<uint8_t> count) {
    PutSkip(SW_CODE_SKIP, skipped, count);
    return *this;
}

DocumentBuilder &DocumentBuilder::SkipF8(std::string_view skipped, std::optional<uint8_t> count) {
    PutSkip(SW_CODE_SKIP_F8, skipped, count);
    return *this;
}

DocumentBuilder &DocumentBuilder::TabRecord(uint8_t kind, std::string_view extra,
                                            std::optional<uint16_t> length) {
    // The length word also counts the kind byte, so 65534 extra bytes give 65535, the largest
    // value it can hold. Three extra bytes give 4.
    if (!length && extra.size() >= 0xFFFF)
        throw std::invalid_argument("a tab record holds at most 65534 extra bytes");
    Byte(SW_CODE_TAB_RECORD);
    PutWord(length ? *length : static_cast<uint16_t>(extra.size() + 1));
    Byte(kind);
    Put(extra);
    return *this;
}

// A negative number is stored in two's complement: -1 becomes FF FF.
DocumentBuilder &DocumentBuilder::RulerRef(int16_t rulerNumber) {
    Byte(SW_CODE_RULER_REF);
    PutWord(static_cast<uint16_t>(rulerNumber));
    return *this;
}

// The record is always 11 bytes, code included, in this fixed order.
DocumentBuilder &DocumentBuilder::LineRecord(const LineRecordFields &fields) {
    Byte(SW_CODE_LINE_RECORD);
    Byte(fields.lineKind);
    PutWord(fields.unusedWord1);
    PutWord(fields.unusedWord2);
    PutWord(fields.levelWord);
    Byte(fields.unusedByte);
    Byte(fields.padOption);
    Byte(fields.lineFlags);
    return *this;
}

// Fields without a parameter here keep the defaults of LineRecordFields.
DocumentBuilder &DocumentBuilder::LineRecord(uint8_t lineKind, uint16_t levelWord,
                                             uint8_t padOption, uint8_t lineFlags) {
    LineRecordFields fields;
    fields.lineKind = lineKind;
    fields.levelWord = levelWord;
    fields.padOption = padOption;
    fields.lineFlags = lineFlags;
    return LineRecord(fields);
}

DocumentBuilder &DocumentBuilder::Ruler(const std::vector<RulerStop> &stops,
                                        std::optional<int16_t> byteCount) {
    // The word holds bytes, not stops, and is signed, so the limit keeps the product within
    // INT16_MAX. An empty list is valid and writes a count of 0.
    if (!byteCount && stops.size() > INT16_MAX / SW_RULER_STOP_SIZE)
        throw std::invalid_argument("too many stops for a 16-bit byte count");
    Byte(SW_CODE_RULER);
    PutWord(static_cast<uint16_t>(byteCount ? *byteCount : static_cast<int16_t>(stops.size() * SW_RULER_STOP_SIZE)));
    for (const RulerStop &stop : stops) {
        Byte(stop.kind);
        PutWord(static_cast<uint16_t>(stop.position));
    }
    return *this;
}

DocumentBuilder &DocumentBuilder::FontSwitch(uint8_t operand) {
    Byte(SW_CODE_FONT_SWITCH);
    return Byte(operand);
}

// Each of the three parts is preceded by its own length word. Both texts count their terminator
// when they have one; the trailer never gets one. LengthOf runs only for a part without an
// explicit length.
DocumentBuilder &DocumentBuilder::HeaderFooter(const HeaderFooterRecord &record) {
    const std::string first = Terminated(record.first, record.terminateTexts);
    const std::string second = Terminated(record.second, record.terminateTexts);
    Byte(SW_CODE_HEADER_FOOTER);
    Byte(record.unusedByte);
    PutWord(record.firstLength ? *record.firstLength : LengthOf(first));
    Put(first);
    PutWord(record.secondLength ? *record.secondLength : LengthOf(second));
    Put(second);
    PutWord(record.trailerLength ? *record.trailerLength : LengthOf(record.trailer));
    Put(record.trailer);
    return *this;
}

DocumentBuilder &DocumentBuilder::HeaderFooter(std::string_view first, std::string_view second,
                                               std::string_view trailer) {
    HeaderFooterRecord record;
    record.first = std::string(first);
    record.second = std::string(second);
    record.trailer = std::string(trailer);
    return HeaderFooter(record);
}

// Always 11 bytes with the code. The words go low byte first, so a left margin of 5760 is written
// 80 16.
DocumentBuilder &DocumentBuilder::PageLayout(int16_t indent, uint16_t word2, uint16_t leftMargin,
                                             uint16_t rightMargin, uint8_t alignment,
                                             uint8_t spacing) {
    Byte(SW_CODE_PAGE_LAYOUT);
    PutWord(static_cast<uint16_t>(indent));
    PutWord(word2);
    PutWord(leftMargin);
    PutWord(rightMargin);
    Byte(alignment);
    return Byte(spacing);
}

// The computed length includes the terminator, but not the word and byte before it.
DocumentBuilder &DocumentBuilder::TextBlock(const TextBlockRecord &record) {
    const std::string text = Terminated(record.text, record.terminateText);
    Byte(SW_CODE_TEXT_BLOCK);
    PutWord(record.unusedWord);
    Byte(record.unusedByte);
    PutWord(record.length ? *record.length : LengthOf(text));
    Put(text);
    return *this;
}

DocumentBuilder &DocumentBuilder::TextBlock(std::string_view text) {
    TextBlockRecord record;
    record.text = std::string(text);
    return TextBlock(record);
}

DocumentBuilder &DocumentBuilder::Tab() { return Byte(SW_CODE_TAB); }

DocumentBuilder &DocumentBuilder::TabVariant(uint16_t word1, uint16_t word2, uint8_t closing) {
    Byte(SW_CODE_TAB_VARIANT);
    PutWord(word1);
    PutWord(word2);
    return Byte(closing);
}

// Shorter content is filled up with zeros, so the record keeps its fixed size: 10 bytes of content
// are followed by 82 zeros.
DocumentBuilder &DocumentBuilder::Skip92(std::string_view content) {
    if (content.size() > SW_SKIP_92_SIZE)
        throw std::invalid_argument("the FC code skips exactly 92 bytes");
    Byte(SW_CODE_SKIP_92);
    Put(content);
    body_.insert(body_.end(), SW_SKIP_92_SIZE - content.size(), 0);
    return *this;
}

DocumentBuilder &DocumentBuilder::SkipByte(uint8_t skipped, uint8_t codeByte) {
    if (codeByte != SW_CODE_SKIP_BYTE_FD && codeByte != SW_CODE_SKIP_BYTE_FE)
        throw std::invalid_argument("a one-byte skip is FD or FE");
    Byte(codeByte);
    return Byte(skipped);
}

// Writes the literal code for any character, while TypedText does so only where it is needed.
DocumentBuilder &DocumentBuilder::Literal(uint8_t character) {
    Byte(SW_CODE_LITERAL);
    return Byte(character);
}

// The total counts from the start of the document, prelude included. After NoPrelude and 5 body
// bytes, padding to 2048 adds 2043. A total equal to the current size adds nothing; a smaller one
// must throw, as the unsigned difference would wrap.
DocumentBuilder &DocumentBuilder::PadTo(std::size_t total, uint8_t fill) {
    const std::size_t now = Offset();
    if (total < now)
        throw std::invalid_argument("cannot pad to " + std::to_string(total) +
                                    " bytes: the document already has " + std::to_string(now));
    body_.insert(body_.end(), total - now, fill);
    return *this;
}

Bytes DocumentBuilder::PreludeBytes() const {
    Bytes out;
    if (!writePrelude_) return out;
    out.assign(header_.begin(), header_.end());
    // Must run before anything else is appended, because it sizes the whole buffer to the header's
    // length.
    out.resize(SW_FILE_HEADER_SIZE, 0);
    out.insert(out.end(), beforeMarker_.begin(), beforeMarker_.end());
    out.push_back(SW_PRELUDE_MARKER);
    out.push_back(preludeLength_);
    out.insert(out.end(), preludeBlock_.begin(), preludeBlock_.end());
    // Each entry is led by a separator, and nothing is written after the last one to close the
    // table.
    for (const std::string &entry : fontEntries_) {
        out.push_back(SW_FONT_SEPARATOR);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

// Computes the size of PreludeBytes without building it, so a change to one needs the same change
// in the other. A five-byte prelude block alone gives 200 + 2 + 5 = 207; one ShortFont adds 1 + 4,
// making 212.
std::size_t DocumentBuilder::BodyOffset() const {
    if (!writePrelude_) return 0;
    // The marker and the length byte L around the bytes before the block.
    std::size_t size = SW_FILE_HEADER_SIZE + beforeMarker_.size() + 2 + preludeBlock_.size();
    for (const std::string &entry : fontEntries_) size += 1 + entry.size();
    return size;
}

// The position the next body byte will take, equal to the size Build would return now.
std::size_t DocumentBuilder::Offset() const { return BodyOffset() + body_.size(); }

// Changes nothing, so it can be called midway and again later. It adds no end code; the caller
// appends that with End.
std::vector<uint8_t> DocumentBuilder::Build() const {
    Bytes out = PreludeBytes();
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
}

}  // namespace swdoc
