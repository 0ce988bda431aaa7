// Identification: each rule on a small document made to break it, then the
// measurements: every document of the test suite, their cut-off and
// byte-changed copies, and thousands of files of this machine that are none.
#include "process.h"
#include "temp_dir.h"

#include <document_builder.h>
#include <gtest/gtest.h>
#include <swhost/identify.h>

#include <algorithm>
#include <atomic>
#include <swhost/host_file.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace {

using swhost::Verdict;
using namespace std::string_literals;

// Binary mode keeps line-end bytes unchanged, and the empty braces make the end-of-stream
// iterator. A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

swhost::Identification Of(const std::vector<uint8_t> &bytes) {
    return swhost::IdentifyBytes(bytes.data(), bytes.size());
}

// Works on its own copy, so one intact document can serve for several cuts. The sizes passed are
// below the document's length; a larger one would append zero bytes.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// A body start the rules accept as a document's: a printer font.
swdoc::DocumentBuilder WithFont() {
    swdoc::DocumentBuilder builder;
    // The font also decides the verdict on later errors: once it has been read, a broken record
    // means a damaged document, while the same record without it means no document.
    builder.Font(1, "Courier 10");
    return builder;
}

// Lines of words, as a memo holds them.
swdoc::DocumentBuilder &Memo(swdoc::DocumentBuilder &builder) {
    return builder.Text("To: all branch managers").LineEnd().Text("The stock count is on Friday at four.").LineEnd();
}

