// The html output: the page's frame, escaping of everything the document
// brings, and how paragraphs, runs, tabs and fields are rendered; driven by
// calls made directly and through the real filter.
#include "document_builder.h"
#include "process.h"
#include "temp_dir.h"
#include "sink_calls.h"

#include <swhost/convert.h>
#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

namespace {

using swhost::Sink;

// Sends a ruler the way a sink receives one: a begin setting, the stops in order, an end setting.
// A later call replaces the stops before it, as the tab tests rely on when they change rulers in
// the middle of a page.
void Stops(Sink &sink, std::initializer_list<TabStopRecord> stops) {
    sink.OutSetting(SW_SETTING_TABS_BEGIN, 0, 0, 0);
    for (const TabStopRecord &stop : stops)
        sink.OutTabStop(&stop);
    sink.OutSetting(SW_SETTING_TABS_END, 0, 0, 0);
}

// With the default options the input has no name, so the page's title comes from the format name
// if FileInfoWritten was called, and is "document" otherwise.
std::string HtmlOfCalls(const std::function<void(Sink &)> &calls, const swhost::OutputOptions &options = {}) {
    return swtest::OutputOfCalls(swhost::OutputFormat::kHtml, calls, options);
}

// What stands between <main ...> and </main>: the document's paragraphs.
std::string BodyOf(const std::string &html) {
    // The three searches can run before any check because a find that starts at npos gives npos
    // again; a missing "<main" therefore also leaves start at npos.
    size_t open = html.find("<main");
    size_t start = html.find(">\n", open);
    size_t end = html.find("</main>");
    // The message takes the place of the body, so the caller's comparison fails and prints the
    // whole page instead of substr throwing.
    if (open == std::string::npos || start == std::string::npos || end == std::string::npos)
        return "no main element in:\n" + html;
    // Skips the two characters of ">\n", so the body starts at its first tag and keeps the newline
    // after its last one.
    return html.substr(start + 2, end - start - 2);
}

// The search moves on by one character after a match, not by the length of part, so overlapping
// matches count too.
size_t Count(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Changes ASCII letters alone and does not depend on the locale, so the bytes of UTF-8 characters
// stay as they are.
std::string Lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Nothing in the page may run or fetch anything.
void ExpectInert(const std::string &html) {
    // Tag and attribute names are case-insensitive in HTML, so the page is searched in lower case.
    std::string lower = Lower(html);
    // These parts are looked for in the text as well as in the tags. A test that calls this cannot
    // send, say, "http:" as document text, since escaping leaves it unchanged. The policy's
    // "style-src 'unsafe-inline'" does not match "src=", because a space follows it.
    for (const char *part : {"<script", "http:", "https:", "//", "url(", "@import", "src=", "href=", "<link",
                             "<img", "<iframe", "<object", "<embed", "<base", "<form", "javascript:"})
        EXPECT_EQ(lower.find(part), std::string::npos) << part;
    // Matches within one tag: a "<", no ">" after it, then white space, a name starting with "on"
    // and an equals sign. Escaped document text cannot start a match, as its "<" is written as
    // &lt;.
    EXPECT_FALSE(std::regex_search(lower, std::regex("<[^>]*\\son[a-z]+\\s*="))) << "an event handler";
    // A document string that closed the style element or opened another would raise one of these
    // two counts above one.
    EXPECT_EQ(Count(lower, "<style"), 1u);
    EXPECT_EQ(Count(lower, "</style"), 1u);
}

TEST(HtmlSink, WritesAStandalonePageWhereTheDocumentsStringsAreInert) {
    FileInfo info;
    // Clears the whole record, so the fields this test does not set have a known value.
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.formatName, "Smart\"Ware<");
    swhost::OutputOptions options;
    options.encoding = swhost::Encoding::kRaw; // read as latin1 in a UTF-8 page
    // The byte 0xFF occurs in no UTF-8 sequence, so the title must show U+FFFD in its place, and
    // the angle brackets as entities.
    options.input.name = "memo <1>\xFF.sw";
    std::string html = HtmlOfCalls(
        [&](Sink &s) {
            s.FileInfoWritten(info, false);
            s.OutFontTableStart();
            // A name that tries to leave both the CSS string and the style element. Its last two
            // bytes are controls: 0x01 has a visible symbol, U+2401, while 0x85 read as latin1 is
            // a C1 control without one and becomes U+FFFD.
            s.OutFontTableEntry(7, 1, "</style><script>x\"\\\x01\x85");
            s.OutFontTableEntry(8, 1, "Courier 10");
            s.OutFontTableEntry(9, 1, "draft");
            s.OutFontTableEntry(8, 1, "Roman"); // a number listed again keeps its first name
            s.OutFontTableEnd();
            s.OutFontChange(7);
            swtest::SendText(s, "</style><script>alert('x')&\"</script>");
            // Latin1 0xE9 is U+00E9, which the page must hold as two bytes of UTF-8.
            s.OutChar(0xE9);
            s.OutBreak(SW_BREAK_LINE, 0);
        },
        options);

    // rfind with position 0 can match only at the start, so this is a prefix test. The policy has
    // to allow inline styles because the page uses a style element and style attributes.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                         "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n",
                         0),
              0u)
        << html;
    EXPECT_NE(html.find("<title>memo &lt;1&gt;\uFFFD.sw</title>"), std::string::npos);
    // The printer's name kept beside the faces that stand in for it, the
    // page in the first font's.
    const std::string serif = "font-family: \"Times New Roman\", \"Liberation Serif\", \"DejaVu Serif\", serif;";
    const std::string mono = "font-family: \"Courier New\", \"Liberation Mono\", \"DejaVu Sans Mono\", monospace;";
    EXPECT_NE(html.find(".page { " + serif + " }\n"), std::string::npos);
    // Inside the style element entities are not decoded, so the name is escaped the CSS way: a
    // backslash, the character's hex code and a space that ends the code. "<" thus becomes "\3c ",
    // and no "</style" is left for the HTML parser to find.
    EXPECT_NE(html.find(".f7 { --printer-font: \"\\3c /style\\3e \\3c script\\3e x\\22 \\5c \u2401\uFFFD\"; " +
                        serif + " }\n"),
              std::string::npos);
    EXPECT_NE(html.find(".f8 { --printer-font: \"Courier 10\"; " + mono + " }\n"), std::string::npos);
    EXPECT_NE(html.find(".f9 { --printer-font: \"draft\"; " + mono + " }\n"), std::string::npos);
    // The second entry for number 8 must leave no trace anywhere in the page, not merely lose its
    // class.
    EXPECT_EQ(html.find("\"Roman\""), std::string::npos);
    EXPECT_NE(html.find("<main class=\"page\" data-format=\"Smart&quot;Ware&lt;\">\n"), std::string::npos);
    EXPECT_EQ(BodyOf(html), "<p><span class=\"f7\">&lt;/style&gt;&lt;script&gt;alert(&#39;x&#39;)&amp;&quot;"
                            "&lt;/script&gt;\u00E9</span></p>\n");
    // The three closing lines have 8 characters each with their newlines, 24 in all.
    EXPECT_EQ(html.substr(html.size() - 24), "</main>\n</body>\n</html>\n");
    ExpectInert(html);
}

