// The code pages: each page's characters against its published table (the
// reference is Python's standard codecs, which copy those tables), every
// encoding through every output format, and the docs' list of encodings.
#include "document_builder.h"
#include "external_tools.h"

#include <swhost/code_page.h>
#include <swhost/convert.h>
#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace {

using swhost::CharDecoder;
using swhost::Encoding;
using swhost::EncodingInfo;

std::string UpperHalf() {
    std::string bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

// Bytes 0x80..0xFF of each named page as Python decodes them, a page a
// line, each character as the hexadecimal digits of its UTF-8; the C1
// controls, which have no picture, as U+FFFD like the decoder.
const char kPublishedTables[] = R"py(
import sys
for name in open(sys.argv[1]).read().split():
    text = bytes(range(0x80, 0x100)).decode(name)
    print(" ".join(("\ufffd" if 0x80 <= ord(c) <= 0x9f else c).encode().hex() for c in text))
)py";

std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes)
        out += std::string{kDigits[byte >> 4], kDigits[byte & 0xF]};
    return out;
}

TEST(CodePages, GiveTheCharactersOfTheirPublishedTables) {
    // Each page's name is the name of Python's codec for it.
    std::string names;
    std::vector<const EncodingInfo *> pages;
    for (const EncodingInfo &info : swhost::Encodings())
        if (!swhost::PassesBytes(info.encoding)) {
            names += std::string(info.name) + "\n";
            pages.push_back(&info);
        }
    ASSERT_GE(pages.size(), 5u);
    std::optional<swtest::ProcessResult> python = swtest::RunPython(kPublishedTables, names);
    if (!python)
        GTEST_SKIP() << "python3 is not installed: no reference tables";
    ASSERT_EQ(python->exitStatus, 0) << python->err;
    std::istringstream published(python->out);
    for (const EncodingInfo *page : pages) {
        std::string line;
        ASSERT_TRUE(std::getline(published, line)) << page->name;
        std::istringstream expected(line);
        const CharDecoder decoder(page->encoding);
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            std::string character;
            expected >> character;
            EXPECT_EQ(Hex(decoder.Decode(byte)), character) << page->name << " byte 0x" << std::hex << byte;
        }
    }
}

TEST(CodePages, RawPassesTheBytesAndIsReadAsLatin1ForUnicode) {
    const std::string upper = UpperHalf();
    EXPECT_EQ(swhost::DecodeBytes(CharDecoder(Encoding::kRaw), upper), upper);
    EXPECT_EQ(swhost::UnicodeEncodingFor(Encoding::kRaw), Encoding::kLatin1);
    for (const EncodingInfo &info : swhost::Encodings())
        if (info.encoding != Encoding::kRaw) {
            EXPECT_FALSE(swhost::PassesBytes(info.encoding)) << info.name;
            EXPECT_EQ(swhost::UnicodeEncodingFor(info.encoding), info.encoding) << info.name;
        }
    EXPECT_THROW(CharDecoder(static_cast<Encoding>(99)), std::invalid_argument);
    EXPECT_STREQ(swhost::EncodingName(static_cast<Encoding>(99)), "?");
}

// The text of every XML part of a package, as Python's zip and XML readers
// find it.
const char kPackageText[] = R"py(
import sys, zipfile, xml.etree.ElementTree as ET
package = zipfile.ZipFile(sys.argv[1])
for name in package.namelist():
    if name.endswith((".xml", ".xhtml")):
        print("".join(ET.fromstring(package.read(name)).itertext()))
)py";

// The document's text as the output's reader finds it; nothing when the
// reader is missing.
std::optional<std::string> ReadBack(const swhost::OutputFormatInfo &format, const std::string &output) {
    if (std::string(format.mediaType) == "application/pdf") {
        std::optional<swtest::ProcessResult> printed = swtest::RunOnText("sh", {"-c", "pdftotext \"$0\" -"}, output);
        if (!printed || swtest::FindProgram("pdftotext").empty())
            return std::nullopt;
        EXPECT_EQ(printed->exitStatus, 0) << printed->err;
        return printed->out;
    }
    if (!format.Has(swhost::kZipPackage))
        return output;
    std::optional<swtest::ProcessResult> python = swtest::RunPython(kPackageText, output);
    if (!python)
        return std::nullopt;
    EXPECT_EQ(python->exitStatus, 0) << format.name << ": " << python->err;
    return python->out;
}

