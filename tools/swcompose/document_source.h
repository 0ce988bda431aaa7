// The document source language of swcompose: one statement per line, each
// mapping onto one DocumentBuilder call, and repeat blocks around them.
// docs/document-source.md describes it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "document_builder.h"

namespace swdoc {

// A source that could not be composed. Line and column count from 1; the
// column is that of the offending token, in bytes (a tab is one column).
class SourceError : public std::runtime_error {
public:
    SourceError(int line, int column, const std::string &message)
        : std::runtime_error(message), line_(line), column_(column) {}
    int line() const { return line_; }
    int column() const { return column_; }

private:
    int line_;
    int column_;
};

// Composes the whole source; throws SourceError at the first fault. The
// whole source is read before anything is composed, so a fault in the form
// of any line (an unknown statement, a bad string, an unclosed repeat) is
// found even when an earlier statement would fail when composed.
DocumentBuilder ComposeDocument(std::string_view source);

// The largest document ComposeDocument writes, and the most statements it
// runs (repeats multiply their bodies): beyond them the source is refused,
// so a mistyped count cannot exhaust memory or run for hours.
constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 20;
constexpr long long kMaxStatementRuns = 50'000'000;

}  // namespace swdoc
