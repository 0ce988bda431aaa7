/*
 * Turns .trace files into Fixture records and describes how two traces differ. ListFixtures reads
 * the files of a folder and passes their bytes to ParseFixture, which consumes the leading '#'
 * lines and keeps the rest unchanged as expected output. Bad directives and unreadable folders are
 * reported through the problem field, which a caller must check before using the other fields.
 * DescribeDifference works apart from these, on two complete texts.
 */
#include "fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace swtest {
namespace {

// Carriage returns count as blanks, so header lines that end in CR LF parse the same way.
std::string Trim(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The emptiness check is needed because all_of is true for an empty range, and a '#' line without
// a colon arrives here with an empty key.
bool IsDirectiveKey(const std::string &key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
}

// A final newline ends the last line and does not start another: "a\n" gives one line, "a\n\n"
// two, and "" none.
std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // The marker makes "a" and "a\n" differ as lines, so the comparison can point at the
            // place.
            lines.push_back(text.substr(start) + " (no newline at the end)");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

Fixture ParseFixture(const std::string &directory, const std::string &name, const std::string &text) {
    Fixture fixture;
    fixture.name = name;
    fixture.testName = name;
    for (char &c : fixture.testName)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '_';
    fixture.tracePath = directory + "/" + name + ".trace";
    std::string source = name + ".swsrc";

    size_t at = 0;
    // `at` stands at the start of a line on each pass, so the first line without '#' ends the
    // header for good.
    while (at < text.size() && text[at] == '#') {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end == std::string::npos ? text.size() : end + 1;
        // Only the first colon separates, so a value may itself contain colons.
        size_t colon = line.find(':');
        std::string key = colon == std::string::npos ? "" : Trim(line.substr(0, colon));
        if (!IsDirectiveKey(key))
            continue; // a comment
        std::string value = Trim(line.substr(colon + 1));
        if (key == "source") {
            if (value.empty())
                fixture.problem = "'# source:' names no file";
            source = value;
        } else if (key == "args") {
            // There is no quoting, so an argument cannot contain a blank. Repeated args lines add
            // up, while a later source line replaces an earlier one.
            std::istringstream words(value);
            for (std::string word; words >> word;)
                fixture.args.push_back(word);
        } else {
            fixture.problem = "unknown directive '# " + key + ":' (known: source, args)";
        }
    }
    // For a file of '#' lines only, `at` equals the text's size and the expected output is empty.
    fixture.expected = text.substr(at);
    fixture.sourcePath = !source.empty() && source.front() == '/' ? source : directory + "/" + source;
    // The name must be longer than the suffix: "a.swsrc" has seven characters and is composed, a
    // bare ".swsrc" is not.
    fixture.composed = source.size() > 6 && source.compare(source.size() - 6, 6, ".swsrc") == 0;
    return fixture;
}

std::vector<Fixture> ListFixtures(const std::string &directory) {
    std::vector<Fixture> fixtures;
    std::error_code error;
    // If the folder cannot be opened or a step fails, `error` ends the loop and is handled after
    // the sort.
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path &path = entry->path();
        if (path.extension() != ".trace" || !entry->is_regular_file())
            continue;
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        fixtures.push_back(ParseFixture(directory, path.stem().string(), text.str()));
    }
    // Directory iteration has no guaranteed order.
    std::sort(fixtures.begin(), fixtures.end(),
              [](const Fixture &a, const Fixture &b) { return a.name < b.name; });
    // A folder that cannot be read, or holds no fixture, is a failure of its own.
    if (error || fixtures.empty()) {
        Fixture missing;
        missing.name = missing.testName = "no_fixtures";
        missing.tracePath = directory;
        missing.problem = error ? "cannot read the fixture folder: " + error.message() : "no NAME.trace in the folder";
        // Also discards fixtures already read when the iteration failed midway, so a partial list
        // is not taken for the whole.
        fixtures = {missing};
    }
    return fixtures;
}

std::string DescribeDifference(const std::string &expected, const std::string &actual) {
    if (expected == actual)
        return "";
    std::vector<std::string> want = SplitLines(expected);
    std::vector<std::string> got = SplitLines(actual);
    size_t line = 0;
    // Stops at the first unequal line or at the end of the shorter text, so `line` may equal
    // either size.
    while (line < want.size() && line < got.size() && want[line] == got[line])
        ++line;
    const std::string kEnd = "<end of output>";
    std::ostringstream out;
    out << "the trace differs first at line " << line + 1 << " (expected " << want.size() << " lines, got "
        << got.size() << ")\n";
    // Shows up to three lines before the difference, which are equal in both texts. With `line` at
    // 5 these are indexes 2 to 4; the test against 3 keeps the unsigned subtraction from wrapping.
    for (size_t before = line >= 3 ? line - 3 : 0; before < line; ++before)
        out << "    " << want[before] << '\n';
    out << "  expected: " << (line < want.size() ? want[line] : kEnd) << '\n';
    out << "  actual:   " << (line < got.size() ? got[line] : kEnd) << '\n';
    return out.str();
}

} // namespace swtest