TEST(Identify, TellsEachRuleWithItsReasonAndByte) {
    const uint64_t body = WithFont().BodyOffset(); // after the font: 239
    auto at = [body](uint64_t offset) { return std::to_string(body + offset); };
    swdoc::DocumentBuilder letter = WithFont();
    letter.HeaderFooter("Harbour Street", "Page %p").Text("Dear madam,").LineEnd().End();
    const std::vector<uint8_t> intact = letter.Build();
    swdoc::DocumentBuilder prose;
    Memo(prose);
    swdoc::DocumentBuilder memo = prose;
    memo.End();

    swdoc::HeaderFooterRecord shortFirst;
    shortFirst.first = "Head";
    shortFirst.firstLength = 4; // one short of its zero byte
    shortFirst.second = "Foot";
    swdoc::HeaderFooterRecord emptyFirst;
    emptyFirst.terminateTexts = false;
    emptyFirst.second = "x";
    std::string textFile;
    for (int i = 0; i < 20; ++i)
        textFile += "a line of a text file\n";

    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        Verdict verdict;
        std::string reason; // the start of it, after the verdict
        uint64_t offset;
    } cases[] = {
        {"an intact document", intact, Verdict::kDocument, "", 0},
        {"a document of a line", swdoc::DocumentBuilder().Text("AB CD").ParagraphEnd().End().Build(),
         Verdict::kDocument, "", 0},
        {"a document padded after its end",
         swdoc::DocumentBuilder(letter).Text(std::string(128, '\x1A')).Build(), Verdict::kDocument, "", 0},
        {"a line record takes the definition code after it",
         WithFont().LineRecord(0).Code(SW_CODE_HEADER_FOOTER).Text("x").LineEnd().End().Build(),
         Verdict::kDocument, "", 0},
        // Too little to be one.
        {"an empty file", swdoc::DocumentBuilder().NoPrelude().Build(), Verdict::kNotDocument, "empty file", 0},
        {"a file shorter than the header", swdoc::DocumentBuilder().NoPrelude().Text("hello").Build(),
         Verdict::kNotDocument, "only 5 bytes, shorter than the 200-byte header of a document", 5},
        {"no marker", swdoc::DocumentBuilder().NoPrelude().Text(std::string(300, 'a')).Build(),
         Verdict::kNotDocument, "no document starts after the 200-byte header", 300},
        {"a marker too far after the header",
         swdoc::DocumentBuilder().BeforeMarker(std::string(5000, 'a')).Text("x").End().Build(),
         Verdict::kNotDocument, "no document starts within 4096 bytes after the 200-byte header", 4296},
        {"a marker away from the header and little else",
         swdoc::DocumentBuilder().BeforeMarker("xy").Text("a").End().Build(), Verdict::kNotDocument,
         "too little of a document before what would be its end at byte 206", 206},
        {"plain text after a marker", swdoc::DocumentBuilder().BeforeMarker("x").Text(textFile).End().Build(),
         Verdict::kNotDocument, "mostly bytes that documents do not hold", 225},
        {"a document cut off early", Cut(memo.Build(), 210), Verdict::kNotDocument,
         "ends after 210 bytes, with too little of a document to tell", 210},
        {"a font name that never ends", swdoc::DocumentBuilder().Font(1, std::string(70, 'N')).End().Build(),
         Verdict::kNotDocument, "its list of printer fonts cannot be read: the name of font 1 at byte 203", 203},
        // Cut off: the start is a document's.
        {"cut off in the body", Cut(intact, intact.size() - 3), Verdict::kDamaged,
         "cut off after " + std::to_string(intact.size() - 3) + " bytes: its end is missing", intact.size() - 3},
        {"cut off in a font", Cut(intact, 210), Verdict::kNotDocument, "ends after 210 bytes, in printer font 1", 210},
        {"cut off in a definition", Cut(intact, 245), Verdict::kDamaged,
         "cut off after 245 bytes, in a header or footer at byte " + at(0), 245},
        {"cut off in the memo's last line", Cut(memo.Build(), memo.Build().size() - 5), Verdict::kDamaged,
         "cut off after " + std::to_string(memo.Build().size() - 5) + " bytes", memo.Build().size() - 5},
        // Broken records: the document is damaged, and read on as the filter reads it.
        {"a text one short of its zero byte", WithFont().HeaderFooter(shortFirst).Text("x").End().Build(),
         Verdict::kDamaged,
         "cut off after", 0},
        {"a first text of length 0", WithFont().HeaderFooter(emptyFirst).End().Build(), Verdict::kDamaged,
         "cut off after", 0},
        {"a tab record of length 0", swdoc::DocumentBuilder(prose).TabRecord(1, "", 0).End().Build(),
         Verdict::kDamaged, "a tab at byte " + std::to_string(prose.Offset()) + " is broken: its length is 0",
         prose.Offset()},
        {"a ruler of 7 bytes", swdoc::DocumentBuilder(prose).Ruler({{1, 720}, {1, 1440}}, 7).End().Build(),
         Verdict::kDamaged,
         "a ruler at byte " + std::to_string(prose.Offset()) + " is broken: its length of 7 bytes", prose.Offset()},
        {"a font of size 0",
         [] {
             swdoc::FontEntry font;
             font.name = "Roman 10";
             font.sizeWord = 0;
             swdoc::DocumentBuilder builder;
             builder.Font(font);
             return Memo(builder).End().Build();
         }(),
         Verdict::kDamaged, "printer font 1 at byte 203 has the size 0", 212},
        {"a stray line feed", swdoc::DocumentBuilder(prose).Text("\n").End().Build(), Verdict::kDamaged,
         "a stray control character 0x0A at byte " + std::to_string(prose.Offset()), prose.Offset()},
        {"a page layout out of range", WithFont().PageLayout(0, 0, 1440, 0, 1, 2).Text("x").End().Build(),
         Verdict::kDamaged, "a page layout at byte " + at(0) + " puts the left margin (1440 twips)", body},
        {"more after the end than padding",
         swdoc::DocumentBuilder(memo).Text(std::string(24 * 1024, '\xF6')).Build(), Verdict::kDamaged,
         "ends 24 KB before the file does: something else is appended", memo.Build().size()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        swhost::Identification id = Of(c.bytes);
        EXPECT_EQ(id.verdict, c.verdict) << id.Describe();
        EXPECT_EQ(id.size, c.bytes.size());
        if (c.verdict == Verdict::kDocument) {
            EXPECT_TRUE(id.findings.empty()) << id.Describe();
            EXPECT_EQ(id.Describe(), "document");
            continue;
        }
        ASSERT_FALSE(id.findings.empty());
        // A file that is no document may be named by its kind first.
        const swhost::IdentifyFinding &decided =
            id.findings.size() > 1 && id.verdict == Verdict::kNotDocument ? id.findings[1] : id.findings.front();
        EXPECT_EQ(decided.reason.rfind(c.reason, 0), 0u) << decided.reason;
        if (c.offset != 0) {
            EXPECT_EQ(decided.offset, c.offset) << decided.reason;
        }
        EXPECT_EQ(id.Describe(),
                  (c.verdict == Verdict::kDamaged ? "damaged document: " : "not a document: ") + id.findings.front().reason);
    }
}

