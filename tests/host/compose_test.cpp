// The document builder, the document source language and the swcompose tool:
// the bytes each call writes, and how bad input is reported.
#include "document_builder.h"
#include "document_source.h"
#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace std::literals;
using swdoc::Bytes;
using swdoc::DocumentBuilder;

// Checks three layers that build on one another. Builder calls are compared with byte lists
// written out by hand, with Concat joining the pieces; source texts are then compared with the
// builder calls they stand for, and bad sources with the line, column and message they must
// report. Last, the swcompose tool runs as a separate process, and its exit status, output and
// error text are checked. Most tests are tables of cases, each run on a fresh builder or source,
// so no state passes from one case to the next.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The parentheses matter: they ask for n bytes of value 0, where braces could make a list holding
// n and 0.
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

// The view carries its own length. A plain string literal passed here ends at its first zero byte,
// so expected bytes with zeros inside are given as lists instead.
Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(DocumentBuilder, WritesTheDefaultPreludeThenTheBody) {
    DocumentBuilder builder;
    builder.Text("A").End();
    // The default prelude is a header of 200 bytes, the marker 0xDA, a length byte 0 and one block
    // byte, so the body starts at 203.
    EXPECT_EQ(builder.BodyOffset(), 203u);
    EXPECT_EQ(builder.Build(), Concat({Zeros(200), {0xDA, 0x00, 0x00, 0x41, 0xEE}}));
}

TEST(DocumentBuilder, WritesThePartsBeforeTheBodyInFileOrder) {
    swdoc::FontEntry font;
    // The two bytes of a word differ, so a swapped order would show: 0x0203 must come out as 0x03,
    // 0x02.
    font.leadWord = 0x0203;
    font.unusedByte = 0xE2;
    font.fontNumber = 200;
    font.unused4 = {1, 2, 3, 4};
    font.sizeWord = 0x1234;
    font.attributeWord = 0x2400;
    font.flagWord = 3;
    font.unused10 = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // The builder adds the closing zero byte, so this name takes two bytes in the file.
    font.name = "\x01";

    DocumentBuilder builder;
    builder.Header("H").BeforeMarker("xy").Prelude(2, "pq")
        .Font(font).ShortFont(0x8000, 1, 2).RawFontEntry("zz").Text("b");

    Bytes expected = Concat({Of("H"), Zeros(199), Of("xy"), {0xDA, 0x02}, Of("pq"),
                             {0xE2, 0x03, 0x02, 0xE2, 200, 1, 2, 3, 4, 0x34, 0x12, 0x00, 0x24, 0x03, 0x00,
                              5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x01, 0x00},
                             {0xE2, 0x00, 0x80, 1, 2},
                             {0xE2, 'z', 'z'}});
    // The parts before the body add up to 241 bytes: header 200, text before the marker 2, marker
    // and length 2, block 2, full font entry 27, short one 5 and raw one 3. The check has to come
    // before 'b' joins the expected bytes.
    EXPECT_EQ(builder.BodyOffset(), expected.size());
    expected.push_back('b');
    EXPECT_EQ(builder.Build(), expected);
}

TEST(DocumentBuilder, PreludeVariants) {
    const struct {
        const char *what;
        std::function<void(DocumentBuilder &)> build;
        // What follows the 200 zero bytes of the header. The length byte and the block need not
        // agree: a length of 0 still gets one block byte, and a block given with length 7 is
        // written as its single byte.
        Bytes afterHeader;
    } cases[] = {
        {"L of 0 gets one block byte", [](DocumentBuilder &b) { b.Prelude(0); }, {0xDA, 0, 0}},
        {"L of 3 gets three", [](DocumentBuilder &b) { b.Prelude(3); }, {0xDA, 3, 0, 0, 0}},
        {"a block is written as given", [](DocumentBuilder &b) { b.Prelude(7, "\xE2"); }, {0xDA, 7, 0xE2}},
        {"no font table drops the entries",
         [](DocumentBuilder &b) { b.ShortFont().NoFontTable(); }, {0xDA, 0, 0}},
        {"a name without its zero byte",
         [](DocumentBuilder &b) {
             swdoc::FontEntry e;
             e.name = "ab";
             // The entry then stops right after "ab". Its other fields keep their defaults: lead
             // word 3, size word 100, and 14 zero bytes for the attribute word, the flag word and
             // the ten unused bytes.
             e.terminateName = false;
             b.Font(e);
         },
         Concat({{0xDA, 0, 0, 0xE2, 3, 0, 0, 0, 0, 0, 0, 0, 100, 0}, Zeros(14), Of("ab")})},
    };
    for (const auto &c : cases) {
        DocumentBuilder builder;
        c.build(builder);
        EXPECT_EQ(builder.Build(), Concat({Zeros(200), c.afterHeader})) << c.what;
    }
    // Leaving out the prelude leaves out the 200 header bytes as well, so nothing at all is
    // written.
    EXPECT_TRUE(DocumentBuilder().NoPrelude().Build().empty());
}

