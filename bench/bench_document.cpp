// swfilter_bench_document KIND SIZE OUT: writes a benchmark document of
// about SIZE bytes (suffixes K, M, G) to OUT, in pieces, so that memory stays
// the same whatever the size. Every piece comes from the project's document
// builder. Kinds:
//   prose           lines of words, each ended by a paragraph end (EF)
//   dense           a font table; font switches, rulers, tabs, line records,
//                   page layout records, header/footer definitions
//   no-line-end     one line of words that never ends
//   marks           mark codes (E8)
//   paragraph-ends  paragraph ends (EF)
//   tabs            tab codes (FA)
// Each body ends with the end code EE.
#include <document_builder.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using swdoc::DocumentBuilder;

constexpr size_t kPieceBytes = 64 * 1024;

const char *const kWords[] = {"the",     "quarterly", "figures", "were",    "filed",   "with",
                              "county",  "office",    "and",     "harbour", "street",  "supplies",
                              "shipped", "eleven",    "crates",  "of",      "lamp",    "oil",
                              "before",  "noon",      "on",      "Tuesday", "invoice", "paid"};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

// A fixed sequence, so that every run writes the same document.
struct Sequence {
    uint32_t state = 12345;
    uint32_t Next(uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % bound;
    }
    const char *Word() { return kWords[Next(kWordCount)]; }
};

bool ParseSize(const char *text, uint64_t &size) {
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text) return false;
    uint64_t unit = 1;
    if (*end == 'K' || *end == 'k') unit = 1ull << 10;
    else if (*end == 'M' || *end == 'm') unit = 1ull << 20;
    else if (*end == 'G' || *end == 'g') unit = 1ull << 30;
    if (unit != 1) ++end;
    if (*end != 0) return false;
    size = value * unit;
    return true;
}

class Writer {
public:
    explicit Writer(std::FILE *out) : out_(out) {}
    void Put(const std::vector<uint8_t> &bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) failed_ = true;
        written_ += bytes.size();
    }
    uint64_t written() const { return written_; }
    bool failed() const { return failed_; }

private:
    std::FILE *out_;
    uint64_t written_ = 0;
    bool failed_ = false;
};

// The body in pieces: each call of `piece` adds to a fresh builder that
// writes body bytes only; pieces follow until the size is reached.
void WriteBody(Writer &writer, uint64_t size, const std::function<void(DocumentBuilder &)> &piece) {
    while (writer.written() + 1 < size) {
        DocumentBuilder body;
        body.NoPrelude();
        while (body.Offset() < kPieceBytes && writer.written() + body.Offset() + 1 < size) piece(body);
        writer.Put(body.Build());
    }
    DocumentBuilder end;
    end.NoPrelude().End();
    writer.Put(end.Build());
}

void WordsUpTo(DocumentBuilder &d, Sequence &seq, size_t length) {
    std::string line;
    while (line.size() < length) {
        if (!line.empty()) line += ' ';
        line += seq.Word();
    }
    d.Text(line);
}

void WriteProse(Writer &writer, uint64_t size) {
    writer.Put(DocumentBuilder().Build());  // the 200-byte header, DA 00 00
    Sequence seq;
    WriteBody(writer, size, [&](DocumentBuilder &d) {
        WordsUpTo(d, seq, 50 + seq.Next(30));
        d.ParagraphEnd();
    });
}