// What documents hold that a first judgement took for another kind of file,
// and a verdict that once said "document" with four reasons.
TEST(Identify, JudgesWhatDocumentsHoldAndNeverContradictsItself) {
    swdoc::DocumentBuilder contents, bullets, outline;
    for (int n = 1; n <= 14; ++n) // code page 437's section sign is 0x15
        contents.Text("\x15 " + std::to_string(n) + " Terms of delivery ........ " + std::to_string(2 * n)).LineEnd();
    for (const char *item : {"brass hinges", "door handles, 75 mm", "screws of every size"})
        bullets.Text(std::string("\x07 ") + item).LineEnd(); // the bullet
    Memo(outline);
    for (int n = 0; n < 12; ++n)
        outline.LineRecord(7, 20).Text("Chapter " + std::to_string(n) + " of the stock book").LineEnd();
    // A short letter with a printer escape or a form feed in every other
    // line: more flaws than its length allows, but read to its end.
    swdoc::DocumentBuilder escapes;
    for (int n = 0; n < 10; ++n)
        escapes.Text(std::string(n % 2 ? "\x1B\x0C" : "") + "The order left our works on the ninth").LineEnd();
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        Verdict verdict;
        std::string reason;
    } cases[] = {
        {"a contents page of section signs", contents.End().Build(), Verdict::kDocument, ""},
        {"a list bulleted with 0x07", bullets.End().Build(), Verdict::kDocument, ""},
        {"line records of kind 7, level 20", outline.End().Build(), Verdict::kDamaged,
         "a line's settings at byte " + std::to_string(Memo(*std::make_unique<swdoc::DocumentBuilder>()).Offset()) +
             " are out of range: kind 7, level 20"},
        {"lines of words with printer escapes, to the end code", escapes.End().Build(), Verdict::kDamaged,
         "a stray control character 0x1B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const swhost::Identification id = Of(c.bytes);
        EXPECT_EQ(id.verdict, c.verdict) << id.Describe();
        EXPECT_EQ(id.findings.empty(), c.verdict == Verdict::kDocument) << id.Describe();
        if (!c.reason.empty()) {
            ASSERT_FALSE(id.findings.empty());
            EXPECT_EQ(id.findings.front().reason.rfind(c.reason, 0), 0u) << id.Describe();
            EXPECT_LE(id.findings.size(), 8u) << "findings are kept to a few";
        }
    }
}

TEST(Identify, ReadsAHostFileOnceAndLeavesItAtItsStart) {
    swdoc::DocumentBuilder builder = WithFont();
    builder.Text("Hello").LineEnd().End();
    swhost::MemoryHostFile file(builder.Build());
    swhost::Identification id = swhost::Identify(file.get());
    EXPECT_EQ(id.verdict, Verdict::kDocument);
    EXPECT_EQ(id.bodyOffset, builder.BodyOffset());
    EXPECT_EQ(file.position(), 0u);
    size_t reads = 0;
    for (const swhost::HostFileCall &call : file.calls())
        reads += call.kind == swhost::HostFileCall::kRead;
    EXPECT_EQ(reads, 2u) << "one read for the bytes, one for the end";

    swtest::TempDir dir;
    EXPECT_EQ(swhost::IdentifyPath(dir.Write("doc.sw", std::string(file.bytes().begin(), file.bytes().end()))).verdict,
              Verdict::kDocument);
    EXPECT_THROW(swhost::IdentifyPath(dir.path() + "/missing.sw"), swhost::HostFileError);
    // A reading stopped (by an interrupt) is no verdict, not a cut-off document.
    const std::atomic<bool> stopped{true};
    std::unique_ptr<swhost::PosixHostFile> opened = swhost::PosixHostFile::Open(dir.path() + "/doc.sw");
    opened->StopWhen(&stopped);
    EXPECT_THROW(swhost::Identify(opened->get()), swhost::HostFileError);
    EXPECT_STREQ(swhost::VerdictName(Verdict::kDamaged), "damaged");
    EXPECT_STREQ(swhost::VerdictName(Verdict::kNotDocument), "not-document");
}

