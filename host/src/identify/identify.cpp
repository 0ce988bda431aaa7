// Identification in one reading: a state machine over the format's
// structure, fed the file in large blocks. Each mode reads what its part of
// the format needs and names the next; the body's text runs through a tight
// loop, skipped records are stepped over a block at a time.
#include "swhost/identify.h"

#include "swhost/host_file.h"

#include <swfilter/body_codes.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <string>
#include <string_view>

#if defined(SWHOST_HAVE_LIBMAGIC)
#include <magic.h>
#endif

namespace swhost {

namespace {

// The thresholds of docs/identify.md.
constexpr uint64_t kMarkerWindow = 4096;   // the marker lies this close after the header
constexpr size_t kMaxFontNameBytes = 64;   // a printer font's name before its zero byte
constexpr uint16_t kMaxFontSize = 1440;    // size words run from 1 to this
constexpr int kMaxRulerStops = 30;         // the stops a ruler holds
constexpr int16_t kMaxRulerNumber = 150;   // rulers a document numbers
constexpr uint16_t kMaxLevelWord = 8;      // outline levels of a line record
constexpr uint8_t kMaxLineKind = 3;
constexpr uint8_t kMaxAlignmentByte = SW_LAYOUT_CENTRE; // justify, left, right, centre
constexpr uint8_t kMaxSpacingByte = 12;    // line spacing in 120 twips: at most an inch
constexpr uint64_t kMaxLineBytes = 4096;   // text without a line end
constexpr uint64_t kMaxTrailer = 128;      // bytes after the end code: padding of a last DOS record
// A text's count of bytes left is 16 bits wide: a text that does not end
// where its length says runs on until the count comes round again.
constexpr uint32_t kTextCountWrap = 0x10000;
// Weighing the body. A flaw (a value out of range, a broken record, a stray
// control byte) weighs 1, a mark of plain text (line feed, tab...) more.
constexpr uint64_t kForeignAllowance = 16; // weight let pass whatever the length
constexpr uint64_t kForeignShare = 64;     // beyond that, at most one in this many body bytes
constexpr uint64_t kMarkWeight = 4;        // text files hold one in every line, documents none
constexpr uint64_t kSymbolShare = 8;       // code page symbols below 0x20: up to one in 8 text bytes
// So far from a document that the rest of the file need not be read.
constexpr uint64_t kHopelessBody = 4096, kHopelessShare = 8;
// What shows that a document began: a good printer font or header/footer
// definition, or this much text of words.
constexpr uint64_t kEvidenceTextBytes = 256;
constexpr uint64_t kSpaceShare = 16;       // words: a space in every 16 bytes of text at least
constexpr uint64_t kWordyTextBytes = 16;   // less text than this is too little to judge its words
// A line of words: this much text with a space, three quarters of it ASCII.
constexpr uint64_t kWordLineBytes = 8;
constexpr uint64_t kAsciiQuarters = 3;
// Lines of words are most of a document's lines with text: at least half,
// judged once there are this many.
constexpr uint64_t kJudgedLines = 4;
constexpr uint64_t kEvidenceWordLines = 2;
// A record that claims more than this (a header text, a tab record's
// bytes) is no document's: a file that ends inside it is judged by what
// came before it.
constexpr uint64_t kMaxRecordBytes = 4096;
constexpr size_t kMaxFindings = 8;         // findings kept; more are counted

bool IsControl(uint8_t byte) { return (byte >= 0x01 && byte <= 0x1F) || byte == 0x7F; }

// The control bytes of plain text and printer streams: a document ends its
// lines with 0x00 and tabs with a code, so these stand for another kind of
// file. The others below 0x20 are code page 437's symbols (the bullet 0x07,
// the section sign 0x15), which documents hold as characters.
bool IsTextMark(uint8_t byte) {
    return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x1A || byte == 0x1B;
}

bool IsPlainText(uint8_t byte) { return byte >= SW_SPACE_BYTE && byte < SW_FIRST_CODE && byte != 0x7F; }

// The end of the run of plain text from `p`, counting its spaces and its
// ASCII bytes. Most of a document is such runs, and every file of an
// archive is read here, so sixteen bytes are looked at a time where the
// processor can.
#if defined(__SSE2__)
// The bits set in a 16-bit mask, without asking for the processor's popcnt.
unsigned BitsIn16(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}
#endif

const uint8_t *SkipPlainText(const uint8_t *p, const uint8_t *end, uint64_t *spaces, uint64_t *ascii) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(SW_SPACE_BYTE);
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i lowest = _mm_set1_epi8(SW_SPACE_BYTE);
    const __m128i firstCode = _mm_set1_epi8(static_cast<char>(SW_FIRST_CODE));
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Unsigned comparisons by the maximum: max(b, x) == b means b >= x.
        const __m128i atLeastLowest = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lowest), bytes);
        const __m128i isCode = _mm_cmpeq_epi8(_mm_max_epu8(bytes, firstCode), bytes);
        const __m128i isDel = _mm_cmpeq_epi8(bytes, del);
        const unsigned stops = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(atLeastLowest, _mm_set1_epi8(-1)),
                                           _mm_or_si128(isCode, isDel))));
        unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
        unsigned low = ~static_cast<unsigned>(_mm_movemask_epi8(bytes)) & 0xFFFFu; // below 0x80
        if (stops != 0) {
            const unsigned taken = static_cast<unsigned>(__builtin_ctz(stops));
            const unsigned before = (1u << taken) - 1;
            *spaces += BitsIn16(blanks & before);
            *ascii += BitsIn16(low & before);
            return p + taken;
        }
        *spaces += BitsIn16(blanks);
        *ascii += BitsIn16(low);
        p += 16;
    }
