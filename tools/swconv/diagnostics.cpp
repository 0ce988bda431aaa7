#include "diagnostics.h"

#include <swhost/printable.h>

#include <cstdio>
#include <iostream>

namespace swconv {

std::string ShownInput(std::string_view input) {
    return input == "-" ? std::string("standard input") : std::string(input);
}

// Names in messages may hold any bytes: escaped, each message stays one
// line and sends nothing raw to a terminal.
std::string Diagnostic(std::string_view message) { return "swconv: " + swhost::PrintableText(message); }

std::string Diagnostic(std::string_view input, std::string_view message) {
    return Diagnostic(ShownInput(input) + ": " + std::string(message));
}

void Tell(const std::string &diagnostic) {
    std::cout.flush();
    std::cerr.write(diagnostic.data(), static_cast<std::streamsize>(diagnostic.size()));
    std::cerr << '\n';
    std::cerr.flush();
}

} // namespace swconv