// Every document the test suite composes: the examples, the fixtures and a
// corpus of varied documents (when python3 is there to write it).
struct Suite {
    std::map<std::string, std::vector<uint8_t>> documents; // by name
    std::set<std::string> examples;                        // the names of those from examples/
};

std::string Compose(const std::string &source, const std::string &target) {
    swtest::ProcessResult composed = swtest::RunProcess({SWTEST_SWCOMPOSE, source, "-o", target});
    // An empty string means success. Callers compare the result with "", so a failure prints the
    // composer's own error text.
    return composed.exitStatus == 0 ? "" : composed.err;
}

Suite &Documents(const swtest::TempDir &dir) {
    static Suite suite;
    if (!suite.documents.empty())
        return suite;
    for (const char *folder : {"/examples", "/tests/fixtures"}) {
        for (const auto &entry : std::filesystem::directory_iterator(std::string(SWTEST_SOURCE_DIR) + folder)) {
            if (entry.path().extension() != ".swsrc")
                continue;
            const std::string target = dir.path() + "/" + entry.path().stem().string() + ".sw";
            EXPECT_EQ(Compose(entry.path().string(), target), "") << entry.path();
            suite.documents[entry.path().stem().string()] = ReadBytes(target);
            if (std::string(folder) == "/examples")
                suite.examples.insert(entry.path().stem().string());
        }
    }
    if (!swtest::FindProgram("python3").empty()) {
        for (const char *seed : {"1", "12"}) {
            const std::string corpus = dir.path() + "/corpus" + seed;
            swtest::ProcessResult made = swtest::RunProcess(
                {swtest::FindProgram("python3"), SWTEST_SOURCE_DIR "/tests/corpus/compose_corpus.py", "150", corpus, "--seed", seed,
                 "--swcompose", SWTEST_SWCOMPOSE});
            EXPECT_EQ(made.exitStatus, 0) << made.err;
            for (const auto &entry : std::filesystem::directory_iterator(corpus))
                if (entry.path().extension() == ".sw")
                    suite.documents["corpus" + std::string(seed) + "/" + entry.path().stem().string()] =
                        ReadBytes(entry.path().string());
        }
    }
    return suite;
}

// The fixtures that are broken on purpose, with what is found in them.
// Those cut off within their first few bytes are too little to tell.
const std::map<std::string, Verdict> kBrokenFixtures = {
    {"empty_file", Verdict::kNotDocument},       {"end_inside_text", Verdict::kNotDocument},
    {"no_end_code", Verdict::kNotDocument},      {"end_after_literal", Verdict::kNotDocument},
    {"size_2049", Verdict::kNotDocument},
};

// A document cut off after this much of its body has shown itself, by
// lines of words: the copy is damaged, not refused. Cut sooner, it may be too
// little to tell from other files.
constexpr size_t kShownBody = 1024;

