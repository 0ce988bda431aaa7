// The pdf output read back by poppler, its real consumer: pdftotext gives
// the words of the text output in their order and every code-page
// character, pdffonts shows every face embedded, and pdftotext's boxes put
// the tab columns, indents, alignments and the running header where the
// document's stops and settings say.
#include "examples.h"
#include "pdf_words.h"
#include "process.h"
#include "sink_calls.h"
#include "temp_dir.h"

#include <document_source.h>
#include <swhost/convert.h>
#include <swhost/paragraphs.h>
#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The time the tests print at: 2001-09-09 01:46:40 UTC.
const char *const kPrintedAt = "SOURCE_DATE_EPOCH=1000000000";
const char *const kPrintedDate = "2001-09-09";
const char *const kPrintedTime = "01:46";

// The page of the default paper, Letter, in points.
constexpr double kMargin = 36;
constexpr double kPageWidth = 612;

std::vector<std::string> Split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

class PdfOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!swhost::ParseOutputFormat("pdf"))
            GTEST_SKIP() << "this build has no pdf output (Debian: libcairo2-dev, libpango1.0-dev)";
        if (swtest::FindProgram("pdftotext").empty() || swtest::FindProgram("pdffonts").empty())
            GTEST_SKIP() << "poppler is not installed (apt-get install poppler-utils)";
    }

    // `document` written to NAME.sw and converted with swconv to NAME.pdf
    // (or to `format`'s output), printed at kPrintedAt; gives the output's path.
    std::string Convert(const std::vector<uint8_t> &document, const std::string &name,
                        std::vector<std::string> options = {}, const std::string &format = "pdf",
                        const std::string &environment = "") {
        const std::string input = dir_.Write(name + ".sw", std::string(document.begin(), document.end()));
        const std::string output = dir_.path() + "/" + name + "." + format;
        std::vector<std::string> command = {SWTEST_SWCONV, "-t", format, "-o", output};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(input);
        swtest::RunOptions run;
        run.environment = {kPrintedAt};
        if (!environment.empty())
            run.environment.push_back(environment);
        const swtest::ProcessResult converted = swtest::RunProcess(command, run);
        EXPECT_EQ(converted.exitStatus, 0) << name << ": " << converted.err;
        return output;
    }

    // The text of each page, as pdftotext lays it out.
    static std::vector<std::string> Pages(const std::string &pdf) {
        const swtest::ProcessResult text = swtest::RunProcess({swtest::FindProgram("pdftotext"), "-layout", pdf, "-"});
        EXPECT_EQ(text.exitStatus, 0) << text.err;
        std::vector<std::string> pages = Split(text.out, '\f');
        if (!pages.empty() && Words(pages.back()).empty())
            pages.pop_back(); // after the last page's form feed
        return pages;
    }

    // Every face that pdffonts lists, with whether it is embedded.
    static void ExpectEveryFontEmbedded(const std::string &pdf) {
        const swtest::ProcessResult fonts = swtest::RunProcess({swtest::FindProgram("pdffonts"), pdf});
        ASSERT_EQ(fonts.exitStatus, 0) << fonts.err;
        const std::vector<std::string> lines = Split(fonts.out, '\n');
        ASSERT_GT(lines.size(), 2u) << "no font at all: " << fonts.out;
        for (size_t i = 2; i < lines.size(); ++i) {
            const std::vector<std::string> columns = Words(lines[i]);
            // name, type words, encoding, then emb sub uni and the object.
            ASSERT_GE(columns.size(), 7u) << lines[i];
            EXPECT_EQ(columns[columns.size() - 5], "yes") << "not embedded: " << lines[i];
            EXPECT_EQ(columns[columns.size() - 4], "yes") << "not a subset: " << lines[i];
            EXPECT_NE(columns[0].find('+'), std::string::npos) << "no subset tag: " << lines[i];
        }
    }

    swtest::TempDir dir_;
};