#endif
    for (; p < end && IsPlainText(*p); ++p) {
        *spaces += *p == SW_SPACE_BYTE;
        *ascii += *p < 0x80;
    }
    return p;
}

std::string At(uint64_t offset) { return " at byte " + std::to_string(offset); }

// "24 KB", "300 bytes": sizes as a user reads them.
std::string Amount(uint64_t bytes) {
    if (bytes < 10 * 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    if (bytes < 10 * 1024 * 1024)
        return std::to_string((bytes + 512) / 1024) + " KB";
    return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
}

std::string Hex(uint8_t byte) {
    const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

class Scanner {
public:
    void Feed(const uint8_t *data, size_t size);
    // The verdict is in: the rest of the file need not be read.
    bool done() const { return decided_; }
    // `size`: the file's, which may be more than was read.
    Identification Finish(uint64_t size);

private:
    enum class Mode {
        kHeader,
        kSeekMarker,
        kPreludeLength,
        kPreludeBlock,
        kTableMarker,
        kFontFields,
        kFontName,
        kFontSeparator,
        kBody,
        kOperands,    // a code's fixed operands, gathered into operands_
        kSkipRecord,  // bytes a record skips
        kText,        // a header/footer or text block text
        kTextLength,  // the length word after a text
        kLineRecordNext,
        kAfterEnd,
    };
    // What the words gathered after a text are.
    enum class TextPart { kFirst, kSecond, kTrailer, kBlock };

    void Step(uint8_t byte);
    void Body(uint8_t byte);
    void Character(uint8_t byte); // a byte of text below 0xE0, in the body or a text
    void Gather(size_t count);    // operands of code_
    void Operands();
    void StartText(TextPart part, uint16_t length);
    void TextEnded();
    void EndOfFontTable(uint8_t byte);
    // Something an intact document does not hold: a finding that makes a
    // document damaged, and weight against the file being one.
    template <typename Describe> void Flaw(uint64_t offset, uint64_t weight, Describe describe);
    void AddWeight(uint64_t weight);
    void CheckHopeless();
    void LineEnded();
    void TakeLine(); // the line's text, for the evidence of lines of words
    uint64_t ForeignWeight() const {
        const uint64_t symbolRoom = textBytes_ / kSymbolShare;
        return foreign_ + (symbols_ > symbolRoom ? symbols_ - symbolRoom : 0);
    }
    // Text of words, as a document's is: a space in every few bytes.
    bool Wordy() const { return textBytes_ < kWordyTextBytes || spaces_ * kSpaceShare >= textBytes_; }
    // Most lines with text are lines of words: what a file with no end, or
    // with more after its end, must show to be taken for a document.
    bool LinesOfWords() const { return textLines_ < kJudgedLines || wordLines_ * 2 >= textLines_; }
    // The body read is mostly what documents do not hold.
    bool BodyForeign() const {
        const uint64_t weight = ForeignWeight();
        return (weight > kForeignAllowance && weight * kForeignShare > bodyBytes_) || (!Wordy() && !goodDefinition_);
    }
    std::string ForeignReason() const;
    // The verdict on a body that is not a document's, at the byte it is about.
    void Foreign() {
        const uint64_t weight = ForeignWeight();
        const bool byWeight = weight > kForeignAllowance && weight * kForeignShare > bodyBytes_;
        Decide(Verdict::kNotDocument, byWeight ? firstForeignAt_ : result_.bodyOffset, ForeignReason());
    }
    bool StrongEvidence() const {
        return goodDefinition_ || (textBytes_ >= kEvidenceTextBytes && wordLines_ > 0 && Wordy());
    }
    // Enough to tell a document that the file's end or a little else cut short.
    bool Evidence() const { return StrongEvidence() || wordLines_ >= kEvidenceWordLines; }
    // A record longer than any document's: what it holds shows nothing.
    void LongRecord() {
        longRecordAt_ = codeAt_;
        strongBeforeLong_ = StrongEvidence();
        evidenceBeforeLong_ = Evidence();
    }
    // The verdict is made now and reading stops.
    void Decide(Verdict verdict, uint64_t offset, const std::string &reason);
    void EndsEarly(uint64_t size, const std::string &where);
    void AfterEnd(uint64_t size);
    uint16_t Word(size_t at) const { return static_cast<uint16_t>(operands_[at] | operands_[at + 1] << 8); }
    std::string RecordName() const;
    // The record being read and where it starts, for a finding; named only
    // when a fault is told, as most records have none.
    std::string RecordHere() const { return RecordName() + At(codeAt_); }

    Mode mode_ = Mode::kHeader;
    bool decided_ = false;
    uint64_t pos_ = 0; // of the byte being read
    Identification result_;
    size_t findingCount_ = 0;

    uint64_t markerAt_ = 0;
    uint32_t preludeLeft_ = 0;
    int fontEntries_ = 0;
    uint64_t fontAt_ = 0;
    size_t fontNameBytes_ = 0;
    size_t fontNameControls_ = 0;

    uint8_t code_ = 0;       // the code whose operands are read
    uint64_t codeAt_ = 0;
    uint8_t operands_[SW_FONT_ENTRY_NAME] = {};
    size_t operandsHave_ = 0, operandsWant_ = 0;
    uint64_t skipLeft_ = 0;  // kSkipRecord
    uint32_t textLeft_ = 0;  // kText: the text's count of bytes to come
    bool textOverrun_ = false;
    uint64_t longRecordAt_ = UINT64_MAX; // the record LongRecord() saw, and the evidence before it
    bool strongBeforeLong_ = false, evidenceBeforeLong_ = false;
    int rulerStopsLeft_ = 0;
    bool rulerFlawed_ = false; // the ruler being read has been found broken
    TextPart textPart_ = TextPart::kFirst;
    uint16_t textLength_ = 0;
    RunningTextCollector runningTexts_;
    uint8_t lastTextByte_ = 0;
    uint64_t endAt_ = 0;

    bool goodDefinition_ = false; // a printer font or a header/footer that holds
    // Body bytes read (skipped ones not counted), and those of them that
    // are text; the weight of what documents do not hold among them.
    uint64_t bodyBytes_ = 0, textBytes_ = 0, asciiBytes_ = 0, spaces_ = 0, symbols_ = 0;
    uint64_t foreign_ = 0, firstForeignAt_ = 0;
    uint64_t lineEnds_ = 0, lineBytes_ = 0, textLines_ = 0, wordLines_ = 0;
    // The counts at the start of the line being read.
    uint64_t lineStartText_ = 0, lineStartAscii_ = 0, lineStartSpaces_ = 0;
    bool longLine_ = false; // the line being read has been counted as too long
    uint64_t textBytesAtCode_ = 0, foreignAtCode_ = 0; // at the start of a definition
};

std::string Scanner::RecordName() const {
    switch (code_) {
    case SW_CODE_SKIP:
    case SW_CODE_SKIP_F8:
    case SW_CODE_SKIP_92:
    case SW_CODE_SKIP_BYTE_FD:
    case SW_CODE_SKIP_BYTE_FE:
        return "a record skipped";
    case SW_CODE_TAB_RECORD:
    case SW_CODE_TAB_VARIANT:
        return "a tab";
    case SW_CODE_RULER_REF:
        return "a ruler reference";
    case SW_CODE_LINE_RECORD:
        return "a line's settings";
    case SW_CODE_RULER:
        return "a ruler";
    case SW_CODE_FONT_SWITCH:
        return "a font change";
    case SW_CODE_HEADER_FOOTER:
        return "a header or footer";
    case SW_CODE_PAGE_LAYOUT:
        return "a page layout";
    case SW_CODE_TEXT_BLOCK:
        return "a text block";
    case SW_CODE_LITERAL:
        return "a character";
    default:
        return "a record";
    }
}

void Scanner::Decide(Verdict verdict, uint64_t offset, const std::string &reason) {
    result_.verdict = verdict;
    if (verdict == Verdict::kNotDocument)
        result_.findings.clear(); // flaws of what is no document say nothing
    result_.findings.insert(result_.findings.begin(), {offset, reason});
    decided_ = true;
}

void Scanner::AddWeight(uint64_t weight) {
    if (foreign_ == 0)
        firstForeignAt_ = pos_;
    foreign_ += weight;
    CheckHopeless();
}

// Looked at on bytes of their own (a flaw, a line end, every 64th symbol),
// never where a block of the file happens to end, so that the verdict does
// not depend on how the file is read.
void Scanner::CheckHopeless() {
    if (bodyBytes_ < kHopelessBody || decided_)
        return;
    if (ForeignWeight() * kHopelessShare > bodyBytes_)
        Decide(Verdict::kNotDocument, firstForeignAt_, ForeignReason());
    // Text with a space in fewer than a quarter of the bytes words have them.
    else if (!goodDefinition_ && spaces_ * kSpaceShare * 4 < textBytes_)
        Decide(Verdict::kNotDocument, result_.bodyOffset, ForeignReason());
}

template <typename Describe> void Scanner::Flaw(uint64_t offset, uint64_t weight, Describe describe) {
    if (result_.findings.size() < kMaxFindings)
        result_.findings.push_back({offset, describe()});
    ++findingCount_;
    AddWeight(weight);
}

std::string Scanner::ForeignReason() const {
    const std::string between = " between byte " + std::to_string(result_.bodyOffset) + " and byte " + std::to_string(pos_);
    const uint64_t weight = ForeignWeight();
    if (weight > kForeignAllowance && weight * kForeignShare > bodyBytes_)
        return "mostly bytes that documents do not hold (control characters, values out of range) between byte " +
               std::to_string(firstForeignAt_) + " and byte " + std::to_string(pos_) +
               ": plain text, or data of another kind";
    if (!Wordy() && !goodDefinition_)
        return std::to_string(textBytes_) + " bytes of text with " + std::to_string(spaces_) +
               (spaces_ == 1 ? " space" : " spaces") + between + ": not the words of a document";
    return "only " + std::to_string(wordLines_) + " of its " + std::to_string(textLines_) + " lines of text" + between +
           " are lines of words: too few for a document";
}

void Scanner::TakeLine() {
    const uint64_t text = textBytes_ - lineStartText_, spaces = spaces_ - lineStartSpaces_,
                   ascii = asciiBytes_ - lineStartAscii_;
    textLines_ += text > 0;
    if (text >= kWordLineBytes && spaces > 0 && spaces * kSpaceShare >= text && ascii * 4 >= text * kAsciiQuarters)
        ++wordLines_;
    lineStartText_ = textBytes_;
    lineStartSpaces_ = spaces_;
    lineStartAscii_ = asciiBytes_;
}

void Scanner::LineEnded() {
    ++lineEnds_;
    TakeLine();
    CheckHopeless();
    lineBytes_ = 0;
    longLine_ = false;
}

void Scanner::Feed(const uint8_t *data, size_t size) {
    const uint8_t *p = data;
    const uint8_t *const end = data + size;
    while (p < end && !decided_) {
        if (mode_ == Mode::kBody) {
            // The run of plain text: printable bytes and the code pages' letters.
            const uint8_t *run = p;
            p = SkipPlainText(p, end, &spaces_, &asciiBytes_);
            const uint64_t length = static_cast<uint64_t>(p - run);
            pos_ += length;
            bodyBytes_ += length;
            textBytes_ += length;
            lineBytes_ += length;
            if (lineBytes_ > kMaxLineBytes && !longLine_) {
                // Lines of a page are short; text files run on without the line end.
                longLine_ = true;
                Flaw(pos_, 1, [this] {
                    return "more than " + std::to_string(kMaxLineBytes) + " bytes of text without a line end" + At(pos_);
                });
                if (decided_)
                    break;
            }
            if (p == end)
                break;
        } else if (mode_ == Mode::kSkipRecord || mode_ == Mode::kAfterEnd ||
                   (mode_ == Mode::kHeader && pos_ < SW_FILE_HEADER_SIZE)) {
            // Bytes nothing is asked of, stepped over in one go.
            uint64_t wanted = mode_ == Mode::kSkipRecord ? skipLeft_
                              : mode_ == Mode::kHeader  ? SW_FILE_HEADER_SIZE - pos_
                                                        : static_cast<uint64_t>(end - p);
            const uint64_t step = std::min<uint64_t>(wanted, static_cast<uint64_t>(end - p));
            p += step;
            pos_ += step;
            if (mode_ == Mode::kSkipRecord) {
                skipLeft_ -= step;
                if (skipLeft_ == 0) {
                    mode_ = Mode::kBody;
                    if (code_ == SW_CODE_HEADER_FOOTER)
                        TextEnded(); // the trailer, which ends the definition
                }
            } else if (mode_ == Mode::kHeader && pos_ == SW_FILE_HEADER_SIZE) {
                mode_ = Mode::kSeekMarker;
            }
            continue;
        }
        Step(*p);
        ++p;
        ++pos_;
    }
}

// Taken into Feed's loop: a call for every byte of the codes and their
// operands cost a third of the time over documents dense with codes.
__attribute__((always_inline)) inline void Scanner::Step(uint8_t byte) {
    switch (mode_) {
    case Mode::kHeader:
        mode_ = Mode::kSeekMarker;
        [[fallthrough]];
    case Mode::kSeekMarker:
        if (byte == SW_PRELUDE_MARKER) {
            markerAt_ = pos_;
            mode_ = Mode::kPreludeLength;
        } else if (pos_ >= SW_FILE_HEADER_SIZE + kMarkerWindow) {
            Decide(Verdict::kNotDocument, pos_,
                   "no document starts within " + Amount(kMarkerWindow) + " after the 200-byte header (no byte 0xDA there)");
        }
        return;
    case Mode::kPreludeLength:
        preludeLeft_ = byte == 0 ? 1 : byte;
        mode_ = Mode::kPreludeBlock;
        return;
    case Mode::kPreludeBlock:
        if (--preludeLeft_ == 0)
            mode_ = Mode::kTableMarker;
        return;
    case Mode::kFontFields:
        operands_[operandsHave_++] = byte;
        if (operandsHave_ == SW_WORD_SIZE)
            operandsWant_ = static_cast<int16_t>(Word(SW_FONT_ENTRY_LEAD_WORD)) <= SW_FONT_SHORT_LEAD
                                ? SW_FONT_SHORT_ENTRY_SIZE
                                : SW_FONT_ENTRY_NAME;
        if (operandsHave_ < SW_WORD_SIZE || operandsHave_ < operandsWant_)
            return;
        if (operandsWant_ == SW_FONT_SHORT_ENTRY_SIZE) {
            ++fontEntries_;
            mode_ = Mode::kFontSeparator;
            return;
        }
        result_.fontSizes.push_back({operands_[SW_FONT_ENTRY_NUMBER], Word(SW_FONT_ENTRY_SIZE_WORD)});
        if (Word(SW_FONT_ENTRY_SIZE_WORD) == 0 || Word(SW_FONT_ENTRY_SIZE_WORD) > kMaxFontSize)
            Flaw(fontAt_ + 1 + SW_FONT_ENTRY_SIZE_WORD, 1, [this] {
                return "printer font " + std::to_string(fontEntries_ + 1) + At(fontAt_) + " has the size " +
                       std::to_string(Word(SW_FONT_ENTRY_SIZE_WORD)) + ", outside 1 to " + std::to_string(kMaxFontSize);
            });
        fontNameBytes_ = 0;
        fontNameControls_ = 0;
        mode_ = Mode::kFontName;
        return;
    case Mode::kFontName:
        if (byte != 0) {
            lastTextByte_ = byte;
            fontNameControls_ += IsControl(byte);
            if (++fontNameBytes_ > kMaxFontNameBytes) {
                // The filter would read on to a zero byte: no font list is like that.
                const std::string reason = "its list of printer fonts cannot be read: the name of font " +
                                           std::to_string(fontEntries_ + 1) + At(fontAt_) + " runs over " +
                                           std::to_string(kMaxFontNameBytes) + " bytes";
                Decide(goodDefinition_ ? Verdict::kDamaged : Verdict::kNotDocument, fontAt_, reason);
            }
            return;
        }
        ++fontEntries_;
        // The one-byte names 1, 2 and 3 stand for the printer's own faces.
        if (fontNameBytes_ == 1 && lastTextByte_ <= 3)
            fontNameControls_ = 0;
        if (fontNameControls_ > 0)
            Flaw(fontAt_, fontNameControls_, [this] {
                return "the name of printer font " + std::to_string(fontEntries_) + At(fontAt_) + " holds " +
                       std::to_string(fontNameControls_) + " control " +
                       (fontNameControls_ == 1 ? "character" : "characters");
            });
        else if (fontNameBytes_ > 0 && Word(SW_FONT_ENTRY_SIZE_WORD) != 0 && Word(SW_FONT_ENTRY_SIZE_WORD) <= kMaxFontSize)
            goodDefinition_ = true;
        if (!decided_)
            mode_ = Mode::kFontSeparator;
        return;
    case Mode::kTableMarker: // the first separator, or the first body byte
    case Mode::kFontSeparator:
        if (byte == SW_FONT_SEPARATOR && fontEntries_ < SW_FONT_SLOT_COUNT) {
            fontAt_ = pos_;
            operandsHave_ = 0;
            mode_ = Mode::kFontFields;
        } else {
            EndOfFontTable(byte);
        }
        return;
    case Mode::kBody:
        Body(byte);
        return;
    case Mode::kOperands:
        ++bodyBytes_;
        operands_[operandsHave_++] = byte;
        if (operandsHave_ == operandsWant_)
            Operands();
        return;
    case Mode::kText:
        // Every byte but 0x00 is a character here, codes too.
        ++bodyBytes_;
        runningTexts_.Byte(byte);
        if (byte >= SW_FIRST_CODE) {
            ++textBytes_;
            ++lineBytes_;
        } else {
            Character(byte);
        }
        if (--textLeft_ == 0) {
            if (byte == SW_LINE_END_BYTE) {
                TextEnded();
            } else {
                // The text ends only at a zero byte: the count goes round.
                textLeft_ = kTextCountWrap;
                if (!textOverrun_) {
                    textOverrun_ = true;
                    Flaw(pos_, 1, [this] {
                        return RecordHere() + " runs past its length of " + std::to_string(textLength_) +
                               " bytes, and what follows reads as its text";
                    });
                }
            }
        }
        return;
    case Mode::kTextLength:
        ++bodyBytes_;
        operands_[operandsHave_++] = byte;
        if (operandsHave_ == SW_WORD_SIZE) {
            const uint16_t length = Word(0);
            if (textPart_ == TextPart::kFirst)
                StartText(TextPart::kSecond, length);
            else
                StartText(TextPart::kTrailer, length);
        }
        return;
    case Mode::kLineRecordNext:
        // A break or a definition right after a line record belongs to it.
        mode_ = Mode::kBody;
        if (byte == SW_CODE_BREAK || byte == SW_CODE_SOFT_BREAK || byte == SW_CODE_HEADER_FOOTER) {
            ++bodyBytes_;
            return;
        }
        Body(byte);
        return;
    case Mode::kSkipRecord:
    case Mode::kAfterEnd:
        return;
    }
}

void Scanner::EndOfFontTable(uint8_t byte) {
    result_.bodyOffset = pos_;
    mode_ = Mode::kBody;
    Body(byte);
}

void Scanner::Character(uint8_t byte) {
    if (byte == SW_LINE_END_BYTE) {
        LineEnded();
        return;
    }
    ++lineBytes_;
    ++textBytes_;
    if (IsTextMark(byte)) {
        Flaw(pos_, kMarkWeight, [&] { return "a stray control character " + Hex(byte) + At(pos_); });
    } else if (IsControl(byte)) {
        if ((++symbols_ & 63) == 0)
            CheckHopeless();
    } else {
        spaces_ += byte == SW_SPACE_BYTE;
        asciiBytes_ += byte < 0x80;
    }
}

void Scanner::Body(uint8_t byte) {
    ++bodyBytes_;
    if (byte < SW_FIRST_CODE) {
        Character(byte);
        return;
    }
    code_ = byte;
    codeAt_ = pos_;
    switch (byte) {
    case SW_CODE_SKIP:
    case SW_CODE_SKIP_F8:
    case SW_CODE_FONT_SWITCH:
    case SW_CODE_SKIP_BYTE_FD:
    case SW_CODE_SKIP_BYTE_FE:
    case SW_CODE_LITERAL:
        Gather(SW_BYTE_SIZE);
        return;
    case SW_CODE_RULER_REF:
    case SW_CODE_RULER:
        Gather(SW_WORD_SIZE);
        return;
    case SW_CODE_TAB_RECORD:
        Gather(SW_WORD_SIZE + SW_BYTE_SIZE); // the length and the kind byte
        return;
    case SW_CODE_HEADER_FOOTER:
        Gather(SW_HEADER_FOOTER_HEAD_SIZE);
        return;
    case SW_CODE_TEXT_BLOCK:
        Gather(SW_TEXT_BLOCK_HEAD_SIZE);
        return;
    case SW_CODE_TAB_VARIANT:
        Gather(SW_TAB_VARIANT_SIZE);
        return;
    case SW_CODE_LINE_RECORD:
        Gather(SW_LINE_RECORD_SIZE);
        return;
    case SW_CODE_PAGE_LAYOUT:
        Gather(SW_PAGE_LAYOUT_SIZE);
        return;
    case SW_CODE_SKIP_92:
        skipLeft_ = SW_SKIP_92_SIZE;
        mode_ = Mode::kSkipRecord;
        return;
    case SW_CODE_END:
        TakeLine();
        endAt_ = pos_;
        mode_ = Mode::kAfterEnd;
        return;
    case SW_CODE_PARAGRAPH_END:
    case SW_CODE_BREAK:
        LineEnded();
        return;
    case SW_CODE_SPACE_E4:
    case SW_CODE_SPACE_E5:
    case SW_CODE_SPACE_F0:
    case SW_CODE_TAB:
        ++spaces_; // words apart, as a space sets them
        return;
    default:
        return; // codes without operands
    }
}

void Scanner::Gather(size_t count) {
    operandsHave_ = 0;
    operandsWant_ = count;
    mode_ = Mode::kOperands;
}

void Scanner::Operands() {
    mode_ = Mode::kBody;
    switch (code_) {
    case SW_CODE_SKIP:
    case SW_CODE_SKIP_F8:
        skipLeft_ = operands_[0];
        if (skipLeft_ > 0)
            mode_ = Mode::kSkipRecord;
        return;
    case SW_CODE_TAB_RECORD: {
        // The length counts the kind byte; the rest is skipped, a count
        // below 1 (as a signed word) skipping nothing.
        const int16_t length = static_cast<int16_t>(Word(0)); // the kind byte follows
        if (length <= 0)
            Flaw(codeAt_, 1, [&] { return RecordHere() + " is broken: its length is " + std::to_string(length); });
        if (length > 1) {
            skipLeft_ = static_cast<uint64_t>(length - 1);
            mode_ = Mode::kSkipRecord;
            if (skipLeft_ > kMaxRecordBytes)
                LongRecord();
        }
        return;
    }
    case SW_CODE_RULER_REF: {
        const int16_t number = static_cast<int16_t>(Word(0));
        if (number < 0 || number > kMaxRulerNumber)
            Flaw(codeAt_, 1, [&] {
                return RecordHere() + " names ruler " + std::to_string(number) + ", outside 0 to " +
                       std::to_string(kMaxRulerNumber);
            });
        return;
    }
    case SW_CODE_RULER: {
        // The byte count, then the stops, each looked at as it comes. A
        // count that is no multiple of 3 leaves its last bytes to the body.
        if (rulerStopsLeft_ == 0) {
            const int16_t count = static_cast<int16_t>(Word(0));
            rulerFlawed_ = count < 0 || count % SW_RULER_STOP_SIZE != 0 || count > SW_RULER_STOP_SIZE * kMaxRulerStops;
            if (count < 0 || count % SW_RULER_STOP_SIZE != 0)
                Flaw(codeAt_, 1, [&] {
                    return RecordHere() + " is broken: its length of " + std::to_string(count) +
                           " bytes is not 3 bytes for each of its tab stops";
                });
            else if (count > SW_RULER_STOP_SIZE * kMaxRulerStops)
                Flaw(codeAt_, 1, [&] {
                    return RecordHere() + " has " + std::to_string(count / SW_RULER_STOP_SIZE) + " tab stops, more than " +
                           std::to_string(kMaxRulerStops);
                });
            rulerStopsLeft_ = count > 0 ? count / SW_RULER_STOP_SIZE : 0;
        } else {
            const uint8_t kind = operands_[SW_RULER_STOP_KIND];
            const int16_t position = static_cast<int16_t>(Word(SW_RULER_STOP_POSITION));
            // One broken ruler is one flaw, however many stops it breaks.
            if ((kind > 2 || position < 0) && !rulerFlawed_ && (rulerFlawed_ = true))
                Flaw(pos_ - 2, 1, [&] {
                    return RecordHere() + " has a tab stop of kind " + std::to_string(kind) + " at " +
                           std::to_string(position) + " twips (kinds are 0 to 2, positions 0 or more)";
                });
            --rulerStopsLeft_;
        }
        if (rulerStopsLeft_ > 0)
            Gather(SW_RULER_STOP_SIZE);
        return;
    }
    case SW_CODE_HEADER_FOOTER:
        textBytesAtCode_ = textBytes_;
        foreignAtCode_ = foreign_;
        StartText(TextPart::kFirst, Word(SW_HEADER_FOOTER_FIRST_LENGTH));
        return;
    case SW_CODE_TEXT_BLOCK:
        StartText(TextPart::kBlock, Word(SW_TEXT_BLOCK_LENGTH));
        return;
    case SW_CODE_LINE_RECORD: {
        const uint8_t lineKind = operands_[SW_LINE_RECORD_KIND];
        const uint16_t level = Word(SW_LINE_RECORD_LEVEL);
        const uint8_t padOption = operands_[SW_LINE_RECORD_PAD];
        const uint8_t lineFlags = operands_[SW_LINE_RECORD_FLAGS];
        if (lineKind > kMaxLineKind || level > kMaxLevelWord || padOption > 1 || lineFlags > 1)
            Flaw(codeAt_, 1, [&] {
                return RecordHere() + " are out of range: kind " + std::to_string(lineKind) + ", level " +
                       std::to_string(level) + ", pad " + std::to_string(padOption) + ", flags " +
                       std::to_string(lineFlags) + " (0 to " + std::to_string(kMaxLineKind) + ", 0 to " +
                       std::to_string(kMaxLevelWord) + ", 0 or 1, 0 or 1)";
            });
        LineEnded();
        mode_ = Mode::kLineRecordNext;
        return;
    }
    case SW_CODE_PAGE_LAYOUT: {
        const uint16_t left = Word(SW_PAGE_LAYOUT_LEFT_MARGIN), right = Word(SW_PAGE_LAYOUT_RIGHT_MARGIN);
        const uint8_t alignment = operands_[SW_PAGE_LAYOUT_ALIGNMENT], spacing = operands_[SW_PAGE_LAYOUT_SPACING];
        if (left >= right)
            Flaw(codeAt_, 1, [&] {
                return RecordHere() + " puts the left margin (" + std::to_string(left) +
                       " twips) at or right of the right one (" + std::to_string(right) + ")";
            });
        if (alignment > kMaxAlignmentByte || spacing > kMaxSpacingByte)
            Flaw(codeAt_, 1, [&] {
                return RecordHere() + " has the alignment " + std::to_string(alignment) + " and the line spacing " +
                       std::to_string(spacing) + " (0 to " + std::to_string(kMaxAlignmentByte) + " and 0 to " +
                       std::to_string(kMaxSpacingByte) + ")";
            });
        return;
    }
    default:
        return; // FB, F1, FD, FE, FF: any operand will do
    }
}

void Scanner::StartText(TextPart part, uint16_t length) {
    textPart_ = part;
    textLength_ = length;
    if (part == TextPart::kTrailer) {
        // Skipped by a signed count: one below 1 skips nothing.
        const int16_t count = static_cast<int16_t>(length);
        if (count < 0)
            Flaw(pos_ - 1, 1, [&] { return RecordHere() + " ends with the length " + std::to_string(count); });
        skipLeft_ = count > 0 ? static_cast<uint64_t>(count) : 0;
        if (skipLeft_ == 0)
            TextEnded();
        else
            mode_ = Mode::kSkipRecord;
        return;
    }
    if (length == 0 && part == TextPart::kSecond) {
        // An empty second text ends with the first.
        operandsHave_ = 0;
        mode_ = Mode::kTextLength;
        return;
    }
    textOverrun_ = false;
    textLeft_ = length;
    if (length > kMaxRecordBytes)
        LongRecord();
    if (length == 0) {
        // Its count starts below what the first byte takes: it goes round.
        textLeft_ = kTextCountWrap;
        textOverrun_ = true;
        LongRecord();
        Flaw(codeAt_, 1, [&] { return RecordHere() + " has a text of length 0, and what follows reads as its text"; });
    }
    lineBytes_ = 0;
    mode_ = Mode::kText;
    runningTexts_.Begin(part == TextPart::kFirst    ? RunningTextKind::kHeader
                        : part == TextPart::kSecond ? RunningTextKind::kFooter
                                                    : RunningTextKind::kTextBlock,
                        pos_ + 1);
}

// The end of a text as its length gives it, or of a whole definition.
void Scanner::TextEnded() {
    runningTexts_.End();
    switch (textPart_) {
    case TextPart::kTrailer:
        // Texts of characters, with nothing odd in them.
        if (textBytes_ > textBytesAtCode_ && foreign_ == foreignAtCode_)
            goodDefinition_ = true;
        mode_ = Mode::kBody;
        return;
    case TextPart::kBlock:
        mode_ = Mode::kBody;
        return;
    case TextPart::kFirst:
    case TextPart::kSecond:
        operandsHave_ = 0;
        mode_ = Mode::kTextLength;
        return;
    }
}

void Scanner::EndsEarly(uint64_t size, const std::string &where) {
    if (mode_ == Mode::kBody || mode_ == Mode::kText)
        TakeLine(); // the line the end cut
    const bool inLong = longRecordAt_ == codeAt_ &&
                        (mode_ == Mode::kText || mode_ == Mode::kSkipRecord || mode_ == Mode::kTextLength);
    const bool strong = inLong ? strongBeforeLong_ : StrongEvidence();
    const bool evidence = inLong ? evidenceBeforeLong_ : Evidence();
    // A printer font or a header that holds shows a document by itself;
    // shown by its text alone, its lines must be lines of words.
    if (BodyForeign() || (!goodDefinition_ && !LinesOfWords())) {
        Foreign();
    } else if (strong || (markerAt_ == SW_FILE_HEADER_SIZE && evidence)) {
        Decide(Verdict::kDamaged, size,
               "cut off after " + std::to_string(size) + " bytes" + where + ": its end is missing (an incomplete copy?)");
    } else {
        Decide(Verdict::kNotDocument, size,
               "ends after " + std::to_string(size) + " bytes" + where + ", with too little of a document to tell");
    }
}

void Scanner::AfterEnd(uint64_t size) {
    const uint64_t after = size - endAt_ - 1;
    // A body read to its end code whose text is lines of words, ended as a
    // document ends its lines, is a document however many flaws it holds:
    // they make it damaged. (Plain text ends its lines with marks instead.)
    const bool wordsToTheEnd = Wordy() && LinesOfWords() && wordLines_ >= kEvidenceWordLines;
    if (BodyForeign() && !wordsToTheEnd) {
        Foreign();
    } else if (after > kMaxTrailer) {
        // A document carved from a disk keeps the disk's slack after its end.
        if (Evidence() && LinesOfWords())
            Decide(Verdict::kDamaged, endAt_ + 1,
                   "ends " + Amount(after) + " before the file does: something else is appended");
        else
            Decide(Verdict::kNotDocument, endAt_,
                   "too little of a document before byte " + std::to_string(endAt_) + ", and " + Amount(after) +
                       " of something else after it");
    } else if (markerAt_ != SW_FILE_HEADER_SIZE && !Evidence()) {
        Decide(Verdict::kNotDocument, endAt_,
               "too little of a document before what would be its end" + At(endAt_));
    } else if (!result_.findings.empty()) {
        result_.verdict = Verdict::kDamaged;
    } else {
        result_.verdict = Verdict::kDocument;
    }
}

Identification Scanner::Finish(uint64_t fileSize) {
    result_.size = fileSize;
    result_.runningTexts = runningTexts_.Take();
    if (decided_)
        return result_;
    const uint64_t size = pos_;
    switch (mode_) {
    case Mode::kHeader:
        Decide(Verdict::kNotDocument, size,
               size == 0 ? std::string("empty file")
                         : "only " + Amount(size) + ", shorter than the 200-byte header of a document");
        break;
    case Mode::kSeekMarker:
        Decide(Verdict::kNotDocument, size, "no document starts after the 200-byte header (no byte 0xDA there)");
        break;
    case Mode::kPreludeLength:
    case Mode::kPreludeBlock:
    case Mode::kTableMarker:
        EndsEarly(size, ", before its text begins");
        break;
    case Mode::kFontFields:
    case Mode::kFontName:
    case Mode::kFontSeparator:
        EndsEarly(size, ", in printer font " + std::to_string(fontEntries_ + 1) + At(fontAt_));
        break;
    case Mode::kBody:
    case Mode::kLineRecordNext:
        EndsEarly(size, "");
        break;
    case Mode::kOperands:
    case Mode::kSkipRecord:
    case Mode::kText:
    case Mode::kTextLength:
        EndsEarly(size, ", in " + RecordHere());
        break;
    case Mode::kAfterEnd:
        AfterEnd(size);
        break;
    }
    if (findingCount_ > kMaxFindings && result_.verdict == Verdict::kDamaged)
        result_.findings.back().reason += " (and " + std::to_string(findingCount_ - kMaxFindings) + " more flaws)";
    return result_;
}

} // namespace

const char *VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::kDocument:
        return "document";
    case Verdict::kDamaged:
        return "damaged";
    case Verdict::kNotDocument:
        break;
    }
    return "not-document";
}