TEST(IdentifyMeasured, EveryDocumentOfTheSuiteIsOneAndItsCutOffCopiesDamaged) {
    swtest::TempDir dir;
    const Suite &suite = Documents(dir);
    size_t documents = 0, withoutEnd = 0, prefixes = 0, prefixesDamaged = 0, prefixesWhole = 0, prefixesTooLittle = 0;
    for (const auto &[name, bytes] : suite.documents) {
        SCOPED_TRACE(name);
        swhost::Identification id = Of(bytes);
        auto broken = kBrokenFixtures.find(name);
        if (broken != kBrokenFixtures.end()) {
            EXPECT_EQ(id.verdict, broken->second) << id.Describe();
            continue;
        }
        ++documents;
        // The fixtures hold the edge cases of the reader (a page layout
        // with its margins crossed, font names of control bytes): damaged,
        // never refused. They are made to test the reader, not to read as
        // documents do.
        const bool readsAsADocument = name.rfind("corpus", 0) == 0 || suite.examples.count(name) != 0;
        // The corpus leaves the end code out of some documents on purpose.
        if (id.verdict == Verdict::kDamaged && id.findings.front().reason.rfind("cut off after", 0) == 0 &&
            (name.rfind("corpus", 0) == 0 || bytes.back() != SW_CODE_END)) {
            ++withoutEnd;
        } else if (readsAsADocument) {
            EXPECT_EQ(id.verdict, Verdict::kDocument) << id.Describe();
        } else {
            EXPECT_NE(id.verdict, Verdict::kNotDocument) << id.Describe();
        }
        // Every prefix up to 1 KiB, 128 more across the rest.
        for (size_t size = 0; size < bytes.size(); size += size < 1024 ? 1 : bytes.size() / 128 + 1) {
            swhost::Identification cut = swhost::IdentifyBytes(bytes.data(), size);
            ++prefixes;
            if (cut.verdict == Verdict::kDamaged)
                ++prefixesDamaged;
            else if (cut.verdict == Verdict::kDocument)
                ++prefixesWhole; // all but bytes after the end code
            else if (!readsAsADocument || size < id.bodyOffset + kShownBody)
                ++prefixesTooLittle;
            else
                ADD_FAILURE() << name << " cut to " << size << " bytes: " << cut.Describe();
        }
    }
    EXPECT_GT(documents, 20u);
    std::cout << "identification: " << documents << " documents of the suite, " << withoutEnd
              << " of them made without the end code (damaged: cut off?), none rejected; " << prefixes
              << " cut-off copies: " << prefixesDamaged << " damaged, " << prefixesWhole
              << " documents (cut after the end code), " << prefixesTooLittle
              << " not documents: cut within their first " << kShownBody << " bytes of body, or fixtures\n";
}

TEST(IdentifyMeasured, ByteChangedDocumentsAreDocumentsOrDamaged) {
    swtest::TempDir dir;
    const Suite &suite = Documents(dir);
    // The fixed seed makes a failure repeatable, as mt19937 gives the same numbers on every
    // platform.
    std::mt19937 random(2024);
    std::map<Verdict, size_t> counts;
    for (const auto &[name, bytes] : suite.documents) {
        // A file under 256 bytes has at most 55 bytes after its 200-byte header, too few for this
        // measurement; the broken fixtures would blur the counts.
        if (kBrokenFixtures.count(name) != 0 || bytes.size() < 256)
            continue;
        for (int copy = 0; copy < 8; ++copy) {
            std::vector<uint8_t> changed = bytes;
            std::string where;
            // One to three places are drawn. The same place may come up twice and the new value
            // may equal the old one, so a copy can differ in fewer bytes than this, or in none.
            for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
                const size_t at = random() % changed.size();
                changed[at] = static_cast<uint8_t>(random());
                where += " " + std::to_string(at);
            }
            swhost::Identification id = Of(changed);
            ++counts[id.verdict];
            // A change to the marker, or one before the document has shown
            // itself by a font, a running head or lines of text, may leave
            // too little of it to tell from another file.
            if (id.verdict == Verdict::kNotDocument)
                std::cout << "  " << name << " changed at" << where << ": " << id.Describe() << '\n';
        }
    }
    // Reading a verdict that did not occur adds it to the map as 0, so the three can be summed
    // without a check.
    const size_t copies = counts[Verdict::kDocument] + counts[Verdict::kDamaged] + counts[Verdict::kNotDocument];
    // Multiplying keeps the one-in-a-hundred limit in whole numbers: of 2400 copies, 24 may be
    // lost and 25 may not.
    EXPECT_LE(counts[Verdict::kNotDocument] * 100, copies) << "more than one copy in a hundred lost";
    std::cout << "identification: " << copies << " byte-changed copies: " << counts[Verdict::kDocument]
              << " documents, " << counts[Verdict::kDamaged] << " damaged, " << counts[Verdict::kNotDocument]
              << " not documents\n";
}

