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
constexpr uint64_t kOddAllowance = 8;      // oddities allowed whatever the length
constexpr uint64_t kOddShare = 64;         // beyond that, one in this many body bytes
constexpr uint64_t kMaxTrailer = 128;      // bytes after the end code: padding of a last DOS record
// Evidence that lets a fault make a document damaged rather than none: a
// good font entry or header/footer definition, or this much clean text.
constexpr uint64_t kEvidenceTextBytes = 256;
constexpr uint64_t kEvidenceLineEnds = 2;
constexpr uint64_t kEvidenceSpaceShare = 16; // words: a space in every 16 bytes of text at least
constexpr uint64_t kWordyTextBytes = 16;     // less text than this is too little to judge its words

bool IsControl(uint8_t byte) { return (byte >= 0x01 && byte <= 0x1F) || byte == 0x7F; }

bool IsPlainText(uint8_t byte) { return byte >= SW_SPACE_BYTE && byte < SW_FIRST_CODE && byte != 0x7F; }

// The end of the run of plain text from `p`, counting its spaces. Most of a
// document is such runs, and every file of an archive is read here, so
// sixteen bytes are looked at a time where the processor can.
#if defined(__SSE2__)
// The bits set in a 16-bit mask, without asking for the processor's popcnt.
unsigned BitsIn16(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}
#endif

const uint8_t *SkipPlainText(const uint8_t *p, const uint8_t *end, uint64_t *spaces) {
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
        if (stops != 0) {
            const unsigned taken = static_cast<unsigned>(__builtin_ctz(stops));
            blanks &= (1u << taken) - 1;
            *spaces += BitsIn16(blanks);
            return p + taken;
        }
        *spaces += BitsIn16(blanks);
        p += 16;
    }
#endif
    for (; p < end && IsPlainText(*p); ++p)
        *spaces += *p == SW_SPACE_BYTE;
    return p;
}

std::string At(uint64_t offset) { return " at byte " + std::to_string(offset); }

class Scanner {
public:
    void Feed(const uint8_t *data, size_t size);
    // The verdict is in: the rest of the file need not be read.
    bool done() const { return mode_ == Mode::kDone; }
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
        kDone,
    };
    // What the words gathered after a text are.
    enum class TextPart { kFirst, kSecond, kTrailer, kBlock };

    void Step(uint8_t byte);
    void Body(uint8_t byte);
    void Gather(size_t count); // operands of code_
    void Operands();
    void StartText(TextPart part, uint16_t length);
    void TextEnded();
    void EndOfFontTable(uint8_t byte);
    // A value an intact document does not hold, or a control byte outside
    // any code: a few are let pass, many make the file no document.
    template <typename Describe> void Odd(Describe describe);
    void Control() {
        Odd([this] { return "a control byte outside any code" + At(pos_); });
    }
    void LineEnded() {
        ++lineEnds_;
        lineBytes_ = 0;
        longLine_ = false;
        // Clean lines of text: once shown, what comes later cannot unsay it.
        if (textBytes_ >= kEvidenceTextBytes && lineEnds_ >= kEvidenceLineEnds && oddities_ == 0 &&
            spaces_ * kEvidenceSpaceShare >= textBytes_)
            evidence_ = true;
    }
    bool HasEvidence() const { return evidence_; }
    // Text of words, as a document's is: a space in every few bytes.
    bool Wordy() const { return textBytes_ < kWordyTextBytes || spaces_ * kEvidenceSpaceShare >= textBytes_; }
    // A fault of the structure: the verdict is made now and reading stops.
    void Fault(uint64_t offset, const std::string &reason);
    void Decide(Verdict verdict, uint64_t offset, const std::string &reason);
    uint16_t Word(size_t at) const { return static_cast<uint16_t>(operands_[at] | operands_[at + 1] << 8); }
    std::string RecordName() const;
    // The record being read and where it starts, for a finding; named only
    // when a fault is told, as most records have none.
    std::string RecordHere() const { return RecordName() + At(codeAt_); }

    Mode mode_ = Mode::kHeader;
    uint64_t pos_ = 0; // of the byte being read
    Identification result_;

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
    uint64_t skipLeft_ = 0;  // kSkipRecord, and the text bytes of kText
    int rulerStopsLeft_ = 0;
    TextPart textPart_ = TextPart::kFirst;
    uint16_t textLength_ = 0;
    uint8_t lastTextByte_ = 0;
    uint64_t endAt_ = 0;

    bool evidence_ = false; // a document has shown itself (docs/identify.md)
    // Body bytes read (skipped ones not counted), and those of them that
    // are text.
    uint64_t bodyBytes_ = 0, textBytes_ = 0, spaces_ = 0;
    uint64_t lineEnds_ = 0, lineBytes_ = 0, oddities_ = 0;
    std::string firstOddity_;
    bool longLine_ = false; // the line being read has been counted as too long
    uint64_t textBytesAtCode_ = 0; // at the start of a definition
};