std::string Identification::Describe() const {
    switch (verdict) {
    case Verdict::kDocument:
        return "document";
    case Verdict::kDamaged:
        return "damaged document: " + (findings.empty() ? std::string("?") : findings.front().reason);
    case Verdict::kNotDocument:
        break;
    }
    return "not a document: " + (findings.empty() ? std::string("?") : findings.front().reason);
}

namespace {

// The kind of a file that is no document, as libmagic names it ("PNG image
// data, 640 x 480"), from its first bytes; empty where it knows no better
// than "data". Each thread loads the magic database once.
std::string FileType(const uint8_t *bytes, size_t size) {
#if defined(SWHOST_HAVE_LIBMAGIC)
    struct Cookie {
        magic_t magic = magic_open(MAGIC_NONE | MAGIC_ERROR);
        bool loaded = magic != nullptr && magic_load(magic, nullptr) == 0;
        ~Cookie() {
            if (magic != nullptr)
                magic_close(magic);
        }
    };
    thread_local Cookie cookie;
    if (!cookie.loaded || size == 0)
        return "";
    const char *type = magic_buffer(cookie.magic, bytes, size);
    if (type == nullptr || std::string_view(type) == "data")
        return "";
    return type;
#else
    (void)bytes;
    (void)size;
    return "";
#endif
}

// A file that is no document is named by its kind first, where it has one.
Identification Named(Identification identification, const uint8_t *first, size_t size) {
    if (identification.verdict == Verdict::kNotDocument && identification.size > 0)
        if (std::string type = FileType(first, size); !type.empty())
            identification.findings.insert(identification.findings.begin(), {0, std::move(type)});
    return identification;
}

constexpr uint32_t kBlock = 64 * 1024; // read at a time; the first is what libmagic looks at

} // namespace