TEST(HtmlSink, TitleIsTheInputNameInUtf8OrElseTheFormatName) {
    FileInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.formatName, "SmartWare II");
    // Control characters below 0x20 are shown by adding 0x2400, so 0x1B gives U+241B; 0x7F lies
    // outside that sum and has its own symbol, U+2421. The bytes C2 9B are valid UTF-8 for a C1
    // control and give one U+FFFD, while the three bytes of the surrogate give one each.
    const struct {
        std::string inputName;
        const char *title;
    } cases[] = {
        {"memo.sw", "memo.sw"},
        {"caf\xC3\xA9 <&>.sw", "caf\u00E9 &lt;&amp;&gt;.sw"},
        {"\xC3.sw", "\uFFFD.sw"},                          // a sequence cut short
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate is no character
        {"\xF0\x9F\x93\x84", "\U0001F4C4"},
        // Controls show as the document's text shows them, not raw.
        {"a\x01\x1b\x7f.sw", "a\u2401\u241B\u2421.sw"},
        {"tab\tnew\nline", "tab\u2409new\u240Aline"},
        {"c1\xC2\x9B.sw", "c1\uFFFD.sw"},
        {"-", "SmartWare II"},                               // standard input
        {"", "SmartWare II"},
    };
    for (const auto &c : cases) {
        swhost::OutputOptions options;
        options.input.name = c.inputName;
        std::string html = HtmlOfCalls([&](Sink &s) { s.FileInfoWritten(info, false); }, options);
        EXPECT_NE(html.find(std::string("<title>") + c.title + "</title>"), std::string::npos) << c.title;
    }
    // With neither a name nor a FileInfoWritten call, a fixed word is left for the title.
    EXPECT_NE(HtmlOfCalls([](Sink &) {}).find("<title>document</title>"), std::string::npos);
}

