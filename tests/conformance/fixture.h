// A conformance fixture: tests/fixtures/NAME.trace. Leading lines that begin
// with '#' are directives or comments:
//
//   # source: FILE   the document, relative to the fixture folder (default
//                    NAME.swsrc); a .swsrc source is composed with swcompose
//                    first, any other file is taken as raw bytes
//   # args: ...      more swconv arguments, split at blanks
//   # any other text a comment
//
// Everything after them is the exact expected standard output of
// `swconv --to trace --any-file ARGS FILE`, which must also exit with
// status 0 (--any-file: the empty and damaged fixtures are traced too).
#ifndef SWTEST_FIXTURE_H
#define SWTEST_FIXTURE_H

#include <string>
#include <vector>

namespace swtest {

struct Fixture {
    std::string name;     // NAME
    std::string testName; // NAME with every character but letters and digits as '_'
    std::string tracePath;
    std::string sourcePath;
    bool composed = false; // the source is a .swsrc
    std::vector<std::string> args;
    std::string expected;
    std::string problem; // why the fixture file cannot be used, if it cannot
};

Fixture ParseFixture(const std::string &directory, const std::string &name, const std::string &text);

// Every NAME.trace in `directory`, by name. A folder that cannot be read or
// holds none gives one fixture whose `problem` says so, so that a suite
// over the list cannot pass empty.
std::vector<Fixture> ListFixtures(const std::string &directory);

// "" when equal; otherwise where the texts first differ, line by line.
std::string DescribeDifference(const std::string &expected, const std::string &actual);

} // namespace swtest

#endif