bool NamesFileTypes() {
#if defined(SWHOST_HAVE_LIBMAGIC)
    return true;
#else
    return false;
#endif
}

Identification IdentifyBytes(const uint8_t *bytes, size_t size) {
    Scanner scanner;
    scanner.Feed(bytes, size);
    return Named(scanner.Finish(size), bytes, std::min<size_t>(size, kBlock));
}

Identification Identify(HostFile *file) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[kBlock]), first(new uint8_t[kBlock]);
    size_t firstSize = 0;
    Scanner scanner;
    uint64_t size = 0;
    file->seek(file, 0, 0);
    while (!scanner.done()) {
        uint32_t delivered = 0;
        if (file->read(file, block.get(), kBlock, &delivered) != 0) {
            // A read that failed (or was stopped) says nothing of the file.
            file->seek(file, 0, 0);
            throw HostFileError("reading stopped after " + std::to_string(size) + " bytes");
        }
        if (delivered == 0)
            break;
        delivered = std::min(delivered, kBlock);
        if (firstSize < kBlock) {
            const size_t taken = std::min<size_t>(kBlock - firstSize, delivered);
            std::copy(block.get(), block.get() + taken, first.get() + firstSize);
            firstSize += taken;
        }
        scanner.Feed(block.get(), delivered);
        size += delivered;
    }
    const uint64_t read = size;
    uint32_t end = 0;
    if (scanner.done() && file->seek(file, 2, 0) == 0 && file->tell(file, &end) == 0)
        size = std::max<uint64_t>(size, end);
    Identification identification = scanner.Finish(size);
    // libmagic looks at the first block whole, however soon the verdict came.
    if (identification.verdict == Verdict::kNotDocument && firstSize == read && firstSize < kBlock &&
        file->seek(file, 0, static_cast<uint32_t>(firstSize)) == 0) {
        uint32_t delivered = 0;
        while (firstSize < kBlock &&
               file->read(file, first.get() + firstSize, static_cast<uint32_t>(kBlock - firstSize), &delivered) == 0 &&
               delivered > 0)
            firstSize += std::min<size_t>(delivered, kBlock - firstSize);
    }
    file->seek(file, 0, 0);
    return Named(std::move(identification), first.get(), firstSize);
}

namespace {

Identification IdentifyNamed(HostFile *file, const std::string &name) {
    try {
        return Identify(file);
    } catch (const HostFileError &failure) {
        throw HostFileError((name == "-" ? std::string("standard input") : name) + ": " + failure.what());
    }
}

} // namespace

Identification IdentifyInput(OpenedInput &input) { return IdentifyNamed(input.host(), input.facts.name); }

Identification IdentifyPath(const std::string &path) {
    std::unique_ptr<PosixHostFile> file = PosixHostFile::Open(path);
    return IdentifyNamed(file->get(), path);
}

} // namespace swhost