TEST(DocumentBuilder, WritesEachCodeWithItsOperands) {
    swdoc::LineRecordFields line;
    line.lineKind = 1;
    // Each field gets a value of its own where it can, so two fields written in the wrong order
    // would change the expected bytes.
    line.unusedWord1 = 0x0102;
    line.unusedWord2 = 0x0304;
    line.levelWord = 0;
    line.unusedByte = 5;
    line.padOption = 6;
    line.lineFlags = 7;

    swdoc::HeaderFooterRecord verbatim;
    verbatim.unusedByte = 9;
    // The s suffix keeps the zero byte inside the string, which makes the text two bytes long.
    // Without it the string would end after the a.
    verbatim.first = "a\0"s;
    verbatim.trailer = "t";
    // With the closing zero bytes turned off, the texts go out as given: the first has length 2,
    // and the empty second has length 0 and no bytes. By default a zero byte is added and counted,
    // so "s" gets length 2.
    verbatim.terminateTexts = false;
    swdoc::HeaderFooterRecord overridden;
    overridden.first = "abc";
    overridden.second = "d";
    // A length set by hand changes only the length field. The field says 10, yet the bytes that
    // follow are still "abc" and its zero byte.
    overridden.firstLength = 10;
    overridden.secondLength = 0;
    // The length claims 65535 bytes for a trailer that has none, so the record ends with the
    // length field itself.
    overridden.trailerLength = 0xFFFF;

    swdoc::TextBlockRecord block;
    block.unusedWord = 0x1234;
    block.unusedByte = 0xEE;
    block.text = "bc";
    // The three bytes 'b', 'c' and 0 are still written; only the field says 2. This lets a test
    // describe a record whose length is wrong.
    block.length = 2;

    const struct {
        const char *what;
        // Some of these functions capture the records above by reference, so the records must be
        // complete before the cases run and must outlive them.
        std::function<void(DocumentBuilder &)> build;
        // Words are written low byte first, and negative ones in two's complement: -720 is 0xFD30
        // and gives 0x30, 0xFD. The counts follow different rules: E0 counts just its bytes, E2
        // also its kind byte, so "xy" gives 3, and E7 counts 3 for each stop, so two stops give 6.
        Bytes expected;
    } cases[] = {
        {"E0 counts its bytes", [](DocumentBuilder &b) { b.Skip("ab"); }, {0xE0, 2, 'a', 'b'}},
        {"E0 with nothing", [](DocumentBuilder &b) { b.Skip(""); }, {0xE0, 0}},
        {"E0 with another count", [](DocumentBuilder &b) { b.Skip("abc", 1); }, {0xE0, 1, 'a', 'b', 'c'}},
        {"F8", [](DocumentBuilder &b) { b.SkipF8("\xEE"); }, {0xF8, 1, 0xEE}},
        {"E2 length counts the kind", [](DocumentBuilder &b) { b.TabRecord(2, "xy"); },
         {0xE2, 3, 0, 2, 'x', 'y'}},
        {"E2 with length 0", [](DocumentBuilder &b) { b.TabRecord(1, "", 0); }, {0xE2, 0, 0, 1}},
        {"E3 signed", [](DocumentBuilder &b) { b.RulerRef(-1); }, {0xE3, 0xFF, 0xFF}},
        {"E6 every field", [&](DocumentBuilder &b) { b.LineRecord(line); },
         {0xE6, 1, 2, 1, 4, 3, 0, 0, 5, 6, 7}},
        {"E6 short form: level word 1", [](DocumentBuilder &b) { b.LineRecord(1, 1, 0, 1); },
         {0xE6, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"E7 counts 3 a stop", [](DocumentBuilder &b) { b.Ruler({{1, 720}, {2, -144}}); },
         {0xE7, 6, 0, 1, 0xD0, 0x02, 2, 0x70, 0xFF}},
        {"E7 with an odd count", [](DocumentBuilder &b) { b.Ruler({{1, 720}}, 7); },
         {0xE7, 7, 0, 1, 0xD0, 0x02}},
        {"E7 with a negative count", [](DocumentBuilder &b) { b.Ruler({}, -3); }, {0xE7, 0xFD, 0xFF}},
        {"F1", [](DocumentBuilder &b) { b.FontSwitch(0x25); }, {0xF1, 0x25}},
        {"F2 appends the closing zero bytes", [](DocumentBuilder &b) { b.HeaderFooter("ab\0\0c"sv, "s"); },
         {0xF2, 0, 6, 0, 'a', 'b', 0, 0, 'c', 0, 2, 0, 's', 0, 0, 0}},
        {"F2 verbatim: an empty second text", [&](DocumentBuilder &b) { b.HeaderFooter(verbatim); },
         {0xF2, 9, 2, 0, 'a', 0, 0, 0, 1, 0, 't'}},
        {"F2 with lengths set", [&](DocumentBuilder &b) { b.HeaderFooter(overridden); },
         {0xF2, 0, 10, 0, 'a', 'b', 'c', 0, 0, 0, 'd', 0, 0xFF, 0xFF}},
        {"F4", [](DocumentBuilder &b) { b.PageLayout(-720, 2, 1440, 10800, 0, 2); },
         {0xF4, 0x30, 0xFD, 2, 0, 0xA0, 0x05, 0x30, 0x2A, 0, 2}},
        {"F7 appends the closing zero byte", [](DocumentBuilder &b) { b.TextBlock("b"); },
         {0xF7, 0, 0, 0, 2, 0, 'b', 0}},
        {"F7 with its fields and a length set", [&](DocumentBuilder &b) { b.TextBlock(block); },
         {0xF7, 0x34, 0x12, 0xEE, 2, 0, 'b', 'c', 0}},
        {"FA", [](DocumentBuilder &b) { b.Tab(); }, {0xFA}},
        {"FB", [](DocumentBuilder &b) { b.TabVariant(1, 0x0203, 0xFB); }, {0xFB, 1, 0, 3, 2, 0xFB}},
        {"FC fills 92 bytes", [](DocumentBuilder &b) { b.Skip92("ab"); },
         Concat({{0xFC, 'a', 'b'}, Zeros(90)})},
        {"FE", [](DocumentBuilder &b) { b.SkipByte(7, 0xFE); }, {0xFE, 7}},
        {"FF", [](DocumentBuilder &b) { b.Literal(0); }, {0xFF, 0}},
        {"typed text puts the code bytes behind FF",
         [](DocumentBuilder &b) { b.TypedText("a\xDF\xE0\xFF\0"sv); },
         {'a', 0xDF, 0xFF, 0xE0, 0xFF, 0xFF, 0x00}},
        {"single bytes",
         [](DocumentBuilder &b) { b.Code(0xE4).ParagraphEnd().End().Space().LineEnd().Byte(0x7E); },
         {0xE4, 0xEF, 0xEE, 0x20, 0x00, 0x7E}},
    };
    for (const auto &c : cases) {
        DocumentBuilder builder;
        // Without a prelude the output is the code's own bytes, and no case has to repeat the 203
        // bytes in front.
        builder.NoPrelude();
        c.build(builder);
        // In the typed text case, 0xE0 and 0xFF each get 0xFF in front, since they would otherwise
        // be read as codes. 0xDF, just below the code range, and the zero byte pass through
        // unchanged.
        EXPECT_EQ(builder.Build(), c.expected) << c.what;
    }
}

TEST(DocumentBuilder, PadsToAnExactSize) {
    DocumentBuilder builder;
    // The text ends at 204, so the first call adds 1844 bytes. The second finds the size already
    // reached and adds nothing.
    builder.Text("x").PadTo(2048, 0xE1).PadTo(2048, 0xE1);
    EXPECT_EQ(builder.Offset(), 2048u);
    builder.End();
    Bytes document = builder.Build();
    ASSERT_EQ(document.size(), 2049u);
    EXPECT_EQ(document[203], 'x');
    EXPECT_EQ(document[2047], 0xE1);
    EXPECT_EQ(document[2048], 0xEE);
    // The end code made the document 2049 bytes long. Padding can't shorten it, so a smaller
    // target is refused.
    EXPECT_THROW(builder.PadTo(2048, 0), std::invalid_argument);
}

TEST(DocumentBuilder, RefusesMisuse) {
    const struct {
        const char *what;
        // The size cases go one past the limit: 201 for a header of 200, 256 for a count held in
        // one byte, 93 for a record of 92. The others break an order or combine parts that exclude
        // each other.
        std::function<void(DocumentBuilder &)> build;
    } cases[] = {
        {"a header over 200 bytes", [](DocumentBuilder &b) { b.Header(std::string(201, 'h')); }},
        {"a font after the body started", [](DocumentBuilder &b) { b.Text("a").ShortFont(); }},
        {"a prelude after the body started", [](DocumentBuilder &b) { b.End().Prelude(1); }},
        {"a header in a file without prelude", [](DocumentBuilder &b) { b.NoPrelude().Header("h"); }},
        {"no prelude after a font entry", [](DocumentBuilder &b) { b.ShortFont().NoPrelude(); }},
        {"no prelude after a prelude", [](DocumentBuilder &b) { b.Prelude(1).NoPrelude(); }},
        {"a skip over 255 bytes", [](DocumentBuilder &b) { b.Skip(std::string(256, 's')); }},
        {"an FC of 93 bytes", [](DocumentBuilder &b) { b.Skip92(std::string(93, 's')); }},
        {"a one-byte skip that is no FD/FE", [](DocumentBuilder &b) { b.SkipByte(0, 0xF0); }},
    };
    for (const auto &c : cases) {
        DocumentBuilder builder;
        // Any exception type will do, and it may come from any call in the chain, so a case should
        // hold no second call that could throw for another reason.
        EXPECT_ANY_THROW(c.build(builder)) << c.what;
    }
}

TEST(CodeNames, NameEveryCodeOnce) {
    // The counter is an int on purpose: a uint8_t would wrap from 0xFF to 0 and the loop would
    // never end.
    for (int c = 0xE0; c <= 0xFF; ++c) {
        std::string_view name = swdoc::code::NameOf(static_cast<uint8_t>(c));
        // Going from code to name and back also proves the names distinct: if two codes shared a
        // name, the lookup could return only one of them and the other would fail.
        EXPECT_EQ(swdoc::code::ByName(name), c) << name;
    }
    EXPECT_EQ(swdoc::code::ByName("paragraph-end"), 0xEF);
    // A name must match in full. "paragraph" is only the beginning of "paragraph-end" and finds
    // nothing.
    EXPECT_FALSE(swdoc::code::ByName("paragraph"));
}

// Each source composes to the same bytes as the builder calls beside it.
TEST(DocumentSource, StatementsAreTheBuilderCalls) {
    const struct {
        std::string source;
        // The calls that must give the same document. The byte layout is not checked here, as the
        // builder's own tests cover it, so a fault in the builder would affect both sides alike.
        std::function<void(DocumentBuilder &)> build;
    } cases[] = {
        {"", [](DocumentBuilder &) {}},
        {"# only a comment\n\n   \n", [](DocumentBuilder &) {}},
        {"header \"ab\" \"\\xDA\"\nbefore-marker \"x\"*3\nprelude 2 \"\\0\\xe2\"\n",
         [](DocumentBuilder &b) { b.Header("ab\xDA").BeforeMarker("xxx").Prelude(2, "\0\xE2"sv); }},
        {"prelude 4", [](DocumentBuilder &b) { b.Prelude(4); }},
        {"no-prelude\ntext \"a\"", [](DocumentBuilder &b) { b.NoPrelude().Text("a"); }},
        {"font 200 \"Mono \\\"10\\\\\" size=0x78 attrs=0x2400 flags=3 lead=-1 unused-byte=\"A\" "
         "unused4=\"\\x01\" unused10=\"zz\" unterminated",
         [](DocumentBuilder &b) {
             swdoc::FontEntry e;
             e.fontNumber = 200;
             e.name = "Mono \"10\\";
             e.sizeWord = 120;
             e.attributeWord = 0x2400;
             e.flagWord = 3;
             // A word may be written as a negative number; lead=-1 gives the same bits as 0xFFFF.
             e.leadWord = 0xFFFF;
             e.unusedByte = 'A';
             // One byte was given for a field of four. It goes first and the rest are zeros; more
             // than four bytes are an error.
             e.unused4 = {1, 0, 0, 0};
             e.unused10 = {'z', 'z'};
             e.terminateName = false;
             b.Font(e);
         }},
        {"short-font\nshort-font 2\nshort-font 0x8000 1 0xE2\nraw-font \"ab\"\nno-font-table\nshort-font 1",
         [](DocumentBuilder &b) {
             // The order matters: no-font-table comes between the font entries, so the source must
             // pass the statements on in the order written.
             b.ShortFont().ShortFont(2).ShortFont(0x8000, 1, 0xE2).RawFontEntry("ab").NoFontTable().ShortFont(1);
         }},
        {"text \"a b\" \"\\0\"  # a comment \"not a string\"\nraw 41 0x42 \"cd\" e\nspace\nline-end",
         [](DocumentBuilder &b) { b.Text("a b\0"sv).Raw({0x41, 0x42, 'c', 'd', 0x0E}).Space().LineEnd(); }},
        {"code E4\ncode 0xef\ncode header-footer\nend\nparagraph-end\nbreak\nsoft-break\nnothing-f9",
         [](DocumentBuilder &b) { b.Code(0xE4).Code(0xEF).Code(0xF2).End().ParagraphEnd().Code(0xEA).Code(0xEB).Code(0xF9); }},
        {"skip \"ab\"\nskip \"\" count=5\nskip-f8 \"x\"",
         [](DocumentBuilder &b) { b.Skip("ab").Skip("", 5).SkipF8("x"); }},
        {"tab-record 2\ntab-record 1 \"xy\" length=0\nruler-ref -2",
         [](DocumentBuilder &b) { b.TabRecord(2).TabRecord(1, "xy", 0).RulerRef(-2); }},
        {"line-record 1 level=0 pad=1 flags=1 unused1=2 unused2=3 unused-byte=4",
         [](DocumentBuilder &b) {
             swdoc::LineRecordFields f;
             f.lineKind = 1;
             f.levelWord = 0;
             f.padOption = 1;
             f.lineFlags = 1;
             f.unusedWord1 = 2;
             f.unusedWord2 = 3;
             f.unusedByte = 4;
             b.LineRecord(f);
         }},
        {"ruler 1:720 2:-144\nruler count=99\nfont-switch 0x25",
         [](DocumentBuilder &b) { b.Ruler({{1, 720}, {2, -144}}).Ruler({}, 99).FontSwitch(0x25); }},
        {"header-footer \"ab\\0\\0c\" \"s\" \"t\" byte=1 length1=10",
         [](DocumentBuilder &b) {
             swdoc::HeaderFooterRecord r;
             r.unusedByte = 1;
             // The source spells these zero bytes as \0 escapes, and the suffix here keeps them,
             // so both sides hold five bytes.
             r.first = "ab\0\0c"s;
             r.second = "s";
             r.trailer = "t";
             r.firstLength = 10;
             b.HeaderFooter(r);
         }},
        {"header-footer \"a\\0\" \"\" unterminated length2=3 trailer-length=1",
         [](DocumentBuilder &b) {
             swdoc::HeaderFooterRecord r;
             r.first = "a\0"s;
             // One word, unterminated, turns off the closing zero byte for both texts of the
             // record.
             r.terminateTexts = false;
             r.secondLength = 3;
             r.trailerLength = 1;
             b.HeaderFooter(r);
         }},
        {"text-block \"bc\" word=0xEE00 byte=0xEE length=2\ntext-block \"q\" unterminated",
         [](DocumentBuilder &b) {
             swdoc::TextBlockRecord r;
             r.text = "bc";
             r.unusedWord = 0xEE00;
             r.unusedByte = 0xEE;
             r.length = 2;
             b.TextBlock(r);
             // A record of its own, so the word, byte and length set for the first block can't
             // carry over into this one.
             swdoc::TextBlockRecord q;
             q.text = "q";
             q.terminateText = false;
             b.TextBlock(q);
         }},
        {"page-layout -720 0 1440 10800 0 2\ntab\ntab-variant 1 2 0xFB",
         [](DocumentBuilder &b) { b.PageLayout(-720, 0, 1440, 10800, 0, 2).Tab().TabVariant(1, 2, 0xFB); }},
        {"skip-92\nskip-92 \"ab\"\nskip-byte-fd 1\nskip-byte-fe \"x\"\nliteral 0\nliteral \"A\"",
         [](DocumentBuilder &b) { b.Skip92().Skip92("ab").SkipByte(1).SkipByte('x', 0xFE).Literal(0).Literal('A'); }},
        {"text \"x\"\npad-to 300 0xE1\nexpect-offset 300\nend",
         [](DocumentBuilder &b) { b.Text("x").PadTo(300, 0xE1).End(); }},
        {"text \"a\"\r\nend\r\n", [](DocumentBuilder &b) { b.Text("a").End(); }},
        {"typed \"Stra\\xE1e\" \" \\x9C\\xF8\"", [](DocumentBuilder &b) { b.TypedText("Stra\xE1" "e \x9C\xF8"); }},
        {"repeat 3\n  text \"ab\"\n  repeat 2   # inner\n    space\n  end-repeat\nend-repeat\nend",
         [](DocumentBuilder &b) {
             // The inner repeat gives two spaces in each of the three rounds, so the text is "ab"
             // and two spaces three times over, 12 bytes before the end code.
             for (int i = 0; i < 3; ++i) b.Text("ab").Space().Space();
             b.End();
         }},
        {"repeat 2\nshort-font 1\nend-repeat\nrepeat 1\ntext \"x\"\nend-repeat",
         [](DocumentBuilder &b) { b.ShortFont(1).ShortFont(1).Text("x"); }},
        {"repeat 1000000\n  repeat 1000000\n    # nothing\n  end-repeat\nend-repeat\ntext \"x\"",
         [](DocumentBuilder &b) { b.Text("x"); }},
    };
    for (const auto &c : cases) {
        DocumentBuilder expected;
        c.build(expected);
        try {
            // The last source nests two repeats of 1000000 around a comment. They hold no
            // statement, so composing must neither run 10^12 rounds nor reach the statement limit;
            // the result is just the text after them.
            DocumentBuilder composed = swdoc::ComposeDocument(c.source);
            EXPECT_EQ(composed.Build(), expected.Build()) << c.source;
            // The same bytes can be divided differently between font table and body, which the
            // comparison of contents alone would not show.
            EXPECT_EQ(composed.BodyOffset(), expected.BodyOffset()) << c.source;
        } catch (const swdoc::SourceError &error) {
            // Catching the error here turns it into a failure of this case, with its position, and
            // lets the remaining sources run.
            ADD_FAILURE() << c.source << "\nline " << error.line() << ": " << error.what();
        }
    }
}

// Every kind of fault, with the line and the column of the token at fault.
TEST(DocumentSource, NamesTheLineColumnAndFaultOfABadSource) {
    const struct {
        std::string source;
        // Both count from 1, and columns count bytes. The position is that of the smallest faulty
        // piece: in line-record 1 level=70000 the value at column 21, but for a misspelt option
        // its name at column 15. A missing argument is reported just behind the last one, before
        // any comment.
        int line, column;
        // Inside a repeat the message may also name the round. With "ab" repeated, the offset is
        // 205 after the first round, as expected, and 207 after the second, so repetition 2 is
        // named.
        std::string message;
    } cases[] = {
        // The form of a line.
        {"text \"a\"\nfrob 1", 2, 1, "unknown statement 'frob'"},
        {"  txet \"a\"", 1, 3, "unknown statement 'txet' (did you mean 'text'?)"},
        {"\"a\"", 1, 1, "a statement starts with its name"},
        {"text \"a", 1, 6, "unterminated string"},
        {"text \"a\\", 1, 6, "unterminated string"},
        {"text \"a\\q\"", 1, 8, "unknown escape \\q"},
        {"text \"\\x4\"", 1, 7, "\\x needs two hexadecimal digits"},
        {"text \"caf\xC3\xA9\"", 1, 10, "a byte above 0x7F in a string"},
        {"text \"a\"*", 1, 9, "needs a count"},
        {"text \"ab\"*99999999", 1, 11, "the repetition count 99999999 is too large"},
        {"text \"a\"b", 1, 9, "expected a space after the string"},
        {"text x\"a\"", 1, 7, "expected a space before the string"},
        {"line-record 1 =2", 1, 15, "'=' without an option name"},
        {"line-record 1 level=", 1, 15, "option level= has no value"},
        // Numbers and other values.
        {"font-switch x1", 1, 13, "the operand: 'x1' is not a number"},
        {"literal 0x1G", 1, 9, "is not a number"},
        {"literal 99999999999999", 1, 9, "is too large"},
        {"\n\nliteral 256", 3, 9, "the character must be from 0 to 255, not 256"},
        {"line-record 1 level=70000", 1, 21, "level must be from -32768 to 65535"},
        {"ruler 1:720 2:x", 1, 15, "the stop position: 'x' is not a number"},
        {"ruler 300:720", 1, 7, "the stop kind must be from 0 to 255"},
        {"ruler 1-720", 1, 7, "KIND:POSITION"},
        {"ruler-ref \"1\"", 1, 11, "must be a number, not a string"},
        {"literal \"ab\"", 1, 9, "must be one byte"},
        {"text abc", 1, 6, "the text must be a quoted string, not 'abc'"},
        {"code 41", 1, 6, "no code"},
        {"raw 41 4G", 1, 8, "'4G' is not a hexadecimal byte"},
        // Arguments and options.
        {"text", 1, 5, "missing the text"},
        {"page-layout 0 0 0 10800 1  # no spacing", 1, 26, "missing the spacing byte"},
        {"line-record 1 levle=2", 1, 15, "unknown option levle= (options of 'line-record': level,"},
        {"space x=1", 1, 7, "unknown option x= ('space' takes no options)"},
        {"line-record 1 level=1 level=2", 1, 23, "option level= given twice"},
        {"space 1", 1, 7, "unexpected argument '1'"},
        // The parts before the body, and the builder's limits.
        {"end\nfont 1 \"a\"", 2, 1, "'font' belongs before the body, which starts at line 1"},
        {"# memo\ntext \"x\"\n\nprelude 1", 4, 1, "which starts at line 2"},
        {"no-prelude\nheader \"h\"", 2, 1, "contradicts a document without prelude"},
        {"header \"h\"\nno-prelude", 2, 1, "no prelude contradicts the parts before the body"},
        {"skip \"a\"*300", 1, 6, "at most 255 bytes"},
        {"header \"h\"*201", 1, 8, "at most 200 bytes"},
        {"skip-92 \"a\"*93", 1, 9, "exactly 92 bytes"},
        {"text-block \"a\"*65535", 1, 12, "the text is over 65535 bytes"},
        {"pad-to 10 0", 1, 8, "already has 203"},
        {"text \"abc\"\nexpect-offset 205", 2, 15, "at offset 206, not 205"},
        {"font 1 \"a\" unused4=\"12345\"", 1, 20, "at most 4 bytes"},
        // Repeats.
        {"repeat\nend-repeat", 1, 7, "missing the number of repetitions"},
        {"repeat 0\nend-repeat", 1, 8, "must be from 1 to 1000000, not 0"},
        {"text \"a\"\n  repeat 2\ntext \"b\"", 2, 3, "repeat without end-repeat"},
        {"end-repeat", 1, 1, "end-repeat without a repeat"},
        {"repeat 2\nend-repeat 2", 2, 12, "unexpected argument '2'"},
        {"repeat 2\n  literal 300\nend-repeat", 2, 11, "not 300"},
        {"repeat 3\n  text \"ab\"\n  expect-offset 205\nend-repeat", 3, 17,
         "not 205 (in repetition 2 of the repeat at line 1)"},
        {"literal 300\nrepeat 2\n  frob\nend-repeat", 3, 3, "unknown statement 'frob'"},
        {"repeat 1000000\nrepeat 1000\nspace\nend-repeat\nend-repeat", 1, 1,
         "more than 50000000 statements"},
    };
    for (const auto &c : cases) {
        try {
            swdoc::ComposeDocument(c.source);
            // Reached only if composing succeeded. The failure is recorded without leaving the
            // loop, so the other cases still run.
            ADD_FAILURE() << c.source << ": no error";
        } catch (const swdoc::SourceError &error) {
            EXPECT_EQ(error.line(), c.line) << c.source << ": " << error.what();
            EXPECT_EQ(error.column(), c.column) << c.source << ": " << error.what();
            // The message only has to contain the expected text, so a case can quote the part that
            // matters and leave out the rest.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.source << ": " << error.what();
        }
    }
}

using swtest::ReadFile;

TEST(Swcompose, WritesTheDocumentOrNamesTheBadLine) {
    swtest::TempDir dir;
    // Without a prelude the whole document is three bytes: the two letters and the end code 0xEE.
    const std::string good = dir.Write("good.swsrc", "no-prelude\ntext \"AB\"\nend\n");
    const std::string bad = dir.Write("bad.swsrc", "text \"A\"\ntext 12\n");
    const std::string output = dir.path() + "/out.sw";

    swtest::ProcessResult toFile = swtest::RunProcess({SWTEST_SWCOMPOSE, good, "-o", output});
    EXPECT_EQ(toFile.exitStatus, 0) << toFile.err;
    EXPECT_EQ(ReadFile(output), "AB\xEE");

    // A dash as the output name sends the document to standard output. Nothing else may be printed
    // there, as the bytes are compared in full.
    swtest::ProcessResult toStdout = swtest::RunProcess({SWTEST_SWCOMPOSE, good, "-o", "-"});
    EXPECT_EQ(toStdout.exitStatus, 0);
    EXPECT_EQ(toStdout.out, "AB\xEE");

    swtest::ProcessResult badSource = swtest::RunProcess({SWTEST_SWCOMPOSE, bad, "-o", output});
    // Status 1 means that the source could not be read or composed, and status 2, further down,
    // that the command line was wrong.
    EXPECT_EQ(badSource.exitStatus, 1);
    // The faulty line is shown indented by two spaces, so the caret for column 6 has seven spaces
    // before it: two for the indent and five for the columns ahead.
    EXPECT_NE(badSource.err.find(bad + ":2:6: error: the text must be a quoted string, not '12'\n"
                                       "  text 12\n"
                                       "       ^\n"),
              std::string::npos)
        << badSource.err;

    swtest::ProcessResult missing =
        swtest::RunProcess({SWTEST_SWCOMPOSE, dir.path() + "/none.swsrc", "-o", output});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;

    // The first list names its type because the loop's element type is deduced from it; the plain
    // braces after it could not supply one. The four command lines lack everything, lack the
    // output option, lack its value, or carry one argument too many.
    for (std::vector<std::string> usage : {std::vector<std::string>{SWTEST_SWCOMPOSE},
                                           {SWTEST_SWCOMPOSE, good},
                                           {SWTEST_SWCOMPOSE, good, "-o"},
                                           {SWTEST_SWCOMPOSE, good, "-o", output, "extra"}}) {
        swtest::ProcessResult result = swtest::RunProcess(usage);
        // The number of arguments, 1, 2, 3 or 5, differs in every case and so tells which one
        // failed.
        EXPECT_EQ(result.exitStatus, 2) << usage.size();
        EXPECT_NE(result.err.find("usage: swcompose"), std::string::npos) << result.err;
    }
}

TEST(Swcompose, SaysItsVersion) {
    swtest::ProcessResult version = swtest::RunProcess({SWTEST_SWCOMPOSE, "--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The version number after it can change without touching the test.
    EXPECT_EQ(version.out.rfind("swcompose ", 0), 0u) << version.out;
}

}  // namespace
