// Identification: whether a file is a SmartWare II document, an intact one
// or a damaged one, told from one reading of the file against the format's
// structure. docs/identify.md gives every rule and threshold.
//
//   swhost::Identification id = swhost::IdentifyPath("memo.sw");
//   if (id.verdict != swhost::Verdict::kDocument)
//       std::cerr << "memo.sw: " << id.Describe() << '\n';
//
// The filter itself takes whatever bytes it is given; this is how a host
// knows better before it converts.
#ifndef SWHOST_IDENTIFY_H
#define SWHOST_IDENTIFY_H

#include "swhost/input.h"
#include "swhost/running_texts.h"

#include <swfilter/swfilter.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace swhost {

enum class Verdict {
    kDocument,    // the structure holds from the header to the end code
    kDamaged,     // a document, but cut off or broken at some byte
    kNotDocument, // not this format (or too little of it to tell)
};

// "document", "damaged", "not-document": the names of json and reports.
const char *VerdictName(Verdict verdict);

// One reason for a verdict, with the byte it is about (counted from 0).
struct IdentifyFinding {
    uint64_t offset = 0;
    std::string reason; // names the byte itself: "... at byte 1204 runs past the end of the file"
};

// A printer font's size word as the font table holds it (tenths of a
// point), which the filter's calls do not carry.
struct PrinterFontSize {
    int32_t number = 0;
    uint16_t sizeWord = 0;
};

struct Identification {
    Verdict verdict = Verdict::kNotDocument;
    // Why the verdict is what it is; empty for an intact document, at least
    // one otherwise. The first finding decided it: for a file that is no
    // document, its kind where libmagic knows it (at offset 0).
    std::vector<IdentifyFinding> findings;
    // The file's size: the bytes read to its end, or, when the verdict came
    // sooner, where a seek to the end lands.
    uint64_t size = 0;
    uint64_t bodyOffset = 0; // the first body byte, when the prelude was read
    // The texts of header/footer definitions and text blocks, in the
    // file's order, as far as the reading went.
    std::vector<RunningText> runningTexts;
    // The full entries of the printer-font table, in its order.
    std::vector<PrinterFontSize> fontSizes;
    bool intact() const { return verdict == Verdict::kDocument; }
    // "document", "damaged document: REASON", "not a document: REASON".
    std::string Describe() const;
};

// Reads `file` from its start until the verdict is in (at its end at the
// latest) and leaves it at its start. A read that fails (a file cut short
// under it, an interrupt that stops reads) gives no verdict: HostFileError.
Identification Identify(HostFile *file);
// The same over an opened input (a path or spooled standard input).
Identification IdentifyInput(OpenedInput &input);
// Opens and reads `path`; throws HostFileError when it cannot be read.
Identification IdentifyPath(const std::string &path);
// Bytes held in memory.
Identification IdentifyBytes(const uint8_t *bytes, size_t size);
// Whether a file that is no document is named by its kind ("PNG image
// data, 640 x 480"): in builds with libmagic.
bool NamesFileTypes();

} // namespace swhost

#endif