// Documents with the flaws of real archives, one kind a set
// (compose_corpus.py --damage): damaged or intact, never refused.
TEST(IdentifyMeasured, DocumentsWithFlawsAreNeverRefused) {
    const std::string python = swtest::FindProgram("python3");
    if (python.empty())
        GTEST_SKIP() << "no python3 to compose the documents";
    swtest::TempDir dir;
    std::map<Verdict, size_t> counts;
    for (const char *kind : {"none", "odd-ruler", "size-0", "tab-0", "stray", "symbols", "slack", "edges"}) {
        const std::string folder = dir.path() + "/" + kind;
        swtest::ProcessResult made = swtest::RunProcess({python, SWTEST_SOURCE_DIR "/tests/corpus/compose_corpus.py", "40",
                                                         folder, "--seed", "5", "--damage", kind, "--swcompose",
                                                         SWTEST_SWCOMPOSE});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".sw")
                continue;
            const swhost::Identification id = Of(ReadBytes(entry.path().string()));
            ++counts[id.verdict];
            EXPECT_NE(id.verdict, Verdict::kNotDocument) << kind << "/" << entry.path().filename() << ": " << id.Describe();
            if (std::string(kind) == "none") {
                EXPECT_EQ(id.verdict, Verdict::kDocument) << entry.path().filename() << ": " << id.Describe();
            }
        }
    }
    std::cout << "identification: documents with flaws: " << counts[Verdict::kDocument] << " documents, "
              << counts[Verdict::kDamaged] << " damaged, " << counts[Verdict::kNotDocument] << " refused\n";
}

// Files of kinds an archive holds beside documents, made here.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MadeFiles(const swtest::TempDir &dir) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::mt19937 random(99);
    for (size_t size : {1, 199, 200, 201, 202, 300, 1000, 4096, 65536, 1000000}) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t &byte : bytes)
            byte = static_cast<uint8_t>(random());
        files.push_back({"random " + std::to_string(size), bytes});
        files.push_back({"zeros " + std::to_string(size), std::vector<uint8_t>(size, 0)});
        files.push_back({"0xDA " + std::to_string(size), std::vector<uint8_t>(size, 0xDA)});
    }
    for (int n = 0; n < 200; ++n) { // short random files, where a marker and an end code come easily
        std::vector<uint8_t> bytes(200 + random() % 800);
        for (uint8_t &byte : bytes)
            byte = static_cast<uint8_t>(random());
        files.push_back({"short random " + std::to_string(n), bytes});
    }
    for (int n = 0; n < 200; ++n) { // noise with the marker where documents have it
        std::vector<uint8_t> bytes(2048);
        for (uint8_t &byte : bytes)
            byte = static_cast<uint8_t>(random());
        bytes[200] = 0xDA;
        files.push_back({"random 2 KB with 0xDA at 200, " + std::to_string(n), bytes});
    }
    std::string text;
    for (int line = 0; line < 400; ++line)
        text += "Line " + std::to_string(line) + " of a letter, caf\xC3\xA9 and \xC3\x9Ale \xE2\x82\xAC 12\r\n";
    auto bytesOf = [](const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    files.push_back({"utf-8 text", bytesOf(text)});
    std::string latin1, cp437, utf16 = "\xFF\xFE";
    for (char c : text) {
        latin1 += c == '\xC3' ? '\xDA' : c; // Ú: the marker's byte in latin1 text
        cp437 += c == '\xC3' ? '\xC9' : c == '\xA9' ? '\xCD' : c;
        utf16 += c;
        utf16 += '\0';
    }
    files.push_back({"latin1 text", bytesOf(latin1)});
    files.push_back({"cp437 text", bytesOf(cp437)});
    files.push_back({"utf-16 text", bytesOf(utf16)});
    files.push_back({"one long line", bytesOf(std::string(200, ' ') + "\xDA" + std::string(20000, 'w'))});
    // Compressed with the machine's own tools, each over text and over a document.
    swdoc::DocumentBuilder letter;
    letter.Font(1, "Courier 10").Text("Dear madam,").LineEnd().End();
    const std::string document = dir.Write("letter.sw", std::string(reinterpret_cast<const char *>(letter.Build().data()),
                                                                    letter.Build().size()));
    const std::string plain = dir.Write("letter.txt", text);
    for (const char *tool : {"gzip", "bzip2", "xz"}) {
        const std::string program = swtest::FindProgram(tool);
        if (program.empty())
            continue;
        for (const std::string &input : {document, plain}) {
            swtest::RunOptions options;
            options.standardInput = input;
            swtest::ProcessResult packed = swtest::RunProcess({program, "-c"}, options);
            files.push_back({std::string(tool) + " of " + input, bytesOf(packed.out)});
        }
    }
    // A PNG of stored (uncompressed) blocks and a BMP: images are large runs of small numbers.
    std::string png = "\x89PNG\r\n\x1A\n"s + "\0\0\0\x0DIHDR\0\0\0\x40\0\0\0\x40\x08\x02\0\0\0"s + "CRC!"s;
    std::string pixels;
    for (int y = 0; y < 64; ++y) {
        pixels += '\0';
        for (int x = 0; x < 64; ++x)
            pixels += std::string{static_cast<char>(x * 4), static_cast<char>(y * 4), '\x80'};
    }
    png += "IDAT"s + "\x78\x01"s + pixels + "IEND"s;
    files.push_back({"png", bytesOf(png)});
    std::string bmp = "BM"s + std::string(52, '\0') + pixels;
    files.push_back({"bmp", bytesOf(bmp)});
    return files;
}

