// Where a PDF prints its words, as poppler's pdftotext boxes them: for the
// tests that look at a printed page (LibreOffice's, Chromium's).
#ifndef SWTEST_PDF_WORDS_H
#define SWTEST_PDF_WORDS_H

#include "process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace swtest {

struct WordBox {
    double xMin, yMin, xMax; // points from the page's top left corner
};

// The words of page 1, each with its box; empty when pdftotext is missing.
inline std::multimap<std::string, WordBox> WordBoxes(const std::string &pdf) {
    std::multimap<std::string, WordBox> boxes;
    const std::string pdftotext = FindProgram("pdftotext");
    if (pdftotext.empty())
        return boxes;
    ProcessResult boxed = RunProcess({pdftotext, "-bbox", "-f", "1", "-l", "1", pdf, "-"});
    EXPECT_EQ(boxed.exitStatus, 0) << boxed.err;
    std::istringstream in(boxed.out);
    auto number = [](const std::string &line, const char *key) {
        const size_t at = line.find(key);
        return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + std::string(key).size());
    };
    for (std::string line; std::getline(in, line);) {
        const size_t open = line.find('>');
        const size_t close = line.find("</word>");
        if (line.find("<word ") == std::string::npos || close == std::string::npos)
            continue;
        boxes.emplace(line.substr(open + 1, close - open - 1),
                      WordBox{number(line, "xMin=\""), number(line, "yMin=\""), number(line, "xMax=\"")});
    }
    return boxes;
}

} // namespace swtest

#endif