// A running text's line as a pattern of a printed line: its fields filled in.
std::regex PrintedLine(const std::string &line) {
    std::string pattern;
    for (const std::string &word : Words(line)) {
        std::string escaped;
        for (char c : word)
            escaped += std::string(std::strchr(".^$|()[]{}*+?\\", c) != nullptr && c != '\0' ? "\\" : "") + c;
        for (const auto &[field, value] : {std::pair<std::string, std::string>{"\\{page\\}", "[0-9]+"},
                                           {"\\{date\\}", kPrintedDate},
                                           {"\\{time\\}", kPrintedTime}})
            for (size_t at; (at = escaped.find(field)) != std::string::npos;)
                escaped.replace(at, field.size(), value);
        pattern += (pattern.empty() ? "" : "\\s+") + escaped;
    }
    return std::regex("\\s*" + pattern + "\\s*");
}

// Whether `line` is one of the running texts' lines: as the text output
// has it, or as a page prints it.
bool IsRunning(const std::string &line, const std::vector<std::string> &running, bool printed) {
    for (const std::string &text : running)
        if (printed ? std::regex_match(line, PrintedLine(text)) : Words(line) == Words(text))
            return true;
    return false;
}

// The words of the lines that are no running header or footer line; those
// of the text output with the date and time fields of the body (a text
// block's) as the pages print them.
std::vector<std::string> BodyWords(const std::string &text, const std::vector<std::string> &running, bool printed) {
    std::vector<std::string> words;
    for (const std::string &line : Split(text, '\n')) {
        if (IsRunning(line, running, printed))
            continue;
        for (std::string &word : Words(line)) {
            for (const auto &[field, value] :
                 {std::pair<std::string, std::string>{"{date}", kPrintedDate}, {"{time}", kPrintedTime}})
                if (const size_t at = word.find(field); !printed && at != std::string::npos)
                    word.replace(at, field.size(), value);
            words.push_back(std::move(word));
        }
    }
    return words;
}

// For every example and documents of the tests' own: the words of the text
// output, less the running texts, are the words that the pages print, less
// the running texts at their tops and bottoms, in the same order; and every
// face the pages use is embedded as a subset.
TEST_F(PdfOutput, PrintsTheWordsOfTheTextInTheirOrderWithEveryFaceEmbedded) {
    struct Case {
        std::string name;
        std::vector<uint8_t> document;
        std::vector<std::string> running; // the lines of its running texts, as the text output has them
    };
    const std::vector<Case> cases = {
        {"sample", swtest::ExampleDocument("sample"),
         {"Harbour Street Supplies   page {page}", "Printed {date} at {time}"}},
        {"letter", swtest::ExampleDocument("letter"), {}},
        {"report", swtest::ExampleDocument("report"),
         {"Harbour Street Supplies", "Quarterly stock report", "Page {page}, printed {date} at {time}",
          "Appendix: count sheets", "Page {page}"}},
        {"codepage", swtest::ExampleDocument("codepage"),
         {"Caf\u00e9 M\u00fcller - K\u00f6nigstra\u00dfe 12", "Seite {page} - Stand {date}"}},
        {"long", swtest::ExampleDocument("long"), {"Harbour Street Supplies - stock book", "Page {page}, printed {date}"}},
        {"faces", swdoc::ComposeDocument(R"(
font 1 "Courier 10" size=100
font 2 "Times Roman 12" size=120
font 3 "Helvetica 14" size=140 attrs=0x0400
font-switch 0x01
text "A serif paragraph that is long enough to be wrapped by the page, since it goes on and on about"
line-end
text "the stock of brass hinges and sash cord at the three branches."
paragraph-end
font-switch 0x02
text "Sans heading"
font-switch 0x00
paragraph-end
text "Back in the body face."
end
)")
                      .Build(),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
#ifdef SWTEST_SANITIZED
        if (c.name == "long")
            continue; // its megabyte of pages takes minutes under the sanitizers; the pages of the others show the same
#endif
        const std::string text = swtest::ReadFile(Convert(c.document, c.name + "-text", {}, "text"));
        const std::string pdf = Convert(c.document, c.name);
        std::vector<std::string> printed;
        for (const std::string &page : Pages(pdf))
            for (std::string &word : BodyWords(page, c.running, true))
                printed.push_back(std::move(word));
        const std::vector<std::string> expected = BodyWords(text, c.running, false);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(printed, expected);
        ExpectEveryFontEmbedded(pdf);
    }
}

// Each page carries the running header and footer in force, its own page
// number and the date and time of printing; a definition met after text
// starts a page with its own.
TEST_F(PdfOutput, FillsInTheRunningTextsOfEveryPage) {
    const std::vector<uint8_t> document = swdoc::ComposeDocument(R"(
header-footer "Stock book\0kept at %t" "Page %p of the book, %d"
repeat 150
text "A line of the stock book."
paragraph-end
end-repeat
header-footer "Appendix" "Appendix page %p"
text "The count sheets."
end
)")
                                              .Build();
    const std::vector<std::string> pages = Pages(Convert(document, "running"));
    ASSERT_GE(pages.size(), 3u);
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::vector<std::string> lines = Split(pages[i], '\n');
        std::vector<std::string> shown;
        for (const std::string &line : lines)
            if (!Words(line).empty())
                shown.push_back(swtest::WordsOf(line));
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(shown[0], "Stock book");
        EXPECT_EQ(shown[1], std::string("kept at ") + kPrintedTime);
        EXPECT_EQ(shown.back(), "Page " + std::to_string(i + 1) + " of the book, " + kPrintedDate);
    }
    const std::string last = swtest::WordsOf(pages.back());
    EXPECT_EQ(last, "Appendix The count sheets. Appendix page " + std::to_string(pages.size()));
}