// Thousands of files of every Debian machine, none of them a document and
// at most one in a hundred a damaged one.
TEST(IdentifyMeasured, NoFileOfThisMachineIsTakenForADocument) {
    const size_t kPerFolder = 1500;
    const uintmax_t kLargest = 8 << 20; // larger ones add time, not kinds
    size_t tried = 0, damaged = 0, accepted = 0;
    for (const char *folder : {"/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/share/doc", "/etc"}) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(folder, std::filesystem::directory_options::skip_permission_denied,
                                                            error);
        size_t taken = 0;
        for (; walk != std::filesystem::recursive_directory_iterator() && taken < kPerFolder; walk.increment(error)) {
            if (error)
                break;
            std::error_code statError;
            if (!walk->is_regular_file(statError) || walk->is_symlink(statError) || walk->file_size(statError) > kLargest)
                continue;
            swhost::Identification id;
            try {
                id = swhost::IdentifyPath(walk->path().string());
            } catch (const swhost::HostFileError &) {
                continue; // unreadable here
            }
            ++taken;
            ++tried;
            damaged += id.verdict == Verdict::kDamaged;
            if (id.verdict == Verdict::kDocument) {
                ++accepted;
                ADD_FAILURE() << walk->path() << " taken for a document";
            }
        }
    }
    swtest::TempDir dir;
    size_t made = 0;
    for (const auto &[name, bytes] : MadeFiles(dir)) {
        swhost::Identification id = Of(bytes);
        ++made;
        damaged += id.verdict == Verdict::kDamaged;
        if (id.verdict == Verdict::kDocument) {
            ++accepted;
            ADD_FAILURE() << name << " taken for a document";
        }
    }
    EXPECT_LE(damaged * 100, tried + made) << "more than one file in a hundred taken for a damaged document";
    if (tried == 0)
        GTEST_SKIP() << "none of the machine's folders could be read";
    EXPECT_GT(tried, 1000u);
    std::cout << "identification: " << tried << " files of this machine and " << made << " made here: " << accepted
              << " taken for documents, " << damaged << " for damaged ones, the rest for none\n";
}

} // namespace