// A laid-out business document: every line starts with a line record; a
// word in every third line of text is set in another printer font, every
// third line is a row of a tab table; rulers, page layout records and
// running headers come at their own pace.
void WriteDense(Writer &writer, uint64_t size) {
    DocumentBuilder prelude;
    prelude.Font({3, 0, 1, {}, 100, 0x0000, 0, {}, "Roman 10", true});
    prelude.Font({3, 0, 2, {}, 120, 0x0C00, 0, {}, "Roman 12 Bold", true});
    prelude.Font({3, 0, 3, {}, 100, 0x0040, 0, {}, "Roman 10 Italic", true});
    prelude.Font({3, 0, 4, {}, 80, 0x6000, 1, {}, "Sans 8 Underlined", true});
    writer.Put(prelude.Build());

    Sequence seq;
    uint64_t line = 0;
    int rulers = 0;
    WriteBody(writer, size, [&](DocumentBuilder &d) {
        if (line % 500 == 0) d.HeaderFooter("Harbour Street Supplies - page %p", "%d %t %[1]Confidential%[0]");
        if (line % 200 == 0 && rulers < 40) {
            d.Ruler({{1, static_cast<int16_t>(1440 + 144 * (rulers % 5))}, {2, 2880}, {1, 4320}, {0, 5760}});
            ++rulers;
        } else if (line % 50 == 25 && rulers > 0) {
            d.RulerRef(static_cast<int16_t>(1 + seq.Next(static_cast<uint32_t>(rulers))));
        }
        if (line % 40 == 0) d.PageLayout(static_cast<int16_t>(seq.Next(2) * 288), 0, 720 + 144 * seq.Next(3), 10800, 1, 2);
        bool firstLine = line % 6 == 0;
        d.LineRecord(firstLine ? 1 : 0, 1, 0, firstLine ? 1 : 0);
        if (line % 3 == 1) {
            // A table row: three cells, tab-separated.
            d.Text(seq.Word()).Tab().Text(std::to_string(seq.Next(1000))).Tab().Text(seq.Word());
        } else {
            // Now and then a word set off in another printer font, with or
            // without an attribute of its own, and back.
            const int setOff = line % 3 == 0 ? static_cast<int>(seq.Next(9)) : -1;
            for (int word = 0; word < 9; ++word) {
                if (word > 0) d.Space();
                if (word == setOff) d.FontSwitch(static_cast<uint8_t>((seq.Next(2) ? 0x20 : 0x00) | (1 + seq.Next(3))));
                d.Text(seq.Word());
                if (word == setOff) d.FontSwitch(0x00);
            }
        }
        if (line % 6 == 5) d.ParagraphEnd();
        d.LineEnd();
        ++line;
    });
}

void WriteNoLineEnd(Writer &writer, uint64_t size) {
    writer.Put(DocumentBuilder().Build());
    Sequence seq;
    WriteBody(writer, size, [&](DocumentBuilder &d) { d.Text(seq.Word()).Space(); });
}

void WriteOneCode(Writer &writer, uint64_t size, uint8_t codeByte) {
    writer.Put(DocumentBuilder().Build());
    WriteBody(writer, size, [&](DocumentBuilder &d) {
        for (int i = 0; i < 1024; ++i) d.Code(codeByte);
    });
}

int Usage() {
    std::fprintf(stderr,
                 "usage: swfilter_bench_document KIND SIZE OUT\n"
                 "  KIND: prose, dense, no-line-end, marks, paragraph-ends, tabs\n"
                 "  SIZE: bytes, or with K, M or G\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) return Usage();
    const std::string kind = argv[1];
    uint64_t size = 0;
    if (!ParseSize(argv[2], size)) return Usage();
    std::FILE *out = std::strcmp(argv[3], "-") == 0 ? stdout : std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    Writer writer(out);
    if (kind == "prose") WriteProse(writer, size);
    else if (kind == "dense") WriteDense(writer, size);
    else if (kind == "no-line-end") WriteNoLineEnd(writer, size);
    else if (kind == "marks") WriteOneCode(writer, size, SW_CODE_MARK_E8);
    else if (kind == "paragraph-ends") WriteOneCode(writer, size, SW_CODE_PARAGRAPH_END);
    else if (kind == "tabs") WriteOneCode(writer, size, SW_CODE_TAB);
    else return Usage();
    if (std::fclose(out) != 0 || writer.failed()) {
        std::fprintf(stderr, "%s: write failed\n", argv[3]);
        return 1;
    }
    return 0;
}