TEST(HtmlSink, RendersRunsParagraphStylesAndFieldsAsDocumented) {
    const struct {
        const char *label;
        std::function<void(Sink &)> calls;
        const char *body;
    } cases[] = {
        {"attributes nest in one order; a style change starts a new run",
         [](Sink &s) {
             s.OutFontTableEntry(3, 1, "Roman");
             s.OutFontChange(3);
             // Sizes are counted in half points: 21 gives 10.5pt.
             s.OutCharSize(21);
             // Italic is set before bold, yet the expected page has <b> outside <i>: nesting
             // follows a fixed order, not the order of the calls.
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_ITALIC, 1, 0);
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_BOLD, 1, 0);
             swtest::SendText(s, "bi");
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 1, 0);
             swtest::SendText(s, "u");
             // Several settings change here with no text between them. No empty run may come of
             // it: a run appears when there is something to put in it.
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 0, 0);
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_BOLD, 0, 0);
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_ITALIC, 0, 0);
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUPERSCRIPT, 1, 0);
             swtest::SendText(s, "up");
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUPERSCRIPT, 0, 0);
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUBSCRIPT, 1, 0);
             swtest::SendText(s, "down");
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUBSCRIPT, 0, 0);
             s.OutSetting(SW_SETTING_ATTRIBUTE, 7, 1, 0); // a code without an element
             // The run loses its class, as the style sheet has no rule for font 9, but keeps the
             // size set at the start.
             s.OutFontChange(9);       // a font the table does not list
             swtest::SendText(s, "plain");
             s.OutBreak(SW_BREAK_LINE, 0);
         },
         "<p><span class=\"f3\" style=\"font-size:10.5pt\"><b><i>bi</i></b></span><span class=\"f3\" style=\"font-size:10.5pt\"><b><i><u>u</u></i></b></span>"
         "<span class=\"f3\" style=\"font-size:10.5pt\"><sup>up</sup></span><span class=\"f3\" style=\"font-size:10.5pt\"><sub>down</sub></span>"
         "<span style=\"font-size:10.5pt\">plain</span></p>\n"},
        {"sizes in points, fractional ones too; no size, no class",
         [](Sink &s) {
             s.OutCharSize(17);
             swtest::SendText(s, "a");
             // Size 0 takes back the size; with no font chosen either, the text needs no span at
             // all.
             s.OutCharSize(0);
             swtest::SendText(s, "b");
             s.OutBreak(SW_BREAK_LINE, 0);
         },
         "<p><span style=\"font-size:8.5pt\">a</span>b</p>\n"},
        {"alignment classes; left and unknown codes need none",
         [](Sink &s) {
             for (int32_t alignment : std::initializer_list<int32_t>{SW_ALIGN_RIGHT, SW_ALIGN_CENTRE, SW_ALIGN_JUSTIFY, SW_ALIGN_LEFT, 7}) {
                 s.OutSetting(SW_SETTING_ALIGNMENT, alignment, 0, 0);
                 swtest::SendText(s, "x");
                 s.OutBreak(SW_BREAK_LINE, 0);
             }
         },
         "<p class=\"align-right\">x</p>\n<p class=\"align-centre\">x</p>\n<p class=\"align-justify\">x</p>\n"
         "<p>x</p>\n<p>x</p>\n"},
        {"indent in points, a negative one hanging; spacing relative to the type, single and zero as the page's",
         [](Sink &s) {
             // Indents are in twips, 20 to the point: -730 gives 36.5pt. A negative one becomes a
             // left margin with an equal negative first-line indent, so that the first line starts
             // at the margin and the others stand in from it.
             s.OutSetting(SW_SETTING_INDENT, 0, 0, -730);
             // The line height is the value divided by 200: 480 gives 2.4, and 250 below gives
             // 1.25.
             s.OutSpacing(SW_SPACING_LINE, 480, 0, 0);
             swtest::SendText(s, "a");
             s.OutBreak(SW_BREAK_LINE, 0);
             s.OutSetting(SW_SETTING_INDENT, 0, 0, 1);
             s.OutSpacing(SW_SPACING_LINE, 250, 0, 0);
             swtest::SendText(s, "b");
             s.OutBreak(SW_BREAK_LINE, 0);
             // Zero has to be sent for both settings, since they hold from one paragraph to the
             // next; the last paragraph then carries no style attribute.
             s.OutSetting(SW_SETTING_INDENT, 0, 0, 0);
             s.OutSpacing(SW_SPACING_LINE, 0, 0, 0);
             swtest::SendText(s, "c");
             s.OutBreak(SW_BREAK_LINE, 0);
         },
         // A hanging first line starts at the margin; spacing follows the type.
         "<p class=\"hanging\" style=\"margin-left:36.5pt;text-indent:-36.5pt;line-height:2.4;\">a</p>\n"
         "<p style=\"text-indent:0.05pt;line-height:1.25;\">b</p>\n<p>c</p>\n"},
        {"fields and marks inside the run of their style",
         [](Sink &s) {
             s.OutCharSize(20);
             swtest::SendText(s, "p. ");
             // Fields and marks do not split a run: the placeholder's span is nested in the run
             // that is open, and text and fields share one style.
             s.OutSpecial(SW_SPECIAL_PAGE_NUMBER);
             s.OutSpecial(SW_SPECIAL_MARK);
             s.OutSpecial(SW_SPECIAL_DATE);
             // A field counts as content. The style change before the time field opens a new run
             // although no letter follows.
             s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_BOLD, 1, 0);
             s.OutSpecial(SW_SPECIAL_TIME);
             s.OutBreak(SW_BREAK_LINE, 0);
         },
         "<p><span style=\"font-size:10pt\">p. <span class=\"field\" data-field=\"page\">{page}</span>"
         "<span class=\"mark\" data-code=\"3\"></span><span class=\"field\" data-field=\"date\">{date}</span></span>"
         "<span style=\"font-size:10pt\"><b><span class=\"field\" data-field=\"time\">{time}</span></b></span></p>\n"},
        {"empty paragraphs keep a line; hard ends are marked",
         [](Sink &s) {
             s.OutBreak(SW_BREAK_LINE, 0);
             // The paragraph end itself writes no paragraph. It marks the current one, which the
             // line break after it closes, so the class "hard" appears with and without text.
             s.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
             s.OutBreak(SW_BREAK_LINE, 0);
             swtest::SendText(s, "x");
             s.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
             s.OutBreak(SW_BREAK_LINE, 0);
         },
         "<p class=\"empty\"><br></p>\n<p class=\"empty hard\"><br></p>\n<p class=\"hard\">x</p>\n"},
    };
    for (const auto &c : cases) {
        // Each case makes a page of its own, so settings left on by one case do not reach the
        // next.
        std::string html = HtmlOfCalls(c.calls);
        EXPECT_EQ(BodyOf(html), c.body) << c.label;
        ExpectInert(html);
    }
    // No line break is sent here, so this also holds the end of the output to closing the
    // paragraph that is still open.
    std::string sized = HtmlOfCalls([](Sink &s) {
        for (int32_t size : {24, 17, 24, 0}) {
            s.OutCharSize(size);
            swtest::SendText(s, "x");
        }
    });
    // Sizes are set on the runs, since the head is written before the first line.
    EXPECT_EQ(BodyOf(sized), "<p><span style=\"font-size:12pt\">x</span><span style=\"font-size:8.5pt\">x</span>"
                             "<span style=\"font-size:12pt\">x</span>x</p>\n")
        << sized;
}

