#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace swconv {

const char kHelpText[] =
    "Usage: swconv [OPTIONS] FILE\n"
    "       swconv --info [--library PATH]\n"
    "       swconv --help\n"
    "\n"
    "Converts a SmartWare II document through the filter library and writes\n"
    "the result to standard output.\n"
    "\n"
    "Options:\n"
    "  --to FORMAT        text (the default) or trace, the filter's calls one per line\n"
    "  --break-every N    every N-th OutBreak within one VwStreamRead call returns the\n"
    "                     break value (N a whole number, 1 or more); otherwise 0\n"
    "  --break-value V    what those OutBreak calls return (0..4294967295, decimal or\n"
    "                     0x hexadecimal; default 1)\n"
    "  --revisit          save the position after the section start and after each\n"
    "                     read that did not end the document, then read once more\n"
    "                     from each, in order\n"
    "  --library PATH     the filter library (default: libswfilter.so beside swconv)\n"
    "  --info             describe the filter library and exit\n"
    "  --help             show this text and exit\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the file or the filter library cannot be used, or the output cannot be written\n"
    "  2  wrong command line\n"
    "  3  the filter did not end the document: it kept returning from reads\n"
    "     without reaching the end (stopped after 10 million)\n"
    "  4  the filter refused to open a document\n";

namespace {

// Digits only, no sign or blanks; base 10, or 16 after 0x when allowed.
std::optional<uint32_t> ParseUnsigned32(std::string_view text, bool allowHex) {
    int base = 10;
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

} // namespace

bool ParseCommandLine(int argc, char **argv, CommandLine *line, std::string *error) {
    bool optionsEnded = false;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
                *error = "unknown option " + std::string(arg);
                return false;
            }
            if (haveFile) {
                *error = "more than one FILE given: " + line->file + " and " + std::string(arg);
                return false;
            }
            line->file = arg;
            haveFile = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        if (size_t equals = arg.find('='); equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        auto takesValue = name == "--to" || name == "--break-every" || name == "--break-value" ||
                          name == "--library";
        auto takesNone = name == "--revisit" || name == "--info" || name == "--help";
        if (!takesValue && !takesNone) {
            *error = "unknown option " + std::string(name);
            return false;
        }
        if (takesNone) {
            if (inlineValue) {
                *error = "option " + std::string(name) + " takes no value";
                return false;
            }
            if (name == "--revisit")
                line->drive.revisit = true;
            else if (name == "--help")
                line->action = Action::kHelp;
            else if (line->action != Action::kHelp)
                line->action = Action::kInfo;
            continue;
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            *error = "option " + std::string(name) + " needs a value";
            return false;
        }
        if (name == "--to") {
            std::optional<swhost::OutputFormat> format = swhost::ParseOutputFormat(value);
            if (!format) {
                *error = "unknown output format '" + std::string(value) + "' (use text or trace)";
                return false;
            }
            line->format = *format;
        } else if (name == "--break-every") {
            std::optional<uint32_t> every = ParseUnsigned32(value, false);
            if (!every || *every == 0) {
                *error = "--break-every needs a whole number from 1 to 4294967295, not '" +
                         std::string(value) + "'";
                return false;
            }
            line->drive.breakEvery = *every;
        } else if (name == "--break-value") {
            std::optional<uint32_t> breakValue = ParseUnsigned32(value, true);
            if (!breakValue) {
                *error = "--break-value needs a 32-bit unsigned number, not '" + std::string(value) + "'";
                return false;
            }
            line->drive.breakValue = *breakValue;
        } else {
            if (value.empty()) {
                *error = "--library needs a path";
                return false;
            }
            line->library = value;
        }
    }
    if (line->action == Action::kConvert && !haveFile) {
        *error = "no FILE given";
        return false;
    }
    if (line->action == Action::kInfo && haveFile) {
        *error = "--info takes no FILE";
        return false;
    }
    return true;
}

} // namespace swconv