std::string Scanner::RecordName() const {
    switch (code_) {
    case SW_CODE_SKIP:
    case SW_CODE_SKIP_F8:
        return "skip code";
    case SW_CODE_TAB_RECORD:
        return "tab record";
    case SW_CODE_RULER_REF:
        return "ruler reference";
    case SW_CODE_LINE_RECORD:
        return "line record";
    case SW_CODE_RULER:
        return "ruler";
    case SW_CODE_FONT_SWITCH:
        return "font switch";
    case SW_CODE_HEADER_FOOTER:
        return "header/footer definition";
    case SW_CODE_PAGE_LAYOUT:
        return "page layout record";
    case SW_CODE_TEXT_BLOCK:
        return "text block";
    case SW_CODE_TAB_VARIANT:
        return "tab variant";
    case SW_CODE_SKIP_92:
        return "92-byte skip code";
    case SW_CODE_LITERAL:
        return "literal code";
    default:
        return "one-byte skip code";
    }
}

void Scanner::Decide(Verdict verdict, uint64_t offset, const std::string &reason) {
    result_.verdict = verdict;
    result_.findings.push_back({offset, reason});
    mode_ = Mode::kDone;
}

void Scanner::Fault(uint64_t offset, const std::string &reason) {
    Decide(HasEvidence() ? Verdict::kDamaged : Verdict::kNotDocument, offset, reason);
}

// Plain text and programs carry line feeds, tabs and small numbers where a
// document carries only codes, and their bytes read as codes give values
// out of range; a few stray ones are let pass.
template <typename Describe> void Scanner::Odd(Describe describe) {
    if (oddities_++ == 0)
        firstOddity_ = describe();
    if (oddities_ > kOddAllowance && oddities_ * kOddShare > bodyBytes_)
        Fault(pos_, std::to_string(oddities_) + " control bytes or values out of range in " +
                        std::to_string(bodyBytes_) + " bytes of the body up to byte " + std::to_string(pos_) +
                        " (plain text or a program?); the first: " + firstOddity_);
}

