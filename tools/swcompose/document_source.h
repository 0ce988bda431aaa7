// The document source language of swcompose: one statement per line, each
// mapping onto one DocumentBuilder call. docs/document-source.md describes it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "document_builder.h"

namespace swdoc {

// A statement that could not be composed; line counts from 1.
class SourceError : public std::runtime_error {
public:
    SourceError(int line, const std::string &message)
        : std::runtime_error(message), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// Composes the whole source; throws SourceError at the first bad statement.
DocumentBuilder ComposeDocument(std::string_view source);

}  // namespace swdoc
