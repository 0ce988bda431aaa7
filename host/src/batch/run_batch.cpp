#include "swhost/batch.h"

#include "swhost/convert.h"
#include "swhost/input.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace swhost {

const char *ItemStatusName(ItemStatus status) {
    switch (status) {
    case ItemStatus::kOk:
        return "ok";
    case ItemStatus::kFailed:
        return "failed";
    case ItemStatus::kSkipped:
        return "skipped";
    case ItemStatus::kNotDocument:
        return "not-document";
    case ItemStatus::kNotDone:
        break;
    }
    return "not-done";
}

namespace {

ItemOutcome ConvertItem(const FilterLibrary &filter, const OutputDirectory &folder, const BatchItem &item,
                        const BatchOptions &options) {
    ItemOutcome outcome;
    outcome.status = ItemStatus::kFailed;
    if (!item.error.empty()) {
        outcome.reason = item.error;
        return outcome;
    }
    auto skipped = [&outcome] {
        outcome.status = ItemStatus::kSkipped;
        outcome.reason = "output exists";
        return outcome;
    };
    if (options.skipExisting && folder.Exists(item.output))
        return skipped();
    try {
        OpenedInput input = item.standardInput ? OpenInput("-", options.cancel)
                                               : OpenFileInput(item.input, options.cancel);
        outcome.bytes = input.facts.size;
        if (options.cancel != nullptr && options.cancel->load()) {
            outcome.status = ItemStatus::kNotDone; // a copy of standard input broken off
            outcome.reason = "interrupted";
            return outcome;
        }
        Identification identification = IdentifyInput(input);
        outcome.verdict = identification.verdict;
        if (identification.verdict == Verdict::kNotDocument && !options.anyFile) {
            outcome.status = ItemStatus::kNotDocument;
            outcome.reason = identification.Describe();
            return outcome;
        }
        if (identification.verdict == Verdict::kDamaged)
            outcome.warnings.push_back(identification.Describe());
        OutputOptions output_options = options.output;
        output_options.identification = std::move(identification);
        std::unique_ptr<PendingOutput> output = folder.Create(item.output);
        DriveResult result = ConvertInput(filter, input, options.format, output_options, options.drive, output->stream());
        if (result.status == DriveStatus::kCancelled) {
            outcome.status = ItemStatus::kNotDone;
            outcome.reason = "interrupted";
            return outcome;
        }
        if (!result.ok()) {
            outcome.reason = result.error;
            return outcome;
        }
        try {
            output->Commit(options.overwrite);
        } catch (const OutputExists &) {
            // Another run sharing the folder made it meanwhile.
            if (options.skipExisting)
                return skipped();
            throw;
        }
        outcome.status = ItemStatus::kOk;
        if (const std::string unread = UnreadWarning(input.facts); !unread.empty())
            outcome.warnings.push_back(unread);
    } catch (const OutputExists &exists) {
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
    summary.outcomes.resize(items.size());
    BatchOptions itemOptions = options;
    itemOptions.drive.cancel = options.cancel;

    BatchProgress progress;
    progress.documentsTotal = items.size();
    for (const BatchItem &item : items) {
        struct stat status;
        if (item.error.empty() && !item.standardInput && stat(item.input.c_str(), &status) == 0)
            progress.bytesTotal += static_cast<uint64_t>(status.st_size);
    }
    std::mutex reportLock;
    std::atomic<size_t> next{0};
    auto cancelled = [&] { return options.cancel != nullptr && options.cancel->load(); };
    auto work = [&] {
        for (size_t index; (index = next++) < items.size();) {
            if (cancelled())
                return;
            Clock::time_point began = Clock::now();
            ItemOutcome outcome = ConvertItem(filter, folder, items[index], itemOptions);
            outcome.seconds = std::chrono::duration<double>(Clock::now() - began).count();
            std::lock_guard<std::mutex> hold(reportLock);
            summary.outcomes[index] = outcome;
            if ((outcome.status == ItemStatus::kFailed || outcome.status == ItemStatus::kNotDocument) &&
                options.failed)
                options.failed(items[index], outcome);
            else if (!outcome.warnings.empty() && options.warned)
                options.warned(items[index], outcome);
            progress.documentsDone++;
            progress.bytesDone += outcome.bytes;
            progress.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (options.progress)
                options.progress(progress);
        }
    };
    unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(std::max<size_t>(items.size(), 1))));
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < jobs; ++j)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();

    for (const ItemOutcome &outcome : summary.outcomes) {
        switch (outcome.status) {
        case ItemStatus::kOk:
            ++summary.converted;
            summary.damaged += outcome.verdict == Verdict::kDamaged;
            break;
        case ItemStatus::kNotDocument:
            ++summary.notDocuments;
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

} // namespace swhost