// Where the words stand on the page: tab columns at the ruler's stops (a
// left stop and a decimal one, the point on the stop), the first-line and
// hanging indents, right and centred lines, double spacing and the running
// header at the top margin, on Letter and on A4.
TEST_F(PdfOutput, SetsTheWordsWhereTheStopsAndSettingsPutThem) {
    // A 10-point fixed-pitch face: 6 points a character.
    const std::vector<uint8_t> document = swdoc::ComposeDocument(R"(
font 1 "Courier 10" size=100
header-footer "Header" ""
page-layout 0 0 720 10800 1 2
ruler 1:3600 2:6480
text "Branch"
tab
text "Lines"
tab
text "41,204.50"
line-end
text "Havant"
tab
text "Lines"
tab
text "960.75"
paragraph-end
page-layout 720 0 720 10800 1 2
text "Indented"
paragraph-end
page-layout -1440 0 720 10800 1 2
text "Hanging first line of a paragraph that is long enough to wrap onto a second line, so that"
line-end
text "Second line."
paragraph-end
page-layout 0 0 720 10800 2 2
text "Righted"
paragraph-end
page-layout 0 0 720 10800 3 4
text "Centred"
paragraph-end
text "Spaced"
paragraph-end
end
)")
                                              .Build();
    const struct {
        const char *paper;
        double width, left; // the page's width and left margin, in points
    } papers[] = {{"letter", kPageWidth, kMargin}, {"a4", 595.3, (595.3 - 540) / 2}};
    for (const auto &paper : papers) {
        SCOPED_TRACE(paper.paper);
        const std::string pdf = Convert(document, std::string("stops-") + paper.paper, {"--paper", paper.paper});
        const auto boxes = swtest::WordBoxes(pdf);
        const auto box = [&boxes](const std::string &word, size_t nth = 0) {
            auto found = boxes.equal_range(word);
            for (size_t i = 0; i < nth && found.first != found.second; ++i)
                ++found.first;
            EXPECT_NE(found.first, found.second) << word << " #" << nth;
            return found.first == found.second ? swtest::WordBox{} : found.first->second;
        };
        constexpr double kNear = 1.0;
        // The stops count from the left margin: 2880 and 5760 twips.
        EXPECT_NEAR(box("Branch").xMin, paper.left, kNear);
        EXPECT_NEAR(box("Lines", 0).xMin, paper.left + 144, kNear);
        EXPECT_NEAR(box("Lines", 1).xMin, paper.left + 144, kNear);
        // The decimal points centred on the second stop (6 points a character).
        EXPECT_NEAR(box("41,204.50").xMin + 6 * 6 + 3, paper.left + 288, kNear);
        EXPECT_NEAR(box("960.75").xMin + 3 * 6 + 3, paper.left + 288, kNear);
        EXPECT_NEAR(box("Indented").xMin, paper.left + 36, kNear);
        // A hanging first line at the margin, the lines after it an inch in.
        EXPECT_NEAR(box("Hanging").xMin, paper.left, kNear);
        EXPECT_NEAR(box("Second").xMin, paper.left + 72, kNear);
        EXPECT_NEAR(box("Righted").xMax, paper.width - paper.left, kNear);
        EXPECT_NEAR((box("Centred").xMin + box("Centred").xMax) / 2, paper.width / 2, kNear);
        // Double spacing: two of the face's lines from one line to the next.
        const double single = box("Havant").yMin - box("Branch").yMin;
        EXPECT_GT(single, 10);
        EXPECT_NEAR(box("Spaced").yMin - box("Centred").yMin, 2 * single, kNear);
        // The running header at the top margin, the body a line and a gap below.
        EXPECT_NEAR(box("Header").xMin, paper.left, kNear);
        EXPECT_LT(std::abs(box("Header").yMin - kMargin), 3);
        EXPECT_NEAR(box("Branch").yMin - box("Header").yMin, single + 7.2, kNear);
    }
}

