/*
 * Plans output names for a batch of documents, converts them on several threads and reports the
 * results. The planner turns each input into a pair of input path and unique relative output name.
 * The run then takes those pairs from a shared counter, and the report pairs items and outcomes by
 * index, so all three steps need the same list in the same order. A document that fails is
 * recorded with its reason and the run goes on to the next one.
 */
#include "swhost/batch.h"

#include "swhost/convert.h"
#include "swhost/input.h"

#include "render_common.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <istream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace swhost {

namespace {

// Splits at slashes and drops empty, "." and ".." parts, so a name rebuilt from the rest is
// relative and cannot climb out of the output folder: "../x//memo.sw" gives "x" and "memo.sw". A
// ".." is dropped, not resolved: "a/../b" gives "a" and "b".
std::vector<std::string> Components(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != "." && part != "..")
            parts.push_back(part);
        start = slash + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string> &parts) {
    std::string joined;
    for (const std::string &part : parts)
        joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

// "memo.sw" -> "memo"; a leading dot is part of the name, not an extension.
std::string Stem(const std::string &name) {
    size_t dot = name.rfind('.');
    // Only the last extension goes: "a.tar.sw" becomes "a.tar", and ".sw" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string JsonString(const std::string &text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

} // namespace

// Inputs keep the order they were added in, and that order decides which of two equal names stays
// unnumbered.
void BatchPlanner::Add(const std::string &input, const std::string &relativeOutput) {
    std::vector<std::string> parts = Components(relativeOutput);
    if (parts.empty())
        parts.push_back("stdin");
    std::string stem = Stem(parts.back());
    std::string folder;
    parts.pop_back();
    if (!parts.empty())
        folder = Join(parts) + "/";
    std::string name = folder + stem + extension_;
    // With "memo.txt" taken, the next memo becomes "memo-2.txt", then "memo-3.txt". If a later
    // input is itself "memo-2.sw", its name is taken too and it becomes "memo-2-2.txt".
    if (taken_.count(name) != 0) {
        // Every number below the one kept was found taken, and stays so.
        int &n = nextNumber_.emplace(name, 2).first->second;
        do
            name = folder + stem + "-" + std::to_string(n++) + extension_;
        while (taken_.count(name) != 0);
    }
    taken_.insert(name);
    items_.push_back({input, name});
}

// Keeps only the last component, so "a/memo.sw" and "b/memo.sw" both ask for "memo" and the second
// is numbered. A listed path keeps its folders instead.
void BatchPlanner::AddOperand(const std::string &path) {
    if (path == "-") {
        Add(path, "stdin");
        return;
    }
    std::vector<std::string> parts = Components(path);
    Add(path, parts.empty() ? std::string() : parts.back());
}

void BatchPlanner::AddListed(const std::string &path) { Add(path, path); }

void BatchPlanner::AddDirectory(const std::string &directory) { Walk(directory, ""); }

// `relative` is the path below the starting folder and becomes the output's path. A folder that
// cannot be opened, at any depth, ends the whole walk with an exception.
void BatchPlanner::Walk(const std::string &directory, const std::string &relative) {
    DIR *folder = opendir(directory.c_str());
    if (folder == nullptr)
        throw HostFileError("cannot read folder " + directory + ": " + std::strerror(errno));
    std::vector<std::string> names;
    while (dirent *entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // The names are all read before any subfolder is entered, so deep trees do not hold one open
    // folder per level.
    closedir(folder);
    // readdir gives no fixed order; sorting makes the numbering of clashing names the same from
    // run to run.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string path = directory + (directory.back() == '/' ? "" : "/") + name;
        std::string below = relative.empty() ? name : relative + "/" + name;
        struct stat status;
        // lstat does not follow links, so a link to a folder is not entered and a link cycle
        // cannot trap the walk. Entries that cannot be examined are passed over.
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            Walk(path, below);
        } else if (S_ISREG(status.st_mode) ||
                   (S_ISLNK(status.st_mode) && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))) {
            // Links to regular files are taken under the link's own name; FIFOs, devices and
            // dangling links are left out.
            Add(path, below);
        }
    }
}

std::vector<std::string> ReadPathList(std::istream &in) {
    std::vector<std::string> paths;
    std::string line;
    while (std::getline(in, line)) {
        // Lists with CRLF line ends leave a CR after getline, which would otherwise become part of
        // the path.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            paths.push_back(line);
    }
    return paths;
}

const char *ItemStatusName(ItemStatus status) {
    switch (status) {
    case ItemStatus::kOk:
        return "ok";
    case ItemStatus::kFailed:
        return "failed";
    case ItemStatus::kSkipped:
        return "skipped";
    case ItemStatus::kNotDone:
        break;
    }
    return "not-done";
}

