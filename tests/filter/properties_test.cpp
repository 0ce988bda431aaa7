// Properties that hold for whole documents: the fixture documents, the
// bundled sample and a few built here. Every prefix of a document ends
// cleanly; the text does not depend on where the host stops the calls; a
// revisited position replays its call exactly; and a host file that reads
// in odd pieces and moves between calls changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core_trace_helpers.h"
#include <swhost/trace.h>
#include "document_source.h"

namespace {

using swdoc::DocumentBuilder;
using swdoc::FontEntry;
using swtest::Lines;

struct NamedDocument {
    std::string name;
    swdoc::Bytes bytes;
};
void PrintTo(const NamedDocument &document, std::ostream *out) { *out << document.name; }

swdoc::Bytes Compose(const std::filesystem::path &source) {
    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return swdoc::ComposeDocument(text.str()).Build();
}

// Fonts, rulers, tabs, layout records in and out of line mode, field codes
// and texts, with the font table and a text block across the reader's
// 2048-byte windows.
swdoc::Bytes MixedDocument() {
    FontEntry plain;
    plain.fontNumber = 1;
    plain.name = "Plain";
    FontEntry bold;
    bold.fontNumber = 2;
    bold.sizeWord = 120;
    bold.attributeWord = 0x0C00;
    bold.name = "Bold 12";
    FontEntry italic;
    italic.fontNumber = 3;
    italic.attributeWord = 0x2000;
    italic.flagWord = 1;
    italic.name = "Italic with a name longer than it may be";

    DocumentBuilder d;
    d.BeforeMarker(std::string(1800, '.')).Prelude(3).Font(plain).Font(bold).ShortFont().Font(italic);
    d.HeaderFooter("Page %p of the report", "Printed %d at %t");
    d.PageLayout(288, 0, 1440, 10800, 1, 2);
    d.Ruler({{1, 2160}, {2, 2880}, {1, 4320}});
    d.LineRecord(1, 1, 0, 1).Text("Quarterly ").FontSwitch(0x01).Text("stock").FontSwitch(0x00);
    d.Text(" count").Tab().Text("due").LineEnd();
    d.LineRecord(0).Text("second").Code(SW_CODE_SPACE_E4).TabRecord(2).Text("col").LineEnd();
    d.Ruler({{1, 1440}}).RulerRef(1).Text("plain text line").Tab().Text("x").LineEnd();
    d.TextBlock("A note %[1]in bold %[12345] %x %%p");
    d.PadTo(4100, SW_CODE_NOTHING_E1);
    d.PageLayout(0, 0, 720, 10800, 0, 2);
    d.LineRecord(0).Text("last").PageLayout(0, 0, 2160, 10800, 1, 2).Text("moved").LineEnd();
    d.Literal(0xE6).FontSwitch(0x22).Text("end").ParagraphEnd();
    d.TabVariant(0, 0, 0xFB).TabVariant(0, 0, ' ').Text("tail").LineEnd();
    d.FontSwitch(0x03).Text("italic").LineEnd();
    d.End();
    return d.Build();
}

// More rulers than the table holds: from the 41st on they share one
// storage, which a return to a saved position must fill again.
swdoc::Bytes ManyRulersDocument() {
    DocumentBuilder d;
    for (int i = 0; i < 42; ++i)
        d.Ruler({{1, static_cast<int16_t>(144 * (i % 20 + 6))}}).Text("r").Tab().Text("s").LineEnd();
    for (int16_t number : {41, 42, 3, 40, 42})
        d.RulerRef(number).Tab().Text("t").LineEnd();
    d.End();
    return d.Build();
}

std::vector<NamedDocument> AllDocuments() {
    std::vector<std::filesystem::path> sources;
    for (const auto &entry : std::filesystem::directory_iterator(SWTEST_SOURCE_DIR "/tests/fixtures"))
        if (entry.path().extension() == ".swsrc") sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    sources.push_back(SWTEST_SOURCE_DIR "/examples/sample.swsrc");

    std::vector<NamedDocument> documents;
    for (const auto &source : sources) documents.push_back({source.stem().string(), Compose(source)});
    documents.push_back({"mixed", MixedDocument()});
    documents.push_back({"many_rulers", ManyRulersDocument()});
    return documents;
}

std::vector<NamedDocument> AllDocumentsBut(const std::set<std::string> &names) {
    std::vector<NamedDocument> documents = AllDocuments();
    documents.erase(std::remove_if(documents.begin(), documents.end(),
                                   [&](const NamedDocument &d) { return names.count(d.name) != 0; }),
                    documents.end());
    return documents;
}

std::string DocumentName(const ::testing::TestParamInfo<NamedDocument> &info) { return info.param.name; }

bool StartsWith(const std::string &line, const std::string &prefix) { return line.rfind(prefix, 0) == 0; }

swhost::DriveOptions Options(uint32_t breakEvery, bool revisit = false) {
    swhost::DriveOptions options;
    options.breakEvery = breakEvery;
    options.revisit = revisit;
    return options;
}

class WholeDocument : public ::testing::TestWithParam<NamedDocument> {};

// ---- Every prefix ends cleanly -----------------------------------------------------

class EndingSink : public swhost::Sink {
public:
    void OutBreak(int32_t kind, int32_t zero) override {
        ++breaks;
        lastBreak = "OutBreak " + std::to_string(kind) + " " + std::to_string(zero);
    }
    void StreamReadReturned(uint16_t result) override { lastResult = result; }