// A word as a printed page gives it back: a soft hyphen shows only where a
// line breaks at it, a no-break space is a space, and a space at the end of
// a line is none.
std::string AsPrinted(std::string word) {
    for (size_t at; (at = word.find("\u00AD")) != std::string::npos;)
        word.erase(at, 2);
    for (size_t at; (at = word.find("\u00A0")) != std::string::npos;)
        word.replace(at, 2, " ");
    while (!word.empty() && word.back() == ' ')
        word.pop_back();
    return word;
}

TEST(CodePages, EveryEncodingWorksInEveryFormat) {
    // The upper half in words of sixteen: each word shows whole wherever
    // the text is, escaped or not, since none of it is ASCII.
    const std::string upper = UpperHalf();
    swdoc::DocumentBuilder builder;
    for (size_t at = 0; at < upper.size(); at += 16)
        builder.TypedText(upper.substr(at, 16)).Space();
    const std::vector<uint8_t> document = builder.LineEnd().End().Build();
    const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);

    ASSERT_GE(swhost::OutputFormats().size(), 6u);
    for (const swhost::OutputFormatInfo &format : swhost::OutputFormats()) {
        std::optional<std::string> trace;
        for (const EncodingInfo &encoding : swhost::Encodings()) {
            SCOPED_TRACE(std::string(format.name) + " " + encoding.name);
            swhost::OutputOptions options;
            options.encoding = encoding.encoding;
            std::string output;
            ASSERT_NO_THROW(output = swhost::OutputOf(filter, document, format.format, options));
            if (format.Has(swhost::kShowsCalls)) {
                // The numbers the filter sends, whatever the encoding.
                if (trace) {
                    EXPECT_EQ(output, *trace);
                }
                trace = output;
                continue;
            }
            // Raw bytes pass where the output can carry them; elsewhere they
            // are read as latin1.
            const bool bytesPass = swhost::PassesBytes(encoding.encoding) && format.Has(swhost::kBytesPass);
            const CharDecoder decoder(swhost::UnicodeEncodingFor(encoding.encoding));
            std::optional<std::string> text = ReadBack(format, output);
            if (!text)
                continue; // no python3 to open the package
            for (size_t at = 0; at < upper.size(); at += 16) {
                const std::string bytes = upper.substr(at, 16);
                std::string word = bytesPass ? bytes : swhost::DecodeBytes(decoder, bytes);
                if (std::string(format.mediaType) == "application/pdf")
                    word = AsPrinted(word);
                EXPECT_NE(text->find(word), std::string::npos) << "bytes 0x" << std::hex << 0x80 + at << ": " << word;
            }
        }
    }
}

std::string ReadFile(const std::string &relative) {
    std::ifstream in(std::string(SWTEST_SOURCE_DIR) + "/" + relative);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(CodePages, TheDocsListEveryEncodingWithItsDescription) {
    std::set<std::pair<std::string, std::string>> table;
    std::set<std::string> names;
    for (const EncodingInfo &info : swhost::Encodings()) {
        table.emplace(info.name, info.description);
        names.insert(info.name);
    }

    // docs/swconv.md: the rows "| `NAME` | DESCRIPTION |" of its table of encodings.
    const std::string page = ReadFile("docs/swconv.md");
    std::set<std::pair<std::string, std::string>> documented;
    const std::regex row(R"(\n\| `([a-z0-9]+)` \| ([^|\n]*[^ |\n]) \|)");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it)
        documented.emplace((*it)[1], (*it)[2]);
    EXPECT_EQ(documented, table) << "docs/swconv.md's table of encodings is not --list-encodings";

    // swconv(1): the names in bold on the line that lists them.
    const std::string manual = ReadFile("docs/man/swconv.1");
    std::smatch list;
    ASSERT_TRUE(std::regex_search(manual, list, std::regex(R"(\n\.BR (cp437 [^\n]*))"))) << "swconv.1 lists no encodings";
    std::set<std::string> listed;
    const std::regex argument(R"("[^"]*"|[^ "]+)");
    const std::string arguments = list[1];
    bool bold = true;
    for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), argument); it != std::sregex_iterator();
         ++it, bold = !bold)
        if (bold)
            listed.insert(it->str());
    EXPECT_EQ(listed, names) << "swconv.1 does not list the encodings of --list-encodings";
}

} // namespace