// Every character of the code pages comes back from the page, box drawing
// and all: no glyph is missing, the faces falling back where one lacks it.
TEST_F(PdfOutput, PrintsEveryCharacterOfEachCodePage) {
    std::string source = "font 1 \"Courier 10\" size=100\nfont 2 \"Times Roman 10\" size=100\n";
    for (const char *slot : {"0x00", "0x01"}) {
        source += std::string("font-switch ") + slot + "\n";
        for (int row = 0x80; row < 0x100; row += 16) {
            source += "typed \"";
            for (int code = row; code < row + 16; ++code) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
                source += escaped;
            }
            source += "\"\nparagraph-end\n";
        }
    }
    source += "end\n";
    const std::vector<uint8_t> document = swdoc::ComposeDocument(source).Build();
    for (const char *encoding : {"cp437", "cp850", "cp852", "cp865"}) {
        SCOPED_TRACE(encoding);
        const std::string name = std::string("characters-") + encoding;
        const std::string text = swtest::ReadFile(Convert(document, name + "-text", {"-e", encoding}, "text"));
        const std::string pdf = Convert(document, name, {"-e", encoding});
        std::string printed;
        for (const std::string &page : Pages(pdf))
            printed += page;
        // Each character, as UTF-8; the no-break space may come back as a
        // space, and a soft hyphen shows only where a line breaks at it.
        for (size_t at = 0; at < text.size();) {
            size_t length = 1;
            while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
                ++length;
            const std::string character = text.substr(at, length);
            at += length;
            if (character != "\n" && character != "\u00A0" && character != "\u00AD") {
                EXPECT_NE(printed.find(character), std::string::npos) << "missing: " << character;
            }
        }
        ExpectEveryFontEmbedded(pdf);
    }
}