    int breaks = 0;
    std::string lastBreak;
    int lastResult = -1;
};

TEST_P(WholeDocument, EveryPrefixEndsWithTheEndBreak) {
    const swdoc::Bytes &bytes = GetParam().bytes;
    for (uint32_t breakEvery : {0u, 1u}) {
        for (size_t length = 0; length <= bytes.size(); ++length) {
            swhost::MemoryHostFile file(swdoc::Bytes(bytes.begin(), bytes.begin() + length));
            EndingSink sink;
            swhost::DriveOptions options = Options(breakEvery);
            options.maxReads = 2 * length + 16;
            const swhost::DriveResult result = swhost::Drive(swtest::Filter(), file.get(), sink, options);

            const bool clean = result.ok() && sink.lastResult == 0xFFFF && sink.lastBreak == "OutBreak 2 0";
            if (!clean) {
                ADD_FAILURE() << "prefix of " << length << " bytes, break every " << breakEvery << ": "
                              << (result.ok() ? "" : result.error + "; ") << "last break '" << sink.lastBreak
                              << "', last result " << sink.lastResult;
                break;
            }
        }
    }
}

// ---- Text does not depend on where calls end --------------------------------------

// These fixtures show the rules that do depend on it: line mode kept for the
// rest of a call, and an empty header/footer line kept after a line end of
// the same call.
const std::set<std::string> kReadsThatDependOnCallEnds = {"schedule", "line_records", "header_footer"};

class DocumentText : public ::testing::TestWithParam<NamedDocument> {};

TEST_P(DocumentText, IsTheSameWhereverTheCallsStop) {
    const NamedDocument &document = GetParam();
    const std::string inOneCall = swhost::TextOf(swtest::Filter(), document.bytes);
    EXPECT_EQ(swhost::TextOf(swtest::Filter(), document.bytes, Options(1)), inOneCall);
    EXPECT_EQ(swhost::TextOf(swtest::Filter(), document.bytes, Options(3)), inOneCall);
}

// ---- A revisit replays its call ------------------------------------------------------

struct RevisitTrace {
    std::vector<Lines> calls;     // of the first pass, each up to its result line
    std::vector<Lines> revisits;  // after each "Revisit K" line
};

RevisitTrace SplitRevisitTrace(const Lines &trace) {
    RevisitTrace split;
    const auto firstRevisit = std::find_if(trace.begin(), trace.end(),
                                           [](const std::string &l) { return StartsWith(l, "Revisit "); });
    // Every call opens with the alignment; the lines before are the section's.
    auto line = std::find_if(trace.begin(), firstRevisit,
                             [](const std::string &l) { return StartsWith(l, "OutSetting 12 "); });
    Lines current;
    for (; line != firstRevisit; ++line) {
        current.push_back(*line);
        if (StartsWith(*line, "VwStreamRead -> ")) {
            split.calls.push_back(current);
            current.clear();
        }
    }
    EXPECT_TRUE(current.empty()) << "lines after the last call of the first pass";
    for (line = firstRevisit; line != trace.end(); ++line) {
        if (StartsWith(*line, "Revisit ")) {
            EXPECT_EQ(*line, "Revisit " + std::to_string(split.revisits.size()));
            split.revisits.emplace_back();
        } else {
            split.revisits.back().push_back(*line);
        }
    }
    return split;
}

// A ruler definition met when all 150 positions are taken overwrites the
// current ruler's stops; a return to a saved position reads that ruler again
// from its own definition, so the call after it reads other stops.
const std::set<std::string> kRevisitsThatReadOtherStops = {"late_rulers"};

class RevisitedDocument : public ::testing::TestWithParam<NamedDocument> {};

TEST_P(RevisitedDocument, ReplaysTheCallAfterEachSavedPosition) {
    for (uint32_t breakEvery : {0u, 1u, 3u}) {
        SCOPED_TRACE("break every " + std::to_string(breakEvery));
        const RevisitTrace split =
            SplitRevisitTrace(swtest::TraceLinesOf(GetParam().bytes, Options(breakEvery, true)));
        ASSERT_EQ(split.revisits.size(), split.calls.size());
        for (size_t k = 0; k < split.calls.size(); ++k) EXPECT_EQ(split.revisits[k], split.calls[k]) << "Revisit " << k;
    }
}

// ---- An awkward host file --------------------------------------------------------------

// A trace sink whose host uses the file between the filter's calls and
// while the filter waits on a break, leaving it somewhere else each time.
class MovingFileSink : public swhost::Sink {
public:
    MovingFileSink(std::ostream &out, swhost::MemoryHostFile &file) : trace_(out), file_(file) {}