namespace {

// Turns every standard exception into an outcome, since one that escaped a worker thread would end
// the program.
ItemOutcome ConvertItem(const FilterLibrary &filter, const OutputDirectory &folder, const BatchItem &item,
                        const BatchOptions &options) {
    ItemOutcome outcome;
    // Failure is the starting state, so the error paths below only have to fill in the reason.
    outcome.status = ItemStatus::kFailed;
    if (options.skipExisting && folder.Exists(item.output)) {
        outcome.status = ItemStatus::kSkipped;
        outcome.reason = "output exists";
        return outcome;
    }
    try {
        // The input is opened before the output, so an unreadable input leaves no new folders or
        // temporary file behind.
        OpenedInput input = OpenInput(item.input, options.cancel);
        outcome.bytes = input.facts.size;
        std::unique_ptr<PendingOutput> output = folder.Create(item.output);
        DriveResult result = ConvertInput(filter, input, options.format, options.sink, options.drive, output->stream());
        // Returning without Commit destroys the pending output, which removes its temporary file.
        if (result.status == DriveStatus::kCancelled) {
            outcome.status = ItemStatus::kNotDone;
            outcome.reason = "interrupted";
            return outcome;
        }
        if (!result.ok()) {
            outcome.reason = result.error;
            return outcome;
        }
        output->Commit(options.overwrite);
        outcome.status = ItemStatus::kOk;
    } catch (const OutputExists &exists) {
        // This handler must come before the general one, which would report the clash without the
        // advice.
        outcome.reason = std::string(exists.what()) + " (use --force to replace it or --skip-existing)";
    } catch (const std::exception &failure) {
        outcome.reason = failure.what();
    }
    return outcome;
}

} // namespace

BatchSummary RunBatch(const FilterLibrary &filter, const OutputDirectory &folder,
                      const std::vector<BatchItem> &items, const BatchOptions &options) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    BatchSummary summary;
    // Sized up front, so each worker fills its own slot and results stay in item order however the
    // threads finish. Items not reached keep the default outcome.
    summary.outcomes.resize(items.size());
    BatchOptions itemOptions = options;
    // Lets a cancel stop a document midway, not just between documents.
    itemOptions.drive.cancel = options.cancel;

    BatchProgress progress;
    progress.documentsTotal = items.size();
    for (const BatchItem &item : items) {
        struct stat status;
        // Inputs that stat cannot find add nothing here, so the total is an estimate and bytesDone
        // may pass it.
        if (stat(item.input.c_str(), &status) == 0)
            progress.bytesTotal += static_cast<uint64_t>(status.st_size);
    }
    std::mutex reportLock;
    std::atomic<size_t> next{0};
    auto cancelled = [&] { return options.cancel != nullptr && options.cancel->load(); };
    auto work = [&] {
        // The atomic increment hands each index to exactly one thread.
        for (size_t index; (index = next++) < items.size();) {
            if (cancelled())
                return;
            Clock::time_point began = Clock::now();
            ItemOutcome outcome = ConvertItem(filter, folder, items[index], itemOptions);
            outcome.seconds = std::chrono::duration<double>(Clock::now() - began).count();
            // Both callbacks run under this lock, so they never overlap, but a slow one holds up
            // the other workers.
            std::lock_guard<std::mutex> hold(reportLock);
            summary.outcomes[index] = outcome;
            if (outcome.status == ItemStatus::kFailed && options.failed)
                options.failed(items[index], outcome);
            progress.documentsDone++;
            progress.bytesDone += outcome.bytes;
            progress.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (options.progress)
                options.progress(progress);
        }
    };
    // At least one job and no more than there are items: 8 jobs for 3 items gives 3, and 0 jobs
    // gives 1.
    unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(std::max<size_t>(items.size(), 1))));
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < jobs; ++j)
        workers.emplace_back(work);
    // The calling thread is the first worker, which is why the loop above starts at 1.
    work();
    for (std::thread &worker : workers)
        worker.join();

    for (const ItemOutcome &outcome : summary.outcomes) {
        switch (outcome.status) {
        case ItemStatus::kOk:
            ++summary.converted;
            break;
        case ItemStatus::kFailed:
            ++summary.failed;
            break;
        case ItemStatus::kSkipped:
            ++summary.skipped;
            break;
        case ItemStatus::kNotDone:
            ++summary.notDone;
            break;
        }
    }
    summary.cancelled = cancelled();
    return summary;
}

void WriteReport(std::ostream &out, const OutputDirectory &folder, const std::vector<BatchItem> &items,
                 const BatchSummary &summary) {
    // Puts the folder before each name: "out" gives "out/", "/" stays "/", and "." adds nothing.
    std::string base = folder.path() == "." ? "" : folder.path() + (folder.path().back() == '/' ? "" : "/");
    for (size_t i = 0; i < items.size(); ++i) {
        const ItemOutcome &outcome = summary.outcomes[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", outcome.seconds);
        out << "{\"input\":" << JsonString(items[i].input) << ",\"output\":" << JsonString(base + items[i].output)
            << ",\"bytes\":" << outcome.bytes << ",\"status\":\"" << ItemStatusName(outcome.status)
            << "\",\"reason\":" << JsonString(outcome.reason) << ",\"time\":" << seconds << "}\n";
    }
}

} // namespace swhost