// Paragraphs that break only at spaces are set from words shaped once each,
// not through pango's layout; the pages must be the same to the byte as
// pango's own (SWHOST_PDF_LAYOUT=pango): kerning over the spaces, faces
// changing inside a word, first-line and hanging indents, left, decimal and
// default stops, double spaces where a line wraps, marks that keep to the
// word before their spaces, a paragraph longer than the writer holds, and
// text that must go to pango (a word wider than the line, a line of tabs
// that does not fit, hyphens and slashes inside words).
TEST_F(PdfOutput, SetsTheSameBytesAsPangosLayout) {
    const std::string paragraph = "AVAYA To Ya We went to Wye,  and every delivery was checked  against its "
                                  "order (as noted), and the few lines that were short are listed below. A "
                                  "Y T V W: 'what came in' ";
    std::string marks;
    for (std::string word = "w"; word.size() < 12; word += "w")
        marks += word + " goes on , and / or ; the few lines that were short are listed : below ! with ? ) ";
    std::string longParagraph;
    while (longParagraph.size() < 12 * 1024)
        longParagraph += paragraph;
    const std::vector<uint8_t> fixture = swdoc::ComposeDocument(R"(
font 1 "Roman 10" size=100
font 2 "Roman 14 Bold" size=140 attrs=0x0400
font 5 "Modern 12" size=120
page-layout 720 0 720 10800 1 2
ruler 1:1440 2:5760 2:8640
text ")" + paragraph + R"("
line-end
font-switch 0x01
text "Bold"
font-switch 0x00
text "face inside a word, "
font-switch 0x02
text "fixed pitch "
font-switch 0x00
text ")" + paragraph + R"("
paragraph-end
tab
text "Brass hinges, 75 mm"
tab
text "412"
tab
text "9,870.25"
line-end
text "Left"
tab
text "no point"
tab
text "1"
tab
text "past the stops"
tab
text "again"
paragraph-end
page-layout -1440 0 720 7200 1 3
text ")" + paragraph + paragraph + R"("
paragraph-end
page-layout 0 0 720 10800 1 2
text "Wider than the line: )" + std::string(120, 'w') + R"("
paragraph-end
text "A well-known and/or )" + paragraph + R"("
paragraph-end
text ")" + marks + R"("
paragraph-end
ruler 1:720 1:1440
text "a"
tab
text "b"
tab
text "c"
tab
text "d"
tab
text "e"
paragraph-end
tab
text ")" + std::string(60, 'x') + R"("
tab
text ")" + std::string(60, 'y') + R"("
paragraph-end
text ")" + longParagraph + R"("
paragraph-end
end
)")
                                                .Build();
    const struct {
        const char *name;
        std::vector<uint8_t> document;
    } documents[] = {{"fixture", fixture},
                     {"letter", swtest::ExampleDocument("letter")},
                     {"report", swtest::ExampleDocument("report")},
                     {"long", swtest::ExampleDocument("long")}};
    for (const auto &document : documents) {
        SCOPED_TRACE(document.name);
        const std::string name = std::string("layout-") + document.name;
        const std::string fast = swtest::ReadFile(Convert(document.document, name));
        const std::string pango =
            swtest::ReadFile(Convert(document.document, name + "-pango", {}, "pdf", "SWHOST_PDF_LAYOUT=pango"));
        EXPECT_FALSE(fast.empty());
        EXPECT_TRUE(fast == pango) << "the pages differ from pango's layout";
    }
}

// An empty document is one blank page; the title goes into the file's
// information; the same document printed at the same time gives the same
// bytes.
TEST_F(PdfOutput, GivesAPageForNothingAndTheSameBytesForTheSameDocument) {
    const std::vector<uint8_t> empty = swdoc::ComposeDocument("end\n").Build();
    const std::string pdf = Convert(empty, "empty", {"--title", "Stock book"});
    const swtest::ProcessResult info = swtest::RunProcess({swtest::FindProgram("pdfinfo"), pdf});
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Title:           Stock book\n"), std::string::npos) << info.out;
    const std::vector<uint8_t> report = swtest::ExampleDocument("report");
    EXPECT_EQ(swtest::ReadFile(Convert(report, "first")), swtest::ReadFile(Convert(report, "second")));
}

} // namespace
