// Field codes in header and footer text: '%' and a letter ask the host for
// the page number, date or time; '%[' digits ']' switches the printer font.
// Every case ends its text and then has a body space: the space comes as
// OutSpecial 6 only if the text ended at its own closing 0x00, which shows
// that the bytes a field code took or gave back were counted right.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "layout_trace_helpers.h"

namespace {

using namespace std::string_view_literals;
using swdoc::DocumentBuilder;
using swtest::layout::Join;
using swtest::layout::Chars;
using swtest::layout::Joined;
using swtest::layout::Lines;

// Slot 12 is the one full entry of the table; slots 0 to 11 are short ones,
// and slots from 13 on are not in the table.
DocumentBuilder FieldDocument() {
    DocumentBuilder doc;
    for (int slot = 0; slot < 12; ++slot) doc.ShortFont();
    swdoc::FontEntry slot12;
    slot12.fontNumber = 7;
    slot12.sizeWord = 120;
    slot12.attributeWord = 0x0040;
    slot12.name = "Slot 12";
    doc.Font(slot12);
    return doc;
}

const Lines kSlot12On = {"OutSetting 8 3 1 0", "OutFontChange 7", "OutCharSize 24"};
const Lines kSlot12Off = {"OutSetting 8 3 0 0"};  // at the end of the text

// No text is 9 bytes long: with its closing 0x00 a first text of length 10
// would change how the definition breaks its lines.
struct FieldCase {
    const char *text;
    Lines sent;           // what the text itself sends
    bool switchesSlot12;  // the end of the text then switches its bit off
};

const FieldCase kCases[] = {
    {"%p", {"OutSpecial 8"}, false},
    {"%P", {"OutSpecial 8"}, false},
    {"%d", {"OutSpecial 9"}, false},
    {"%D", {"OutSpecial 9"}, false},
    {"%t", {"OutSpecial 10"}, false},
    {"%T", {"OutSpecial 10"}, false},
    {"%x", Chars("%x"), false},
    {"%%p", Join({Chars("%"), {"OutSpecial 8"}}), false},
    {"a%", Chars("a%"), false},  // the '%' meets the text's closing 0x00
    {"%[12]", kSlot12On, true},
    {"%[0012]", kSlot12On, true},
    {"%[1U2]", kSlot12On, true},
    {"%[12BU]", kSlot12On, true},
    {"%[B12]", kSlot12On, true},
    {"%[12]%[12]", kSlot12On, true},  // the same slot again sends nothing
    {"%[B]", {}, false},
    {"%[UB]", {}, false},
    {"%[]", {}, false},
    {"%[Q]", {}, false},
    {"%[12345]", Chars("%[12345]"), false},  // no ']' within five bytes
    {"%[1234", Chars("%[1234"), false},      // the fifth byte is the closing 0x00
    {"%[12", Chars("%[12"), false},          // the five bytes run past the text
    {"%[31]", {"OutCharSize 0"}, false},     // a slot the table did not fill
    {"%[32]", {}, false},
    {"%[99]", {}, false},
    {"%[0032]", {}, false},
    {"%[9999]", {}, false},
    {"x%[12]yz%p", Join({Chars("x"), kSlot12On, Chars("yz"), {"OutSpecial 8"}}), true},
};

// Text block F7: it ends the line it stands in, and its text is read by
// the next iteration up to its closing 0x00.
TEST(FieldCodes, InATextBlock) {
    for (const FieldCase &c : kCases) {
        SCOPED_TRACE(c.text);
        DocumentBuilder doc = FieldDocument();
        doc.TextBlock(c.text).Space().End();
        Lines expected = Join({{"OutBreak 1 0"}, c.sent, c.switchesSlot12 ? kSlot12Off : Lines{},
                              {"OutBreak 1 0", "OutSpecial 6"}});
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined(expected));
    }
}

// A header/footer definition counts its first text down to the 0x00 where
// the second text's length is read, then that text down to the trailer's
// length: a miscount after a field code would lose one of them.
TEST(FieldCodes, InTheFirstTextOfADefinition) {
    for (const FieldCase &c : kCases) {
        SCOPED_TRACE(c.text);
        DocumentBuilder doc = FieldDocument();
        doc.HeaderFooter(c.text, "s", "\xEE\xEE").Space().End();
        Lines expected = Join({c.sent, c.switchesSlot12 ? kSlot12Off : Lines{},
                              {"OutBreak 1 0", "OutChar 115", "OutBreak 1 0", "OutSpecial 6"}});
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined(expected));
    }
}

TEST(FieldCodes, InTheSecondTextOfADefinition) {
    DocumentBuilder doc = FieldDocument();
    doc.HeaderFooter("f", "%[12345]%d%[12]s", "\xEE").Space().End();
    EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)),
              Joined(Join({Chars("f"), {"OutBreak 1 0"}, Chars("%[12345]"), {"OutSpecial 9"}, kSlot12On, Chars("s"),
                          kSlot12Off, {"OutBreak 1 0", "OutSpecial 6"}})));
}

// The reader's window holds 2048 bytes. An unclosed bracket code gives back
// six bytes, which may straddle the refill at offset 2048; so may the byte
// after a lone '%' and the bytes of a closed code.
TEST(FieldCodes, AcrossTheRefillOfTheReader) {
    const struct {
        const char *text;
        Lines sent;
        bool switchesSlot12;
    } texts[] = {
        {"%[12345]", Chars("%[12345]"), false},
        {"%[12]", kSlot12On, true},
        {"%x", Chars("%x"), false},
    };
    constexpr std::size_t kRefill = 2048;
    constexpr std::size_t kTextBlockHead = 6;  // F7, word, byte, length
    for (const auto &t : texts) {
        for (std::size_t bracketAt = kRefill - 6; bracketAt <= kRefill; ++bracketAt) {
            SCOPED_TRACE(std::string(t.text) + " with its second byte at " + std::to_string(bracketAt));
            DocumentBuilder doc = FieldDocument();
            doc.PadTo(bracketAt - 1 - kTextBlockHead, SW_CODE_NOTHING_E1);
            doc.TextBlock(t.text).Space().End();
            Lines expected = Join({{"OutBreak 1 0"}, t.sent, t.switchesSlot12 ? kSlot12Off : Lines{},
                                  {"OutBreak 1 0", "OutSpecial 6"}});
            EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined(expected));
        }
    }
}

// The data ends right after the '%', or inside a bracket code: the bytes are
// ordinary characters, then the end of the data ends the document.
TEST(FieldCodes, CutOffByTheEndOfTheData) {
    for (std::string_view text : {"ab%"sv, "ab%[1"sv, "ab%[12"sv}) {
        SCOPED_TRACE(std::string(text));
        DocumentBuilder doc = FieldDocument();
        swdoc::TextBlockRecord block;
        block.text = std::string(text);
        block.terminateText = false;
        block.length = 20;
        doc.TextBlock(block);
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined(Join({{"OutBreak 1 0"}, Chars(std::string(text))})));
    }
}

}  // namespace
