// swconv: converts documents through the filter library, loaded at run
// time as any outside host would load it.
#include "command_line.h"
#include "diagnostics.h"
#include "installed_docs.h"
#include "progress_bar.h"

#include <swhost/convert.h>
#include <swhost/filter_info.h>
#include <swhost/filter_library.h>
#include <swhost/identify.h>
#include <swhost/input.h>
#include <swhost/printable.h>
#include <swhost/writers.h>
#include <swhost/batch.h>
#include <swhost/output_file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <thread>

namespace {

// Set once by the handler and not cleared again. The loops below poll it between inputs, and its
// address goes as the cancel flag to OpenInput, to each conversion request and to the batch, so
// one store reaches them all.
std::atomic<bool> gInterrupted{false};
// A handler can cut into a thread in the middle of an access. An atomic built on a lock could then
// wait for itself, so a platform that needs one does not compile.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

// SIGINT and SIGTERM share this count: Ctrl-C, SIGTERM, Ctrl-C makes three.
std::atomic<int> gSignals{0};

// Does no more than a handler may: it touches lock-free atomics and calls signal and raise.
// Messages and cleanup are left to the code that polls gInterrupted.
extern "C" void OnInterrupt(int signal) {
    gInterrupted.store(true);
    // A third signal is the user's way out of a write that blocks (a pipe
    // nobody reads): it ends swconv at once.
    if (gSignals.fetch_add(1) + 1 >= 3) {
        // The default must be back before the raise, or this handler would run again. Under
        // sigaction the signal is blocked while its handler runs, so the raised one stays pending
        // and ends the process when the handler returns.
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
    // Without SA_RESTART a blocking call such as open or read gives up with EINTR when a signal
    // comes, which lets the wait for a FIFO end. Without SA_RESETHAND the handler stays in place
    // for the next signal.
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

// Names in messages may hold any bytes: each message stays one line.
int Fail(int status, const std::string &message) {
    // Returns the status it was given, so a caller can tell and leave in one statement. The
    // message gets no input name here: a caller that has one puts it in front itself.
    swconv::Tell(swconv::Diagnostic(message));
    return status;
}

// The exit status of a run over several inputs: the status of its failures
// when they share one, 1 when they differ.
class StatusTally {
public:
    void Add(int status) {
        if (status == swconv::kExitOk)
            return;
        // The first failure sets the status and a different one turns it into 1, where it stays:
        // 5, 5 gives 5; 5, 8 gives 1; 5, 8, 5 is still 1, since 1 and 5 differ.
        status_ = status_ == swconv::kExitOk || status_ == status ? status : swconv::kExitSomeFailed;
    }
    int status() const { return status_; }

private:
    int status_ = swconv::kExitOk;
};

// Maps the outcome of one conversion to an exit status. Only a filter failure needs a second look,
// at driveStatus, to tell a runaway document (3) from a refused one (4).
int StatusOf(const swhost::ConversionOutcome &outcome) {
    switch (outcome.status) {
    case swhost::ConversionStatus::kConverted:
        return swconv::kExitOk;
    case swhost::ConversionStatus::kNotDocument:
        return swconv::kExitNotDocument;
    case swhost::ConversionStatus::kUnreadable:
    case swhost::ConversionStatus::kInputChanged:
        return swconv::kExitInput;
    case swhost::ConversionStatus::kOutputFailed:
        return swconv::kExitOutput;
    case swhost::ConversionStatus::kFilterFailed:
        return outcome.driveStatus == swhost::DriveStatus::kRunaway ? swconv::kExitRunaway : swconv::kExitRefused;
    case swhost::ConversionStatus::kCancelled:
        // Leaves the switch for the return below it, which also serves a value that no case names.
        break;
    }
    return swconv::kExitInterrupted;
}

// Why the last write failed, as the system says it ("No space left on device").
std::string WriteFailure(const std::string &what, int error) {
    // With error 0 there is no reason to give and the text ends after the name. Callers pass errno
    // straight after the failed flush, before another call can change it.
    return "cannot write to " + what + (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
}

// The system's reason in a conversion's "cannot write the output: REASON".
std::string WriteReason(const std::string &reason) {
    // Lets the caller name the output without saying "cannot write" twice: "cannot write the
    // output: No space left on device" becomes "No space left on device". A reason that starts
    // otherwise, or is shorter than the prefix, comes back unchanged.
    const std::string prefix = "cannot write the output: ";
    return reason.compare(0, prefix.size(), prefix) == 0 ? reason.substr(prefix.size()) : reason;
}

// "-" is standard input here, even if a folder has that name. stat follows links, so a link to a
// folder counts as one. A name that cannot be examined is no folder; it goes on to be opened, and
// the failure is told there.
bool IsFolder(const std::string &name) {
    struct stat status;
    return name != "-" && stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

const char kUseRecursive[] = "is a folder: use -r -O DIR to convert the files in it";

// The inputs named on the command line and in --files-from, in that order.
// False, with the status already told, when the list cannot be read.
bool ListedInputs(const swconv::CommandLine &line, std::vector<std::string> *listed, int *status) {
    // Without --files-from this succeeds and leaves `listed` alone. Only the list's own names are
    // put there; the callers handle those of the command line themselves.
    if (line.filesFrom.empty())
        return true;
    // Declared at this level because `list` may point to it until the function returns.
    std::ifstream listFile;
    std::istream *list = &std::cin;
    const std::string listName = swconv::ShownInput(line.filesFrom);
    if (line.filesFrom != "-") {
        listFile.open(line.filesFrom);
        if (!listFile) {
            *status = Fail(swconv::kExitInput, "cannot read the list " + listName + ": " + std::strerror(errno));
            return false;
        }
        list = &listFile;
    }
    *listed = swhost::ReadPathList(*list, line.nullSeparated ? '\0' : '\n');
    // A list that breaks off (a folder, a read error) is no shorter list.
    if (list->bad()) {
        *status = Fail(swconv::kExitInput, "cannot read the list " + listName + ": " + std::strerror(errno));
        // Only bad() counts as a break, since reading up to the end of a list can set the fail bit
        // too. Names read before the break may be in `listed`, so a caller must leave on false and
        // not use them.
        return false;
    }
    return true;
}

// No output may be an input, which writing it would destroy: `swconv -o
// a.sw a.sw`, `swconv a.sw >> a.sw`, `--report a.sw`.
int RefuseOutputAmongInputs(const std::vector<std::string> &inputs, const std::string &outputName,
                            const std::optional<swhost::FileIdentity> &output) {
    // With no identity for the output there is nothing an input could clash with.
    if (!output)
        return swconv::kExitOk;
    for (const std::string &name : inputs) {
        // "-" is looked up by its descriptor, so `swconv < a.sw >> a.sw` is caught although
        // neither file is named in the arguments.
        const std::optional<swhost::FileIdentity> input =
            name == "-" ? swhost::RegularFileOn(STDIN_FILENO) : swhost::RegularFileAt(name);
        // `output` holds a value here, so an input without an identity compares unequal and
        // passes.
        if (input == output)
            return Fail(swconv::kExitOutputIsInput, swconv::ShownInput(name) + ": is the output too (" + outputName +
                                                        "): refused, since writing the output would destroy it");
    }
    return swconv::kExitOk;
}

// --identify: one line per input on standard output.
int IdentifyAll(const swconv::CommandLine &line) {
    // Gathers the names first, operands and then the list, and only then opens them one by one. An
    // unreadable input is told and passed over, while an interrupt or a broken list ends the run.
    std::vector<std::string> inputs;
    int status = swconv::kExitOk;
    // Identifying makes no output files; the planner serves only to turn operands and folders into
    // items.
    swhost::BatchPlanner planner("");
    try {
        for (const std::string &input : line.inputs) {
            if (line.recursive && IsFolder(input))
                planner.AddDirectory(input);
            else
                planner.AddOperand(input);
        }
    } catch (const swhost::HostFileError &failure) {
        return Fail(swconv::kExitInput, failure.what());
    }
    bool unreadable = false;
    for (const swhost::BatchItem &item : planner.items()) {
        if (!item.error.empty()) { // a folder under -r that cannot be read
            swconv::Tell(swconv::Diagnostic(item.input, item.error));
            unreadable = true;
            continue;
        }
        inputs.push_back(item.input);
    }
    std::vector<std::string> listed;
    if (!ListedInputs(line, &listed, &status))
        return status;
    // Every listed name is a path: a listed "-" is the file of that name.
    for (const std::string &path : listed)
        inputs.push_back(path == "-" ? "./-" : path);
    // Both must be empty: a --files-from list without a single name identifies nothing and does
    // not fall back to standard input.
    if (line.inputs.empty() && line.filesFrom.empty())
        inputs.push_back("-"); // nothing named: standard input
    bool anyFound = false;
    for (const std::string &name : inputs) {
        if (gInterrupted.load())
            return Fail(swconv::kExitInterrupted, "interrupted");
        // Reached by a folder operand without -r, and by a folder in the list even with -r, since
        // only operands are expanded above.
        if (IsFolder(name)) {
            swconv::Tell(swconv::Diagnostic(name, "is a folder: use -r to identify the files in it"));
            unreadable = true;
            continue;
        }
        swhost::Identification identification;
        try {
            swhost::OpenedInput input = swhost::OpenInput(name, &gInterrupted);
            identification = swhost::IdentifyInput(input);
        } catch (const swhost::HostFileError &failure) {
            // An interrupted reading is no verdict.
            if (gInterrupted.load())
                return Fail(swconv::kExitInterrupted, swconv::ShownInput(name) + ": interrupted");
            swconv::Tell(swconv::Diagnostic(failure.what()));
            unreadable = true;
            continue;
        }
        // Asked again after a normal return: a reading cut short may not have thrown, and its
        // verdict must not be printed.
        if (gInterrupted.load())
            return Fail(swconv::kExitInterrupted, swconv::ShownInput(name) + ": interrupted");
        // Damage always counts as a finding; an input that is no document counts only while
        // nonDocumentsOk is off. A finding makes the exit status 1.
        anyFound |= identification.verdict == swhost::Verdict::kDamaged ||
                    (identification.verdict == swhost::Verdict::kNotDocument && !line.nonDocumentsOk);
        if (line.json) {
            std::cout << swhost::IdentificationJson(name, identification) << '\n';
        } else {
            // A name may hold a line break; escaping it keeps the output at one line per input.
            std::cout << swhost::PrintableText(swconv::ShownInput(name)) << ": " << identification.Describe() << '\n';
        }
    }
    // The output is buffered, so a full disk may not show before this flush. A write that failed
    // earlier left the stream in a failed state, which the test sees as well.
    if (!std::cout.flush())
        return Fail(swconv::kExitOutput, WriteFailure("standard output", errno));
    // An unreadable input outweighs a finding: one of each gives 5, not 1.
    return unreadable ? swconv::kExitInput : anyFound ? swconv::kExitSomeFailed : swconv::kExitOk;
}

// One output (standard output or -o FILE) for every input, in order. An
// input that fails is told and the others go on, as with cat.
int ConvertToOneOutput(const swhost::FilterLibrary &filter, const swconv::CommandLine &line) {
    // The checks that can refuse the run come before the output is opened, and the output is
    // opened before the first input is read. The inputs then go through one stream, one after the
    // other.
    std::vector<std::string> inputs = line.inputs;
    if (inputs.empty())
        inputs.push_back("-");
    const bool toStandardOutput = line.output.empty() || line.output == "-";
    const std::string outputName = toStandardOutput ? "standard output" : line.output;
    // Relies on kExitOk being 0: any other status counts as true and is returned.
    if (int refused = RefuseOutputAmongInputs(inputs, outputName,
                                              toStandardOutput ? swhost::RegularFileOn(STDOUT_FILENO)
                                                               : swhost::RegularFileAt(line.output)))
        return refused;
    // Null when writing to standard output, and tested for that further down. Commit is called at
    // the end only, so every earlier return leaves the output uncommitted.
    std::unique_ptr<swhost::PendingOutput> file;
    std::ostream *out = &std::cout;
    // A binary output goes to a file or a pipe, never to a terminal.
    const swhost::OutputFormatInfo &format = swhost::FormatInfo(line.format);
    if (toStandardOutput && format.Has(swhost::kBinary) && isatty(STDOUT_FILENO))
        return Fail(swconv::kExitUsage, std::string("the ") + format.name + " output is " +
                                            (format.Has(swhost::kZipPackage) ? "a zip package" : "binary") +
                                            "; name a file with -o or redirect standard output");
    if (!toStandardOutput) {
        try {
            file = swhost::CreateOutputFile(line.output);
        } catch (const swhost::OutputError &failure) {
            // Opening a FIFO waits for its reader; an interrupt ends the wait.
            return gInterrupted.load() ? Fail(swconv::kExitInterrupted, "interrupted")
                                       : Fail(swconv::kExitOutput, failure.what());
        }
        // The stream belongs to `file`, which therefore has to outlive `out`.
        out = &file->stream();
    }
    swhost::ConversionRequest request = line.Request();
    // Request() returns a fresh copy, so the cancel flag is added to this copy and `line` stays as
    // parsed.
    request.drive.cancel = &gInterrupted;
    StatusTally tally;
    size_t converted = 0;
    for (const std::string &name : inputs) {
        if (IsFolder(name)) {
            swconv::Tell(swconv::Diagnostic(name, kUseRecursive));
            tally.Add(swconv::kExitInput);
            continue;
        }
        const swhost::ConversionOutcome outcome =
            swhost::ConvertDocument(filter, swhost::InputSource::Named(name), request, *out);
        const bool failed = !outcome.ok();
        // Ends the whole run, unlike a failed input, and comes before the warnings are told.
        if (outcome.status == swhost::ConversionStatus::kCancelled)
            return Fail(swconv::kExitInterrupted, swconv::ShownInput(name) + ": " + outcome.reason);
        // The remaining inputs would go to the same output, so going on is pointless.
        if (outcome.status == swhost::ConversionStatus::kOutputFailed)
            return Fail(swconv::kExitOutput, "cannot write to " + outputName + ": " + WriteReason(outcome.reason));
        // A damage found before the conversion is told with its outcome.
        for (const std::string &warning : outcome.warnings)
            swconv::Tell(swconv::Diagnostic(name, warning));
        if (failed) {
            if (outcome.status == swhost::ConversionStatus::kUnreadable)
                swconv::Tell(swconv::Diagnostic(outcome.reason)); // the reason names the input
            else if (outcome.status == swhost::ConversionStatus::kNotDocument)
                swconv::Tell(swconv::Diagnostic(name, outcome.reason + " (--any-file converts it anyway)"));
            else
                swconv::Tell(swconv::Diagnostic(name, outcome.reason));
            // For scripts: a non-document is told, and fails nothing when asked.
            if (outcome.status != swhost::ConversionStatus::kNotDocument || !line.nonDocumentsOk)
                tally.Add(StatusOf(outcome));
        } else {
            // Counted only to decide whether the "not written" message below has something to
            // tell.
            ++converted;
        }
    }
    // A signal can arrive after the last conversion has finished, when no outcome reports it.
    // Asking before Commit keeps an interrupted run from committing its file.
    if (gInterrupted.load())
        return Fail(swconv::kExitInterrupted, "interrupted");
    // With -o it is all or nothing: if two inputs convert and the filter refuses a third, the file
    // is not committed and the status is 4. Standard output already has the two documents and
    // cannot take them back.
    if (file && tally.status() != swconv::kExitOk) {
        if (converted > 0)
            swconv::Tell(swconv::Diagnostic(line.output, "not written, since not every input converted"));
        return tally.status();
    }
    try {
        if (file)
            file->Commit(true);
    } catch (const swhost::OutputError &failure) {
        return Fail(swconv::kExitOutput, failure.what());
    }
    if (!std::cout.flush())
        return Fail(swconv::kExitOutput, WriteFailure("standard output", errno));
    return tally.status();
}

// A batch item as messages name it: only the operand "-" is standard input,
// a listed "-" is a file of that name.
std::string ItemName(const swhost::BatchItem &item) {
    // The name also goes to RefuseOutputAmongInputs, where "-" means descriptor 0; "./-" makes it
    // look at the file instead.
    if (item.standardInput)
        return "-";
    return item.input == "-" ? "./-" : item.input;
}

// Plans every input before converting the first, so a bad output folder, an unreadable list or a
// report that is also an input stops the run with nothing converted. The batch then does the work,
// and the report and the counts are made from its summary.
int ConvertIntoFolder(const swhost::FilterLibrary &filter, const swconv::CommandLine &line) {
    std::optional<swhost::OutputDirectory> folder;
    try {
        folder.emplace(swhost::OutputDirectory::Open(line.outputDir));
    } catch (const swhost::OutputError &failure) {
        return Fail(swconv::kExitOutput, failure.what());
    }
    swhost::BatchPlanner planner(swhost::FormatInfo(line.format).extension);
    // The output folder can lie inside a folder that -r walks, so the planner is told of it before
    // the first folder is added.
    planner.LeaveOut(line.outputDir);
    std::vector<std::string> inputs = line.inputs;
    if (inputs.empty() && line.filesFrom.empty())
        inputs.push_back("-"); // no input named: standard input, as without -O
    // These folders never become items, so the batch summary knows nothing of them; the count
    // brings them into the exit status.
    size_t folderOperands = 0;
    int status = swconv::kExitOk;
    try {
        for (const std::string &input : inputs) {
            if (!IsFolder(input)) {
                planner.AddOperand(input);
            } else if (line.recursive) {
                planner.AddDirectory(input);
            } else {
                swconv::Tell(swconv::Diagnostic(input, "is a folder: use -r to convert the files in it"));
                ++folderOperands;
            }
        }
        std::vector<std::string> listed;
        if (!ListedInputs(line, &listed, &status))
            return status;
        // Listed paths have their own call because a listed "-" is a file, while the operand "-"
        // is standard input.
        for (const std::string &path : listed)
            planner.AddListed(path);
    } catch (const swhost::HostFileError &failure) {
        return Fail(swconv::kExitInput, failure.what());
    }

    swconv::ProgressBar bar(!line.quiet && isatty(STDERR_FILENO));
    swhost::BatchOptions options;
    options.request = line.Request();
    // hardware_concurrency may return 0 when the number is not known; the max then gives one job.
    options.jobs = line.jobs != 0 ? line.jobs : std::max(1u, std::thread::hardware_concurrency());
    options.overwrite = line.force;
    options.skipExisting = line.skipExisting;
    options.cancel = &gInterrupted;
    // The callbacks hold `bar` by reference, so it is declared before the options and must live
    // until RunBatch returns.
    options.progress = [&](const swhost::BatchProgress &progress) { bar.Update(progress); };
    options.failed = [&](const swhost::BatchItem &item, const swhost::ItemOutcome &outcome) {
        bar.Print(swconv::Diagnostic(ItemName(item), outcome.reason + (outcome.outputExists
                                                                          ? " (use --force to replace it or --skip-existing)"
                                                                          : "")));
    };
    options.warned = [&](const swhost::BatchItem &item, const swhost::ItemOutcome &outcome) {
        for (const std::string &warning : outcome.warnings)
            bar.Print(swconv::Diagnostic(ItemName(item), warning));
    };
    // A reference into the planner, which has to stay alive and unchanged: the batch and the
    // report both use these items.
    const std::vector<swhost::BatchItem> &items = planner.items();
    const bool reportToStandardOutput = line.report == "-";
    if (!line.report.empty()) {
        // Items with an error are left out, since planning already failed for them.
        std::vector<std::string> inputs;
        for (const swhost::BatchItem &item : items)
            if (item.error.empty())
                inputs.push_back(ItemName(item));
        const std::string reportName = reportToStandardOutput ? "standard output" : line.report;
        // Must come before RunBatch: afterwards the conversions would be done and only the report
        // refused.
        if (int refused = RefuseOutputAmongInputs(inputs, "--report " + reportName,
                                                  reportToStandardOutput ? swhost::RegularFileOn(STDOUT_FILENO)
                                                                         : swhost::RegularFileAt(line.report)))
            return refused;
    }
    swhost::BatchSummary summary = swhost::RunBatch(filter, *folder, items, options);
    bar.Finish();

    // From here to the return a later status replaces an earlier one. A failed item gives 1, an
    // output that is an input 9, a report that cannot be written 7, and an interrupt 130 whatever
    // came before. Damage in a converted document leaves the status alone.
    if (summary.failed > 0 || (summary.notDocuments > 0 && !line.nonDocumentsOk) || folderOperands > 0)
        status = swconv::kExitSomeFailed;
    if (std::any_of(summary.outcomes.begin(), summary.outcomes.end(),
                    [](const swhost::ItemOutcome &outcome) { return outcome.outputIsInput; }))
        status = swconv::kExitOutputIsInput;
    if (reportToStandardOutput) {
        swhost::WriteReport(std::cout, *folder, items, summary);
        if (!std::cout.flush()) {
            // Tells without returning, so that the counts below are still printed.
            swconv::Tell(swconv::Diagnostic(WriteFailure("standard output", errno)));
            status = swconv::kExitOutput;
        }
    } else if (!line.report.empty()) {
        try {
            std::unique_ptr<swhost::PendingOutput> report = swhost::CreateOutputFile(line.report);
            swhost::WriteReport(report->stream(), *folder, items, summary);
            report->Commit(true);
        } catch (const swhost::OutputError &failure) {
            swconv::Tell(swconv::Diagnostic(failure.what()));
            status = swconv::kExitOutput;
        }
    }
    // --quiet drops the counts, but an interrupted run prints them anyway, to say how much was not
    // done.
    if (!line.quiet || summary.cancelled) {
        std::string counts = std::to_string(summary.converted) + " converted, " + std::to_string(summary.failed) +
                             " failed, " + std::to_string(summary.skipped) + " skipped";
        if (summary.notDocuments > 0)
            counts += ", " + std::to_string(summary.notDocuments) + " not documents";
        if (summary.damaged > 0)
            counts += ", " + std::to_string(summary.damaged) + " of the converted damaged";
        if (summary.cancelled)
            counts += ", " + std::to_string(summary.notDone) + " not done: interrupted";
        // Holds only numbers and fixed words, so it needs no escaping and bypasses Tell.
        std::cerr << counts << '\n';
    }
    return summary.cancelled ? swconv::kExitInterrupted : status;
}

// Actions that can do without the filter library return from the switch, so they work even where
// it cannot be loaded. Only --info and conversion go on to load it.
int Run(int argc, char **argv) {
    swconv::CommandLine line;
    std::string error;
    if (!swconv::ParseCommandLine(argc, argv, &line, &error))
        return Fail(swconv::kExitUsage, error + " (see swconv --help)");
    switch (line.action) {
    case swconv::Action::kHelp:
        std::cout << swtools::WithInstalledDocs(swconv::HelpText());
        return swconv::kExitOk;
    case swconv::Action::kVersion:
        std::cout << "swconv " SWCONV_VERSION "\n";
        return swconv::kExitOk;
    case swconv::Action::kListFormats:
        for (const swhost::OutputFormatInfo &info : swhost::OutputFormats())
            std::printf("%-10s %s\n", info.name, swtools::WithInstalledDocs(info.description).c_str());
        return swconv::kExitOk;
    case swconv::Action::kListEncodings:
        for (const swhost::EncodingInfo &info : swhost::Encodings())
            std::printf("%-10s %s\n", info.name, info.description);
        return swconv::kExitOk;
    case swconv::Action::kIdentify:
        // Installed only for work that polls the flag. Help, version and the lists keep the
        // default action, so Ctrl-C simply ends them.
        CatchInterrupts();
        return IdentifyAll(line);
    case swconv::Action::kInfo:
    case swconv::Action::kConvert:
        break;
    }

    // An optional lets the load happen inside the try block while the library stays usable after
    // it.
    std::optional<swhost::FilterLibrary> filter;
    try {
        filter.emplace(swhost::FilterLibrary::Load(
            line.library.empty() ? swhost::FilterLibrary::DefaultPath() : line.library));
    } catch (const swhost::FilterLoadError &failure) {
        return Fail(swconv::kExitLibrary, failure.what());
    }
    if (line.action == swconv::Action::kInfo) {
        std::cout << "filter library: " << swhost::PrintableText(filter->path()) << '\n'
                  << swhost::DescribeFilterInfo(swhost::ReadFilterInfo(*filter));
        return std::cout.flush() ? swconv::kExitOk : Fail(swconv::kExitOutput, WriteFailure("standard output", errno));
    }
    // A writer that cannot be loaded (pdf's module) is told once, before
    // any input is read or output made.
    if (std::string unavailable = swhost::WriterUnavailable(line.format); !unavailable.empty())
        return Fail(swconv::kExitOutput, unavailable);
    // Comes after the load, so a signal during loading still ends swconv at once instead of
    // setting a flag that nothing polls yet.
    CatchInterrupts();
    if (line.outputDir.empty())
        return ConvertToOneOutput(*filter, line);
    return ConvertIntoFolder(*filter, line);
}

} // namespace

int main(int argc, char **argv) {
    // Has to precede any output. From here on cout and printf buffer separately and their order is
    // not kept, so an action should write through one of them only, as the two lists do with
    // printf.
    std::ios::sync_with_stdio(false);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its handler must stand first. Catching here
        // also makes sure the stack is unwound and the destructors of open outputs run, which an
        // uncaught exception does not promise.
        return Fail(swconv::kExitNoMemory, "out of memory");
    } catch (const std::exception &failure) {
        return Fail(swconv::kExitOutput, failure.what());
    }
}
