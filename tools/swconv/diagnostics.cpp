#include "diagnostics.h"

#include <cstdio>
#include <iostream>

namespace swconv {

std::string ShownInput(std::string_view input) {
    return input == "-" ? std::string("standard input") : std::string(input);
}

std::string Diagnostic(std::string_view message) { return "swconv: " + std::string(message); }

std::string Diagnostic(std::string_view input, std::string_view message) {
    return Diagnostic(ShownInput(input) + ": " + std::string(message));
}

void Tell(const std::string &diagnostic) {
    std::cout.flush();
    // The whole line: a listed input name may hold a NUL byte.
    std::cerr.write(diagnostic.data(), static_cast<std::streamsize>(diagnostic.size()));
    std::cerr << '\n';
    std::cerr.flush();
}

} // namespace swconv
