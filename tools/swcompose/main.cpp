// swcompose: composes a SmartWare II document from a document source.
//
//   swcompose SOURCE -o OUTPUT      ("-" reads standard input / writes standard output)
//
// Exit status: 0 composed, 1 a bad source or an unreadable/unwritable file,
// 2 bad usage. A bad source is reported as FILE:LINE:COLUMN: error: ...,
// followed by the line and a caret under the offending token.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>
#include <string>

#include "document_source.h"
#include "installed_docs.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char kUsage[] =
    "usage: swcompose SOURCE -o OUTPUT\n"
    "  composes the document that SOURCE describes (see docs/document-source.md);\n"
    "  \"-\" as SOURCE reads standard input, as OUTPUT writes standard output\n"
    "usage: swcompose --help | --version\n";

bool ReadAll(const std::string &path, std::string &out) {
    if (path == "-") {
        out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Line `number` of the source (from 1), without its line end.
std::string LineOf(const std::string &source, int number) {
    std::size_t start = 0;
    for (int line = 1; line < number && start != std::string::npos; ++line) {
        start = source.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos || start > source.size()) return "";
    std::size_t end = source.find('\n', start);
    std::string line = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The caret line under `line`: tabs copied so the caret stands under the
// column in any tab setting.
std::string CaretUnder(const std::string &line, int column) {
    std::string caret;
    for (int i = 0; i + 1 < column; ++i)
        caret.push_back(i < static_cast<int>(line.size()) && line[static_cast<std::size_t>(i)] == '\t' ? '\t' : ' ');
    return caret + "^";
}

bool WriteAll(const std::string &path, const std::vector<uint8_t> &bytes) {
    if (path == "-") {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
    // The C runtime opens the standard streams in text mode: a document
    // written to standard output would get a 0x0D before every 0x0A, and a
    // source read from standard input would end at its first 0x1A.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::string usage = swtools::WithInstalledDocs(kUsage);
    std::string sourcePath, outputPath;
    bool haveSource = false, haveOutput = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage.c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs("swcompose " SWCOMPOSE_VERSION "\n", stdout);
            return 0;
        }
        if (arg == "-o") {
            if (i + 1 >= argc || haveOutput) {
                std::fputs(usage.c_str(), stderr);
                return 2;
            }
            outputPath = argv[++i];
            haveOutput = true;
        } else if (!haveSource && (arg == "-" || arg[0] != '-')) {
            sourcePath = arg;
            haveSource = true;
        } else {
            std::fprintf(stderr, "swcompose: unexpected argument '%s'\n%s", arg.c_str(), usage.c_str());
            return 2;
        }
    }
    if (!haveSource || !haveOutput) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }

    std::string source;
    if (!ReadAll(sourcePath, source)) {
        std::fprintf(stderr, "swcompose: cannot read %s: %s\n", sourcePath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const std::string shownName = sourcePath == "-" ? "<stdin>" : sourcePath;
    std::vector<uint8_t> document;
    try {
        document = swdoc::ComposeDocument(source).Build();
    } catch (const swdoc::SourceError &error) {
        const std::string line = LineOf(source, error.line());
        std::fprintf(stderr, "%s:%d:%d: error: %s\n  %s\n  %s\n", shownName.c_str(), error.line(),
                     error.column(), error.what(), line.c_str(),
                     CaretUnder(line, error.column()).c_str());
        return 1;
    }
    if (!WriteAll(outputPath, document)) {
        std::fprintf(stderr, "swcompose: cannot write %s: %s\n", outputPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