TEST(HtmlSink, SetsTheTextAfterEachTabAtTheStopItReaches) {
    std::string html = HtmlOfCalls([](Sink &s) {
        // Positions are in twips: 1440 is 72pt and 4320 is 216pt. The page lists the kinds as "1
        // 4", and leaves the list out where the stops are all plain, as in the last paragraph of
        // this test.
        Stops(s, {{SW_TAB_STOP_PLAIN, SW_TAB_STOP_FILL, 0, 1440}, {SW_TAB_STOP_KIND_2, SW_TAB_STOP_FILL, 0, 4320}});
        swtest::SendText(s, "To:");
        s.OutSpecial(SW_SPECIAL_TAB);
        swtest::SendText(s, "x");
        s.OutSpecial(SW_SPECIAL_TAB);
        swtest::SendText(s, "y");
        s.OutBreak(SW_BREAK_LINE, 0);
        // A column counts as 7.2pt, so 11 of them take 79.2pt and pass the stop at 72pt. The tab
        // goes on to 4320, and the cell is 216pt wide, measured from the line's start.
        swtest::SendText(s, "abcdefghijk"); // 11 columns: beyond the first stop
        s.OutSpecial(SW_SPECIAL_TAB);
        swtest::SendText(s, "z");
        s.OutBreak(SW_BREAK_LINE, 0);
        // The first tab fills 72pt, the second the 144pt from there to 4320. The third finds no
        // stop left and moves on by one column, 7.2pt.
        s.OutSpecial(SW_SPECIAL_TAB); // a tab from the line's start, then past the last stop
        s.OutSpecial(SW_SPECIAL_TAB);
        s.OutSpecial(SW_SPECIAL_TAB);
        swtest::SendText(s, "w");
        s.OutBreak(SW_BREAK_LINE, 0);
        Stops(s, {{SW_TAB_STOP_PLAIN, SW_TAB_STOP_FILL, 0, -720}, {SW_TAB_STOP_PLAIN, SW_TAB_STOP_FILL, 0, 1440}});
        // The line starts at 720, so the cell up to the stop at 1440 is 36pt wide, not 72pt. The
        // stop at -720 lies behind the start and is not reached, but is still listed in the page.
        s.OutSetting(SW_SETTING_INDENT, 0, 0, 720); // the first cell starts at the indent
        // The underline is written separately on both sides of the tab, so the tab between the
        // cells is not underlined.
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 1, 0);
        swtest::SendText(s, "a");
        s.OutSpecial(SW_SPECIAL_TAB);
        swtest::SendText(s, "b");
        s.OutBreak(SW_BREAK_LINE, 0);
    });
    const std::string tab = "<span class=\"tab\">\t</span>";
    // The text after a tab to the decimal stop (4320) is set against it.
    auto decimal = [&](const char *width, const char *before, const char *whole) {
        // Unlike a plain cell, which ends before its tab, a decimal cell also encloses the tab and
        // the text after it, because that text must be placed against the stop.
        return std::string("<span class=\"cell decimal\" style=\"min-width:") + width + "\"><span>" + before +
               "</span>" + tab + "<span class=\"whole\">" + whole + "</span></span>";
    };
    EXPECT_EQ(BodyOf(html),
              "<p class=\"row\" data-tab-stops=\"1440 4320\" data-tab-kinds=\"1 4\"><span class=\"cell\" "
              "style=\"min-width:72pt\">To:</span>" + tab + decimal("144pt", "x", "y") + "</p>\n"
              // The rows that carry on the paragraph take no first-line indent.
              "<p class=\"line row\" data-tab-stops=\"1440 4320\" data-tab-kinds=\"1 4\">" +
              decimal("216pt", "abcdefghijk", "z") + "</p>\n"
              "<p class=\"line row\" data-tab-stops=\"1440 4320\" data-tab-kinds=\"1 4\"><span class=\"cell\" "
              "style=\"min-width:72pt\"></span>" + tab + decimal("144pt", "", "") +
              "<span class=\"cell\" style=\"min-width:7.2pt\"></span>" + tab + "w</p>\n"
              "<p class=\"row\" style=\"text-indent:36pt;\" data-tab-stops=\"-720 1440\"><span class=\"cell\" "
              "style=\"min-width:36pt\"><u>a</u></span>" + tab + "<u>b</u></p>\n");
    // Without this rule the widths would do nothing, as min-width has no effect on an inline span.
    EXPECT_NE(html.find(".cell { display: inline-block;"), std::string::npos);
}

