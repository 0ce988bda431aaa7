// swconv: converts documents through the filter library, loaded at run
// time as any outside host would load it.
#include "command_line.h"
#include "progress_bar.h"

#include <swhost/convert.h>
#include <swhost/filter_info.h>
#include <swhost/filter_library.h>
#include <swhost/input.h>
#include <swhost/printable.h>
#include <swhost/writers.h>
#ifndef _WIN32
#include <swhost/batch.h>
#include <swhost/output_file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

std::atomic<int> gSignals{0};

extern "C" void OnInterrupt(int signal) {
    gInterrupted.store(true);
    // A third signal is the user's way out of a write that blocks (a pipe
    // nobody reads): it ends swconv at once.
    if (gSignals.fetch_add(1) + 1 >= 3) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
#ifdef _WIN32
    std::signal(signal, &OnInterrupt); // reset to the default on delivery
#endif
}

// Ctrl-C or SIGTERM stops the run cleanly. The handler stays for a second
// signal (timeout, and a terminal, signal a whole group), which must not cut
// the cleanup short: that takes a fraction of a second.
void CatchInterrupts() {
#ifdef _WIN32
    std::signal(SIGINT, &OnInterrupt);
    std::signal(SIGTERM, &OnInterrupt);
#else
    struct sigaction action = {};
    action.sa_handler = &OnInterrupt;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

// Names in messages may hold any bytes: each message stays one line.
int Fail(int status, const std::string &message) {
    std::cout.flush();
    std::cerr << "error: " << swhost::PrintableText(message) << '\n';
    return status;
}

void Warn(const std::string &message) { std::cerr << "warning: " << swhost::PrintableText(message) << '\n'; }

int StatusOf(const swhost::DriveResult &result) {
    switch (result.status) {
    case swhost::DriveStatus::kOk:
        return swconv::kExitOk;
    case swhost::DriveStatus::kRunaway:
        return swconv::kExitRunaway;
    case swhost::DriveStatus::kNoBlock:
    case swhost::DriveStatus::kNoReader:
        return swconv::kExitRefused;
    case swhost::DriveStatus::kInputChanged:
        return swconv::kExitInput;
    case swhost::DriveStatus::kCancelled:
        break;
    }
    return swconv::kExitInterrupted;
}

// One output (standard output or -o FILE) for every input, in order.
int ConvertToOneOutput(const swhost::FilterLibrary &filter, const swconv::CommandLine &line) {
    std::vector<std::string> inputs = line.inputs;
    if (inputs.empty())
        inputs.push_back("-");
#ifdef _WIN32
    if (!line.output.empty() && line.output != "-")
        return Fail(swconv::kExitUsage, "-o is not available in the Windows build; use standard output");
    std::ostream *out = &std::cout;
#else
    std::unique_ptr<swhost::PendingOutput> file;
    std::ostream *out = &std::cout;
    // A zip package is binary: it goes to a file or a pipe, never to a terminal.
    const bool toStandardOutput = line.output.empty() || line.output == "-";
    if (toStandardOutput && swhost::FormatInfo(line.format).isPackage && isatty(STDOUT_FILENO))
        return Fail(swconv::kExitUsage, std::string("the ") + swhost::FormatInfo(line.format).name +
                                            " output is a zip package; name a file with -o or redirect standard "
                                            "output");
    if (!toStandardOutput) {
        try {
            file = swhost::CreateOutputFile(line.output);
        } catch (const swhost::OutputError &failure) {
            // Opening a FIFO waits for its reader; an interrupt ends the wait.
            return gInterrupted.load() ? Fail(swconv::kExitInterrupted, "interrupted")
                                       : Fail(swconv::kExitOutput, failure.what());
        }
        out = &file->stream();
    }
#endif
    swhost::DriveOptions drive = line.drive;
    drive.cancel = &gInterrupted;
    for (const std::string &name : inputs) {
        swhost::OpenedInput input;
        try {
            input = swhost::OpenInput(name, &gInterrupted);
        } catch (const swhost::HostFileError &failure) {
            return Fail(swconv::kExitInput, failure.what());
        }
        swhost::DriveResult result = swhost::ConvertInput(filter, input, line.format, line.outputOptions, drive, *out);
        if (!result.ok()) {
            std::string shown = name == "-" ? "standard input" : name;
            return Fail(StatusOf(result), shown + ": " + result.error);
        }
        if (std::string warning = swhost::UnreadWarning(input.facts); !warning.empty())
            Warn(warning);
    }
    if (gInterrupted.load())
        return Fail(swconv::kExitInterrupted, "interrupted");
#ifndef _WIN32
    try {
        if (file)
            file->Commit(true);
    } catch (const swhost::OutputError &failure) {
        return Fail(swconv::kExitOutput, failure.what());
    }
#endif
    if (!std::cout.flush())
        return Fail(swconv::kExitOutput, "cannot write to standard output");
    return swconv::kExitOk;
}

#ifndef _WIN32
int ConvertIntoFolder(const swhost::FilterLibrary &filter, const swconv::CommandLine &line) {
    swhost::BatchPlanner planner(swhost::FormatInfo(line.format).extension);
    std::vector<std::string> inputs = line.inputs;
    if (inputs.empty() && line.filesFrom.empty())
        inputs.push_back("-"); // no input named: standard input, as without -O
    try {
        for (const std::string &input : inputs) {
            if (input == "-") {
                planner.AddOperand(input);
                continue;
            }
            struct stat status;
            if (line.recursive && stat(input.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                planner.AddDirectory(input);
            else
                planner.AddOperand(input);
        }
        if (!line.filesFrom.empty()) {
            std::ifstream listFile;
            std::istream *list = &std::cin;
            const std::string listName = line.filesFrom == "-" ? "standard input" : line.filesFrom;
            if (line.filesFrom != "-") {
                listFile.open(line.filesFrom);
                if (!listFile)
                    return Fail(swconv::kExitInput, "cannot read the list " + listName + ": " + std::strerror(errno));
                list = &listFile;
            }
            std::vector<std::string> paths = swhost::ReadPathList(*list, line.nullSeparated ? '\0' : '\n');
            // A list that breaks off (a folder, a read error) is no shorter list.
            if (list->bad())
                return Fail(swconv::kExitInput, "cannot read the list " + listName + ": " + std::strerror(errno));
            for (const std::string &path : paths)
                planner.AddListed(path);
        }
    } catch (const swhost::HostFileError &failure) {
        return Fail(swconv::kExitInput, failure.what());
    }

    std::optional<swhost::OutputDirectory> folder;
    try {
        folder.emplace(swhost::OutputDirectory::Open(line.outputDir));
    } catch (const swhost::OutputError &failure) {
        return Fail(swconv::kExitOutput, failure.what());
    }

    swconv::ProgressBar bar(!line.quiet && isatty(STDERR_FILENO));
    swhost::BatchOptions options;
    options.format = line.format;
    options.output = line.outputOptions;
    options.drive = line.drive;
    options.jobs = line.jobs != 0 ? line.jobs : std::max(1u, std::thread::hardware_concurrency());
    options.overwrite = line.force;
    options.skipExisting = line.skipExisting;
    options.cancel = &gInterrupted;
    options.progress = [&](const swhost::BatchProgress &progress) { bar.Update(progress); };
    options.failed = [&](const swhost::BatchItem &item, const swhost::ItemOutcome &outcome) {
        bar.Print("error: " + swhost::PrintableText((item.standardInput ? std::string("standard input") : item.input) +
                                                    ": " + outcome.reason));
    };
    options.warned = [&](const swhost::BatchItem &, const swhost::ItemOutcome &outcome) {
        // The reason names the input itself.
        bar.Print("warning: " + swhost::PrintableText(outcome.reason));
    };
    const std::vector<swhost::BatchItem> &items = planner.items();
    swhost::BatchSummary summary = swhost::RunBatch(filter, *folder, items, options);
    bar.Finish();

    int status = summary.failed > 0 ? swconv::kExitSomeFailed : swconv::kExitOk;
    if (!line.report.empty()) {
        try {
            std::unique_ptr<swhost::PendingOutput> report = swhost::CreateOutputFile(line.report);
            swhost::WriteReport(report->stream(), *folder, items, summary);
            report->Commit(true);
        } catch (const swhost::OutputError &failure) {
            Fail(swconv::kExitOutput, failure.what());
            status = swconv::kExitOutput;
        }
    }
    if (!line.quiet || summary.cancelled) {
        std::cerr << summary.converted << " converted, " << summary.failed << " failed, " << summary.skipped
                  << " skipped";
        if (summary.cancelled)
            std::cerr << ", " << summary.notDone << " not done: interrupted";
        std::cerr << '\n';
    }
    return summary.cancelled ? swconv::kExitInterrupted : status;
}
#endif

int Run(int argc, char **argv) {
    swconv::CommandLine line;
    std::string error;
    if (!swconv::ParseCommandLine(argc, argv, &line, &error))
        return Fail(swconv::kExitUsage, error + " (see swconv --help)");
    switch (line.action) {
    case swconv::Action::kHelp:
        std::cout << swconv::kHelpText;
        return swconv::kExitOk;
    case swconv::Action::kVersion:
        std::cout << "swconv " SWCONV_VERSION "\n";
        return swconv::kExitOk;
    case swconv::Action::kListFormats:
        for (const swhost::OutputFormatInfo &info : swhost::OutputFormats())
            std::printf("%-10s %s\n", info.name, info.description);
        return swconv::kExitOk;
    case swconv::Action::kListEncodings:
        for (const swhost::EncodingInfo &info : swhost::Encodings())
            std::printf("%-10s %s\n", info.name, info.description);
        return swconv::kExitOk;
    case swconv::Action::kInfo:
    case swconv::Action::kConvert:
        break;
    }

    std::optional<swhost::FilterLibrary> filter;
    try {
        filter.emplace(swhost::FilterLibrary::Load(
            line.library.empty() ? swhost::FilterLibrary::DefaultPath() : line.library));
    } catch (const swhost::FilterLoadError &failure) {
        return Fail(swconv::kExitLibrary, failure.what());
    }
    if (line.action == swconv::Action::kInfo) {
        std::cout << "filter library: " << filter->path() << '\n'
                  << swhost::DescribeFilterInfo(swhost::ReadFilterInfo(*filter));
        return std::cout.flush() ? swconv::kExitOk : Fail(swconv::kExitOutput, "cannot write to standard output");
    }
    try {
        // Made once here, so that an encoding the system lacks is one clear error.
        swhost::CharDecoder check(line.outputOptions.encoding);
    } catch (const std::runtime_error &failure) {
        return Fail(swconv::kExitUsage, failure.what());
    }
    CatchInterrupts();
    if (line.outputDir.empty())
        return ConvertToOneOutput(*filter, line);
#ifdef _WIN32
    return Fail(swconv::kExitUsage, "-O is not available in the Windows build");
#else
    return ConvertIntoFolder(*filter, line);
#endif
}

} // namespace

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
    try {
        return Run(argc, argv);
    } catch (const std::exception &failure) {
        return Fail(swconv::kExitOutput, failure.what());
    }
}
