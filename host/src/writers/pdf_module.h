// What the pdf module (pdf.cpp, built on its own with pango and cairo) and
// the host library that loads it share: the one entry it exports.
#ifndef SWHOST_PDF_MODULE_H
#define SWHOST_PDF_MODULE_H

#include "swhost/paragraphs.h"
#include "swhost/writers.h"

#include <ostream>

// The entry's name holds the version and a digest of the headers that
// define the types passed through it (host/CMakeLists.txt), so that only
// a module of the same build has it.
#define SWHOST_PDF_ENTRY_TEXT(name) #name
#define SWHOST_PDF_ENTRY_NAME(name) SWHOST_PDF_ENTRY_TEXT(name)

extern "C" {
// A new pdf writer of `out` with `options`; the caller owns it.
using SwhostPdfWriterEntry = swhost::ParagraphWriter *(*)(std::ostream &out, const swhost::OutputOptions &options);
}

#endif