TEST(HtmlSink, SetsCentredAndRightAlignedTabLinesAsBlocks) {
    std::string html = HtmlOfCalls([](Sink &s) {
        auto tabbed = [&](const char *before, const char *after) {
            swtest::SendText(s, before);
            s.OutSpecial(SW_SPECIAL_TAB);
            swtest::SendText(s, after);
            s.OutBreak(SW_BREAK_LINE, 0);
        };
        Stops(s, {{SW_TAB_STOP_PLAIN, SW_TAB_STOP_FILL, 0, 1440}});
        s.OutSetting(SW_SETTING_ALIGNMENT, SW_ALIGN_CENTRE, 0, 0);
        // Two lines with the same settings share one block, and the second gets the class "line"
        // as a continuation of the first.
        tabbed("a", "b");
        tabbed("cc", "dd");
        Stops(s, {{SW_TAB_STOP_PLAIN, SW_TAB_STOP_FILL, 0, 2880}}); // other stops: a block of its own
        tabbed("e", "f");
        // A line without a tab closes the block. It still carries the class "line" and the list of
        // stops, because neither the ruler nor the alignment has changed.
        swtest::SendText(s, "centred"); // no tab: a centred paragraph
        s.OutBreak(SW_BREAK_LINE, 0);
        s.OutSetting(SW_SETTING_ALIGNMENT, SW_ALIGN_RIGHT, 0, 0);
        tabbed("g", "h");
        // Justified rows stay outside any block and have their alignment on the paragraph itself.
        s.OutSetting(SW_SETTING_ALIGNMENT, SW_ALIGN_JUSTIFY, 0, 0); // justified lines keep their own class
        tabbed("i", "j");
    });
    std::string body = BodyOf(html);
    auto row = [](const char *classes, const char *stops, const char *width, const char *before, const char *after) {
        // The cell's width is the stop's position in points: 1440 gives 72pt and 2880 gives 144pt.
        return std::string("<p class=\"") + classes + "\" data-tab-stops=\"" + stops +
               "\"><span class=\"cell\" style=\"min-width:" + width + "\">" + before +
               "</span><span class=\"tab\">\t</span>" + after + "</p>\n";
    };
    EXPECT_EQ(body, "<div class=\"tab-block centre\">\n" + row("row", "1440", "72pt", "a", "b") +
                        row("line row", "1440", "72pt", "cc", "dd") + "</div>\n<div class=\"tab-block centre\">\n" +
                        row("row", "2880", "144pt", "e", "f") +
                        "</div>\n<p class=\"line align-centre\" data-tab-stops=\"2880\">centred</p>\n"
                        "<div class=\"tab-block right\">\n" + row("row", "2880", "144pt", "g", "h") + "</div>\n" +
                        "<p class=\"row align-justify\" data-tab-stops=\"2880\"><span class=\"cell\" "
                        "style=\"min-width:144pt\">i</span><span class=\"tab\">\t</span>j</p>\n");
}