void Scanner::Feed(const uint8_t *data, size_t size) {
    const uint8_t *p = data;
    const uint8_t *const end = data + size;
    while (p < end && mode_ != Mode::kDone) {
        if (mode_ == Mode::kBody) {
            // The run of plain text: printable bytes and the code pages' letters.
            const uint8_t *run = p;
            uint64_t spaces = 0;
            p = SkipPlainText(p, end, &spaces);
            spaces_ += spaces;
            const uint64_t length = static_cast<uint64_t>(p - run);
            pos_ += length;
            bodyBytes_ += length;
            textBytes_ += length;
            lineBytes_ += length;
            if (lineBytes_ > kMaxLineBytes && !longLine_) {
                // Lines of a page are short; text files run on without the line end.
                longLine_ = true;
                Odd([this] { return "more than " + std::to_string(kMaxLineBytes) + " bytes of text without a line end" + At(pos_); });
                if (mode_ == Mode::kDone)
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
                   "no prelude marker 0xDA within " + std::to_string(kMarkerWindow) +
                       " bytes after the 200-byte header");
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
        if (Word(SW_FONT_ENTRY_SIZE_WORD) == 0 || Word(SW_FONT_ENTRY_SIZE_WORD) > kMaxFontSize) {
            Odd([this] {
                return "printer font " + std::to_string(fontEntries_ + 1) + At(fontAt_) + " with the size word " +
                       std::to_string(Word(SW_FONT_ENTRY_SIZE_WORD)) + ", outside 1 to " + std::to_string(kMaxFontSize);
            });
            if (mode_ == Mode::kDone)
                return;
        }
        fontNameBytes_ = 0;
        fontNameControls_ = 0;
        mode_ = Mode::kFontName;
        return;
    case Mode::kFontName:
        if (byte != 0) {
            lastTextByte_ = byte;
            fontNameControls_ += IsControl(byte);
            if (++fontNameBytes_ > kMaxFontNameBytes)
                Fault(fontAt_ + 1 + SW_FONT_ENTRY_NAME,
                      "the name of printer font " + std::to_string(fontEntries_ + 1) + " at byte " +
                          std::to_string(fontAt_) + " runs over " + std::to_string(kMaxFontNameBytes) +
                          " bytes without its closing zero byte");
            return;
        }
        ++fontEntries_;
        // The one-byte names 1, 2 and 3 stand for the printer's own faces.
        if (fontNameBytes_ == 1 && lastTextByte_ <= 3)
            fontNameControls_ = 0;
        if (fontNameControls_ == 0 && oddities_ == 0 && fontNameBytes_ > 0)
            evidence_ = true;
        for (; fontNameControls_ > 0 && mode_ != Mode::kDone; --fontNameControls_)
            Control();
        if (mode_ != Mode::kDone)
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
        ++bodyBytes_;
        lastTextByte_ = byte;
        if (byte == SW_LINE_END_BYTE)
            LineEnded();
        else if (IsControl(byte))
            Control();
        else
            ++textBytes_;
        spaces_ += byte == SW_SPACE_BYTE;
        if (mode_ == Mode::kText && --skipLeft_ == 0)
            TextEnded();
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
    case Mode::kDone:
        return;
    }
}

void Scanner::EndOfFontTable(uint8_t byte) {
    result_.bodyOffset = pos_;
    mode_ = Mode::kBody;
    Body(byte);
}

void Scanner::Body(uint8_t byte) {
    ++bodyBytes_;
    if (byte < SW_FIRST_CODE) {
        if (byte == SW_LINE_END_BYTE) {
            LineEnded();
        } else {
            ++lineBytes_;
            if (IsControl(byte))
                Control();
            else
                ++textBytes_;
            spaces_ += byte == SW_SPACE_BYTE;
        }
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
    case SW_CODE_TAB_RECORD:
    case SW_CODE_RULER_REF:
    case SW_CODE_RULER:
        Gather(SW_WORD_SIZE);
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
        ++spaces_;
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
        const uint16_t length = Word(0);
        if (length == 0) {
            Fault(codeAt_, RecordHere() + " has the length 0, too short for its kind byte");
            return;
        }
        skipLeft_ = length;
        mode_ = Mode::kSkipRecord;
        return;
    }
    case SW_CODE_RULER_REF: {
        const int16_t number = static_cast<int16_t>(Word(0));
        if (number < 0 || number > kMaxRulerNumber)
            Odd([&] {
                return RecordHere() + " naming ruler " + std::to_string(number) + ", outside 0 to " +
                       std::to_string(kMaxRulerNumber);
            });
        return;
    }
    case SW_CODE_RULER: {
        // The byte count, then the stops, each looked at as it comes.
        if (rulerStopsLeft_ == 0) {
            const int16_t count = static_cast<int16_t>(Word(0));
            if (count < 0 || count % SW_RULER_STOP_SIZE != 0) {
                Fault(codeAt_, RecordHere() + " has the byte count " + std::to_string(count) +
                                   ", not 3 bytes for each of its stops");
                return;
            }
            if (count > SW_RULER_STOP_SIZE * kMaxRulerStops)
                Odd([&] {
                    return RecordHere() + " of " + std::to_string(count / SW_RULER_STOP_SIZE) + " stops, more than " +
                           std::to_string(kMaxRulerStops);
                });
            rulerStopsLeft_ = count / SW_RULER_STOP_SIZE;
        } else {
            const uint8_t kind = operands_[SW_RULER_STOP_KIND];
            const int16_t position = static_cast<int16_t>(Word(SW_RULER_STOP_POSITION));
            if (kind > 2 || position < 0)
                Odd([&] {
                    return RecordHere() + " with a stop of kind " + std::to_string(kind) + " at " +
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
            Odd([&] {
                return RecordHere() + " of kind " + std::to_string(lineKind) + ", level " + std::to_string(level) +
                       ", pad " + std::to_string(padOption) + ", flags " + std::to_string(lineFlags) +
                       " (0 to " + std::to_string(kMaxLineKind) + ", 0 to " + std::to_string(kMaxLevelWord) +
                       ", 0 or 1, 0 or 1)";
            });
        LineEnded();
        mode_ = Mode::kLineRecordNext;
        return;
    }
    case SW_CODE_PAGE_LAYOUT: {
        const uint16_t left = Word(SW_PAGE_LAYOUT_LEFT_MARGIN), right = Word(SW_PAGE_LAYOUT_RIGHT_MARGIN);
        const uint8_t alignment = operands_[SW_PAGE_LAYOUT_ALIGNMENT], spacing = operands_[SW_PAGE_LAYOUT_SPACING];
        if (left >= right)
            Odd([&] {
                return RecordHere() + " with the left margin " + std::to_string(left) +
                       " twips, not left of its right margin " + std::to_string(right);
            });
        if (mode_ != Mode::kDone && (alignment > kMaxAlignmentByte || spacing > kMaxSpacingByte))
            Odd([&] {
                return RecordHere() + " with the alignment byte " + std::to_string(alignment) + " and the spacing byte " +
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
        skipLeft_ = length;
        if (length == 0)
            TextEnded();
        else
            mode_ = Mode::kSkipRecord;
        return;
    }
    if (length == 0) {
        // Only a second text may be empty: it ends with the first.
        if (part == TextPart::kSecond) {
            operandsHave_ = 0;
            mode_ = Mode::kTextLength;
            return;
        }
        Fault(codeAt_, RecordHere() + " has a text of length 0, which never ends");
        return;
    }
    skipLeft_ = length;
    lineBytes_ = 0;
    mode_ = Mode::kText;
}

// The end of a text as its length gives it, or of a whole definition.
void Scanner::TextEnded() {
    if (textPart_ == TextPart::kTrailer) {
        // Texts of characters, not only zero bytes, with nothing odd in them.
        if (textBytes_ > textBytesAtCode_ && oddities_ == 0)
            evidence_ = true;
        mode_ = Mode::kBody;
        return;
    }
    if (lastTextByte_ != SW_LINE_END_BYTE) {
        const char *which = textPart_ == TextPart::kFirst ? "first text" : textPart_ == TextPart::kSecond ? "second text" : "text";
        Fault(pos_, RecordHere() + ": its " + which + " of " + std::to_string(textLength_) +
                        " bytes does not end with a zero byte");
        return;
    }
    if (textPart_ == TextPart::kBlock) {
        mode_ = Mode::kBody;
        return;
    }
    operandsHave_ = 0;
    mode_ = Mode::kTextLength;
}

Identification Scanner::Finish(uint64_t fileSize) {
    result_.size = fileSize;
    if (mode_ == Mode::kDone)
        return result_;
    const uint64_t size = pos_;
    // A file that ends early is as much a document as its start shows: the
    // marker where the format puts it, or structure that held.
    const bool looksStarted = markerAt_ == SW_FILE_HEADER_SIZE || HasEvidence();
    auto endsEarly = [&](const std::string &what) {
        if (looksStarted)
            Decide(Verdict::kDamaged, size, what + ": cut off after " + std::to_string(size) + " bytes?");
        else
            Decide(Verdict::kNotDocument, size, what);
    };
    switch (mode_) {
    case Mode::kHeader:
        Decide(Verdict::kNotDocument, size,
               size == 0 ? std::string("empty file")
                         : "only " + std::to_string(size) + " bytes, shorter than the 200-byte header");
        break;
    case Mode::kSeekMarker:
        Decide(Verdict::kNotDocument, size, "no prelude marker 0xDA after the 200-byte header");
        break;
    case Mode::kPreludeLength:
    case Mode::kPreludeBlock:
    case Mode::kTableMarker:
        endsEarly("ends inside the prelude that starts" + At(markerAt_));
        break;
    case Mode::kFontFields:
    case Mode::kFontName:
    case Mode::kFontSeparator:
        endsEarly("ends inside printer font " + std::to_string(fontEntries_ + 1) + At(fontAt_));
        break;
    case Mode::kBody:
    case Mode::kLineRecordNext:
        endsEarly("ends without the end-of-document code");
        break;
    case Mode::kOperands:
    case Mode::kSkipRecord:
    case Mode::kText:
    case Mode::kTextLength:
        endsEarly(RecordHere() + " runs past the end of the file");
        break;
    case Mode::kAfterEnd: {
        const uint64_t trailer = size - endAt_ - 1;
        if (trailer > kMaxTrailer)
            Fault(endAt_, std::to_string(trailer) + " bytes follow the end-of-document code" + At(endAt_) +
                              " (more than " + std::to_string(kMaxTrailer) + ")");
        else if (!looksStarted || (!HasEvidence() && (oddities_ > kOddAllowance / 2 || !Wordy())))
            // Bytes that happen to hold a marker and an end code, and little between.
            Decide(Verdict::kNotDocument, endAt_,
                   "too little of a document before the end-of-document code" + At(endAt_) +
                       (oddities_ > 0 ? ", and " + firstOddity_ : std::string()));
        else
            result_.verdict = Verdict::kDocument;
        break;
    }
    case Mode::kDone:
        break;
    }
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

Identification IdentifyBytes(const uint8_t *bytes, size_t size) {
    Scanner scanner;
    scanner.Feed(bytes, size);
    return scanner.Finish(size);
}

Identification Identify(HostFile *file) {
    constexpr uint32_t kBlock = 64 * 1024;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kBlock]);
    Scanner scanner;
    uint64_t size = 0;
    file->seek(file, 0, 0);
    while (!scanner.done()) {
        uint32_t delivered = 0;
        if (file->read(file, block.get(), kBlock, &delivered) != 0 || delivered == 0)
            break;
        delivered = std::min(delivered, kBlock);
        scanner.Feed(block.get(), delivered);
        size += delivered;
    }
    uint32_t end = 0;
    if (scanner.done() && file->seek(file, 2, 0) == 0 && file->tell(file, &end) == 0)
        size = std::max<uint64_t>(size, end);
    file->seek(file, 0, 0);
    return scanner.Finish(size);
}

Identification IdentifyInput(OpenedInput &input) { return Identify(input.host()); }

Identification IdentifyPath(const std::string &path) {
    std::unique_ptr<PosixHostFile> file = PosixHostFile::Open(path);
    return Identify(file->get());
}

} // namespace swhost
