// RunProcess on Windows: the program's output goes to two temporary files,
// read back once it has ended, so neither stream can fill up and stall it.
#include "process.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace swtest {
namespace {

// One argument as the C runtime's command-line parser takes it back.
std::string Quoted(const std::string &arg) {
    // An empty argument needs its quotes or it would vanish from the command line. Backslashes
    // alone need none.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special to the parser just before a quote: there they are doubled and
        // one more escapes the quote, so one backslash and a quote become three backslashes and a
        // quote. Before other characters they stay as they are.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows, so trailing backslashes are doubled too, or the last would escape
    // it.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// Owns a Windows handle. Both failure values count as invalid, since CreateFile reports
// INVALID_HANDLE_VALUE and other calls null. Copying is barred because two owners would close the
// same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr)
            CloseHandle(handle_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
    HANDLE handle_;
};

SECURITY_ATTRIBUTES Inheritable() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    // CreateProcess passes on just the handles marked inheritable, even when told to inherit.
    attributes.bInheritHandle = TRUE;
    return attributes;
}

// An inheritable scratch file that disappears when the last handle closes.
HANDLE ScratchFile() {
    char folder[MAX_PATH], path[MAX_PATH];
    // GetTempFileNameA with 0 picks an unused name and creates the file, which is why the open
    // below uses CREATE_ALWAYS and not CREATE_NEW.
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "swt", 0, path) == 0)
        throw std::runtime_error("cannot make a temporary file for a program's output");
    SECURITY_ATTRIBUTES attributes = Inheritable();
    // A failed open comes back as INVALID_HANDLE_VALUE, which RunProcess checks through valid().
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string ReadBack(HANDLE file) {
    std::string text;
    // The child wrote through an inherited handle that shares this file position, so it stands at
    // the end of the output.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

} // namespace

std::string ProcessResult::Describe() const {
    if (exitStatus < 0) {
        char code[16];
        // The unsigned cast brings back the code that RunProcess stored as a negative int, for
        // example 0xC0000005.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(signal));
        return std::string("ended by exception ") + code;
    }
    return "exit status " + std::to_string(exitStatus);
}

ProcessResult RunProcess(const std::vector<std::string> &argv, const RunOptions &options) {
    if (options.interruptAfterMs > 0)
        throw std::runtime_error("interrupting a program is not done on Windows");
    const std::string inputPath = options.standardInput == "/dev/null" ? "NUL" : options.standardInput;
    // at() throws std::out_of_range for an empty argv. Slashes are turned round in the program's
    // path alone; the arguments keep theirs.
    std::string application = argv.at(0);
    for (char &c : application)
        if (c == '/')
            c = '\\';
    // Windows passes one string, which the child splits again, hence the quoting of each argument.
    // CreateProcessA may write to it, so it gets the string's own buffer.
    std::string commandLine;
    for (const std::string &arg : argv)
        commandLine += (commandLine.empty() ? "" : " ") + Quoted(arg);

    SECURITY_ATTRIBUTES attributes = Inheritable();
    Handle input(CreateFileA(inputPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING,
                             0, nullptr));
    Handle out(ScratchFile()), err(ScratchFile());
    if (!input.valid() || !out.valid() || !err.valid())
        throw std::runtime_error("cannot set up the standard streams of " + argv[0]);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    // TRUE lets the child inherit the three stream handles. The explicit application path is used
    // without a PATH search.
    if (!CreateProcessA(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        throw std::runtime_error("cannot run " + argv[0] + ": error " + std::to_string(GetLastError()));
    // CreateProcess hands over two handles, and both must be closed.
    Handle thread(process.hThread), child(process.hProcess);
    // The output is read after this wait, when the child has finished writing it.
    WaitForSingleObject(child.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.get(), &code);

    ProcessResult result;
    // Codes from 0xC0000000 on are exceptions that ended the program, as a
    // signal would on POSIX.
    if (code >= 0xC0000000u) {
        // exitStatus stays at -1, which Describe takes as the sign of an exception.
        result.signal = static_cast<int>(code);
    } else {
        result.exitStatus = static_cast<int>(code);
    }
    result.out = ReadBack(out.get());
    result.err = ReadBack(err.get());
    return result;
}

} // namespace swtest