// The real filter on a composed document: the same bytes every time, and
// swconv writes exactly what the library call gives.
TEST(HtmlSink, ConvertsADocumentThroughTheFilterAlikeEveryTime) {
    swdoc::FontEntry roman;
    roman.fontNumber = 3;
    // Counted in tenths of a point: 120 comes out as 12pt.
    roman.sizeWord = 120;
    roman.attributeWord = 0x0400; // bold
    roman.name = "Roman <12>";
    swdoc::DocumentBuilder builder;
    builder.Font(1, "Mono 10").Font(roman);
    // The indent of 720 twips becomes 36pt and shortens the first cell to 36pt, up to the stop at
    // 1440. The 3 and 4 at the end come out as centred lines with a line height of 2.4.
    builder.PageLayout(720, 0, 0, 10800, 3, 4).Ruler({{1, 1440}, {2, 4320}});
    // Text before the first switch has the first font's size but no font class. The switch 0x41
    // selects the second font of the list, number 3; the bold comes from that font's attribute
    // word, the underline from the switch. 0x00 goes back to the first font, number 1.
    builder.Text("To:").Tab().FontSwitch(0x41).Text("x&y").FontSwitch(0x00).LineEnd();
    // The second layout changes the alignment, indent and spacing but sends no ruler, so the stops
    // of the first are still listed on this paragraph.
    builder.PageLayout(0, 0, 0, 10800, 2, 2).Text("right").LineEnd().End();
    std::vector<uint8_t> bytes = builder.Build();

    const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);
    std::string html = swhost::OutputOf(filter, bytes, swhost::OutputFormat::kHtml);
    EXPECT_EQ(swhost::OutputOf(filter, bytes, swhost::OutputFormat::kHtml), html);
    // The space after "\3c" is needed here: without it the digits of "12" would be read as part of
    // the hex code.
    EXPECT_NE(html.find(".f3 { --printer-font: \"Roman \\3c 12\\3e \"; font-family: \"Times New Roman\", "
                        "\"Liberation Serif\", \"DejaVu Serif\", serif; }"),
              std::string::npos)
        << html;
    EXPECT_EQ(BodyOf(html),
              "<div class=\"tab-block centre\">\n<p class=\"row\" style=\"text-indent:36pt;line-height:2.4;\" "
              "data-tab-stops=\"1440 4320\" data-tab-kinds=\"1 4\"><span class=\"cell\" style=\"min-width:36pt\">"
              "<span style=\"font-size:10pt\">To:</span></span><span class=\"tab\">\t</span>"
              "<span class=\"f3\" style=\"font-size:12pt\"><b><u>x&amp;y</u></b></span></p>\n</div>\n"
              "<p class=\"align-right\" data-tab-stops=\"1440 4320\" data-tab-kinds=\"1 4\">"
              "<span class=\"f1\" style=\"font-size:10pt\">right</span></p>\n");
    ExpectInert(html);

    swtest::TempDir dir;
    std::string path = dir.Write("memo.sw", std::string(bytes.begin(), bytes.end()));
    swtest::ProcessResult swconv = swtest::RunProcess({SWTEST_SWCONV, "--to", "html", path});
    EXPECT_EQ(swconv.exitStatus, 0) << swconv.err;
    swhost::OutputOptions named;
    // The title depends on the input's name, so the library call needs the same path as swconv, or
    // the two pages would differ. The title itself shows the last part of the path, not the
    // folder.
    named.input.name = path;
    EXPECT_EQ(swconv.out, swhost::OutputOf(filter, bytes, swhost::OutputFormat::kHtml, named));
    EXPECT_NE(swconv.out.find("<title>memo.sw</title>"), std::string::npos);

    EXPECT_EQ(swhost::ParseOutputFormat("html"), swhost::OutputFormat::kHtml);
    EXPECT_STREQ(swhost::FormatInfo(swhost::OutputFormat::kHtml).extension, ".html");
}

} // namespace