    void OutChar(int32_t c) override { trace_.OutChar(c); }
    void OutSpecial(int32_t c) override { trace_.OutSpecial(c); }
    void OutCharSize(int32_t s) override { trace_.OutCharSize(s); }
    void OutTabStop(const TabStopRecord *stop) override { trace_.OutTabStop(stop); }
    void OutBreak(int32_t kind, int32_t zero) override {
        trace_.OutBreak(kind, zero);
        Move();
    }
    void OutSectionStart(int32_t a, int32_t b, int32_t c) override { trace_.OutSectionStart(a, b, c); }
    void OutFontChange(int32_t f) override { trace_.OutFontChange(f); }
    void OutSpacing(int32_t a, int32_t b, int32_t c, int32_t d) override { trace_.OutSpacing(a, b, c, d); }
    void OutFontTableStart() override { trace_.OutFontTableStart(); }
    void OutFontTableEntry(int32_t f, int32_t one, const char *name) override {
        trace_.OutFontTableEntry(f, one, name);
    }
    void OutFontTableEnd() override { trace_.OutFontTableEnd(); }
    void OutSetting(int32_t s, int32_t a, int32_t b, int32_t c) override { trace_.OutSetting(s, a, b, c); }
    void BadUser(const char *routine, uint32_t u1, uint32_t u2) override { trace_.BadUser(routine, u1, u2); }
    void FileInfoWritten(const FileInfo &info, bool clobbered) override {
        trace_.FileInfoWritten(info, clobbered);
        Move();
    }
    void StreamReadReturned(uint16_t result) override {
        trace_.StreamReadReturned(result);
        Move();
    }
    void Revisit(size_t index) override {
        trace_.Revisit(index);
        Move();
    }
    void EndDocument() override { trace_.EndDocument(); }

private:
    void Move() {
        const uint64_t size = file_.bytes().size();
        const uint64_t places[] = {0, size + 7, size / 2, 1};
        file_.MoveTo(places[moves_++ % 4]);
    }

    swhost::TraceWriter trace_;
    swhost::MemoryHostFile &file_;
    unsigned moves_ = 0;
};

TEST_P(WholeDocument, OddReadSizesAndAMovingFileChangeNothing) {
    const swdoc::Bytes &bytes = GetParam().bytes;
    for (const swhost::DriveOptions &options : {Options(0), Options(1, true), Options(3, true)}) {
        const std::string clean = swtest::TraceOf(bytes, options);
        for (uint32_t readSize : {1u, 3u, 7u, 2047u}) {
            swhost::MemoryHostFile file(bytes);
            file.LimitReadsTo(readSize);
            std::ostringstream out;
            MovingFileSink sink(out, file);
            const swhost::DriveResult result = swhost::Drive(swtest::Filter(), file.get(), sink, options);
            EXPECT_TRUE(result.ok()) << result.error;
            EXPECT_EQ(out.str(), clean) << "reads of at most " << readSize << " bytes, break every "
                                        << options.breakEvery << (options.revisit ? ", revisit" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, WholeDocument, ::testing::ValuesIn(AllDocuments()), DocumentName);
INSTANTIATE_TEST_SUITE_P(Documents, DocumentText, ::testing::ValuesIn(AllDocumentsBut(kReadsThatDependOnCallEnds)),
                         DocumentName);
INSTANTIATE_TEST_SUITE_P(Documents, RevisitedDocument,
                         ::testing::ValuesIn(AllDocumentsBut(kRevisitsThatReadOtherStops)), DocumentName);

}  // namespace
