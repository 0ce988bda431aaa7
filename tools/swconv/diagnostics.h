// How swconv words what it tells on standard error: every line starts with
// the program's name, and a line about an input names it first.
#ifndef SWCONV_DIAGNOSTICS_H
#define SWCONV_DIAGNOSTICS_H

#include <string>
#include <string_view>

namespace swconv {

// "swconv: MESSAGE".
std::string Diagnostic(std::string_view message);
// "swconv: INPUT: MESSAGE"; "-" is shown as "standard input".
std::string Diagnostic(std::string_view input, std::string_view message);
// An input's name as the messages show it.
std::string ShownInput(std::string_view input);

// Writes the line to standard error, after whatever standard output holds.
void Tell(const std::string &diagnostic);

} // namespace swconv

#endif
