/*
 * Converts a list of documents on several threads and gathers their outcomes. Workers draw the
 * next index from a shared counter, convert into a pending output and hand it through a bounded
 * queue to committers, which move it into place; an item with nothing to commit is recorded by its
 * worker. A finished item passes through `record`, which stores its outcome at the item's index
 * and calls the callbacks under one lock. The workers must be joined before the queue is closed,
 * and the committers before the outcomes are counted.
 */
#include "swhost/batch.h"

#include "swhost/convert.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// A document converted: its outcome, and the output still to be committed
// (null when there is nothing to commit, the outcome then being final).
struct Converted {
    ItemOutcome outcome;
    std::unique_ptr<PendingOutput> output;
};

void Skip(ItemOutcome &outcome) {
    outcome.status = ItemStatus::kSkipped;
    outcome.reason = "output exists";
}

Converted ConvertItem(const FilterLibrary &filter, const OutputDirectory &folder, const BatchItem &item,
                      const BatchOptions &options) {
    Converted converted;
    ItemOutcome &outcome = converted.outcome;
    // Even a successful conversion leaves this status as it is: Commit alone turns it into kOk, so
    // an output that never reached its place is not counted as converted.
    outcome.status = ItemStatus::kFailed;
    if (!item.error.empty()) {
        outcome.reason = item.error;
        return converted;
    }
    if (options.skipExisting && folder.Exists(item.output)) {
        Skip(outcome);
        return converted;
    }
    // `-O . --force` over memo.txt would put the text of memo.txt in its place.
    const std::optional<FileIdentity> input =
        item.standardInput ? RegularFileOn(STDIN_FILENO) : RegularFileAt(item.input);
    // The test of `input` comes first because two empty optionals compare equal: without it, an
    // input that is no regular file would be refused whenever its output does not exist yet.
    if (input && folder.RegularFileAt(item.output) == input) {
        outcome.reason = "its output " + folder.Display(item.output) + " is this input itself, which is never replaced";
        outcome.outputIsInput = true;
        return converted;
    }
    std::unique_ptr<PendingOutput> output;
    const ConversionOutcome conversion = ConvertDocument(
        filter, item.standardInput ? InputSource::StandardInput() : InputSource::Path(item.input), options.request,
        [&]() -> std::ostream & {
            // Called by ConvertDocument once the input is accepted, so a refused input creates no
            // output. The stream belongs to `output`, which therefore has to outlive the
            // conversion.
            output = folder.Create(item.output);
            return output->stream();
        });
    outcome.bytes = conversion.facts.size;
    if (conversion.identification)
        outcome.verdict = conversion.identification->verdict;
    outcome.warnings = conversion.warnings;
    outcome.reason = conversion.reason;
    switch (conversion.status) {
    case ConversionStatus::kConverted:
        outcome.reason.clear();
        // Handing the output on is what asks for a commit. In the other cases it is destroyed
        // uncommitted when this function returns.
        converted.output = std::move(output);
        break;
    case ConversionStatus::kNotDocument:
        outcome.status = ItemStatus::kNotDocument;
        break;
    case ConversionStatus::kCancelled:
        outcome.status = ItemStatus::kNotDone;
        outcome.verdict.reset(); // an interrupted reading is no verdict
        break;
    case ConversionStatus::kUnreadable:
    case ConversionStatus::kFilterFailed:
    case ConversionStatus::kInputChanged:
    case ConversionStatus::kOutputFailed:
        break;
    }
    return converted;
}

// Moves a converted document's output into place, which waits for the disk.
void Commit(Converted &converted, const BatchOptions &options) {
    ItemOutcome &outcome = converted.outcome;
    try {
        converted.output->Commit(options.overwrite);
        outcome.status = ItemStatus::kOk;
    } catch (const OutputExists &exists) {
        // Another run sharing the folder made it meanwhile.
        if (options.skipExisting) {
            Skip(outcome);
        } else {
            outcome.reason = exists.what();
            outcome.outputExists = true;
        }
    } catch (const std::exception &failure) {
        // The status is still kFailed from ConvertItem, so the reason is all that is missing.
        outcome.reason = failure.what();
    }
    // Released now, since a committer's job would otherwise hold on to it until the next Pop
    // replaced it.
    converted.output.reset();
}

// Finished outputs on their way to be committed. A commit waits for the disk
// (the file is synced before its rename), so the workers hand it over and
// convert on; committers take it from here. At most `limit` wait, each an
// open file whose bytes are written already.
class CommitQueue {
public:
    struct Job {
        size_t index;
        Converted converted;
        // Travels with the job, so that the time reported covers the wait in the queue and the
        // commit as well.
        std::chrono::steady_clock::time_point began;
    };
    explicit CommitQueue(size_t limit) : limit_(limit) {}

    // Blocks while the queue is full, which holds the workers back when the disk is slower than
    // the conversion. It needs a committer that pops, or a full queue would block it for good.
    void Push(Job job) {
        std::unique_lock<std::mutex> hold(lock_);
        room_.wait(hold, [&] { return jobs_.size() < limit_; });
        jobs_.push_back(std::move(job));
        ready_.notify_one();
    }
    // False once the queue is closed and empty.
    bool Pop(Job *job) {
        std::unique_lock<std::mutex> hold(lock_);
        ready_.wait(hold, [&] { return !jobs_.empty() || closed_; });
        // Empty after the wait means closed. Jobs still queued at Close are handed out first.
        if (jobs_.empty())
            return false;
        *job = std::move(jobs_.front());
        jobs_.pop_front();
        room_.notify_one();
        return true;
    }
    void Close() {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        // Several committers may be waiting, and each has to see that the queue is closed.
        ready_.notify_all();
    }

private:
    std::mutex lock_;
    // `ready_` tells a committer that a job came or the queue closed, `room_` tells a worker that
    // a place came free.
    std::condition_variable ready_, room_;
    std::deque<Job> jobs_;
    size_t limit_;
    bool closed_ = false;
};

} // namespace

BatchSummary RunBatch(const FilterLibrary &filter, const OutputDirectory &folder,
                      const std::vector<BatchItem> &items, const BatchOptions &options) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    BatchSummary summary;
    // Sized before any thread starts, so the slots never move, and an item that an interrupt
    // leaves out keeps its default outcome.
    summary.outcomes.resize(items.size());
    BatchOptions itemOptions = options;
    // The drive watches the same flag as the workers, so an interrupt can stop a document under
    // way and not just keep the next from starting.
    itemOptions.request.drive.cancel = options.cancel;

    BatchProgress progress;
    progress.documentsTotal = items.size();
    for (const BatchItem &item : items) {
        struct stat status;
        // A total for the progress display only: standard input and inputs that cannot be looked
        // up add nothing, so bytesDone may end above bytesTotal.
        if (item.error.empty() && !item.standardInput && stat(item.input.c_str(), &status) == 0)
            progress.bytesTotal += static_cast<uint64_t>(status.st_size);
    }
    std::mutex reportLock;
    // The callbacks run under `reportLock`: they are never called two at a time, but a slow one
    // holds up every thread with an outcome to record. At most one of `failed` and `warned` is
    // called for an item.
    auto record = [&](size_t index, ItemOutcome &outcome, Clock::time_point began) {
        outcome.seconds = std::chrono::duration<double>(Clock::now() - began).count();
        std::lock_guard<std::mutex> hold(reportLock);
        summary.outcomes[index] = outcome;
        if ((outcome.status == ItemStatus::kFailed || outcome.status == ItemStatus::kNotDocument) && options.failed)
            options.failed(items[index], outcome);
        else if (!outcome.warnings.empty() && options.warned)
            options.warned(items[index], outcome);
        progress.documentsDone++;
        progress.bytesDone += outcome.bytes;
        progress.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (options.progress)
            options.progress(progress);
    };

    // Never more threads of a kind than items, and at least one: 8 jobs for 3 items give 3, and an
    // empty batch gives 1.
    const unsigned jobs =
        std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(std::max<size_t>(items.size(), 1))));
    // With 4 jobs, 8 finished outputs may wait while up to 4 more are being committed.
    CommitQueue commits(2 * jobs);
    std::atomic<size_t> next{0};
    bool commitHere = false; // no committer thread could be made: the workers commit
    auto cancelled = [&] { return options.cancel != nullptr && options.cancel->load(); };
    // An exception leaving a thread would end the whole process, so it becomes the outcome of its
    // document and the batch goes on.
    auto convertOne = [&](size_t index) -> Converted {
        try {
            return ConvertItem(filter, folder, items[index], itemOptions);
        } catch (const std::bad_alloc &) {
            Converted failed;
            failed.outcome.status = ItemStatus::kFailed;
            failed.outcome.reason = "out of memory";
            return failed;
        } catch (const std::exception &failure) {
            Converted failed;
            failed.outcome.status = ItemStatus::kFailed;
            failed.outcome.reason = failure.what();
            return failed;
        }
    };
    auto work = [&] {
        // The increment is atomic, so no two workers get the same index. An index drawn after an
        // interrupt is dropped without a record.
        for (size_t index; (index = next++) < items.size();) {
            if (cancelled())
                return;
            const Clock::time_point began = Clock::now();
            Converted converted = convertOne(index);
            if (converted.output && !commitHere) {
                commits.Push({index, std::move(converted), began});
                continue;
            }
            if (converted.output)
                Commit(converted, options);
            record(index, converted.outcome, began);
        }
    };
    // Documents converted before an interrupt are whole: they are committed.
    auto commit = [&] {
        CommitQueue::Job job;
        while (commits.Pop(&job)) {
            Commit(job.converted, options);
            record(job.index, job.converted.outcome, job.began);
        }
    };
    // Where the system gives fewer threads than asked (a limit on processes),
    // the batch runs on those it gave, at the least on this one.
    std::vector<std::thread> committers;
    try {
        for (unsigned j = 0; j < jobs; ++j)
            committers.emplace_back(commit);
    } catch (const std::system_error &) {
    }
    // Set before the first worker starts and not changed after, so the workers read it without a
    // lock. A single committer is enough to keep the queue moving.
    commitHere = committers.empty();
    std::vector<std::thread> workers;
    try {
        // Counts from 1 because the calling thread is a worker too: 4 jobs start 3 threads here.
        for (unsigned j = 1; j < jobs; ++j)
            workers.emplace_back(work);
    } catch (const std::system_error &) {
    }
    work();
    for (std::thread &worker : workers)
        worker.join();
    // Only with all workers joined can no further Push come. Closed earlier, the committers could
    // leave while outputs were still to arrive.
    commits.Close();
    for (std::thread &committer : committers)
        committer.join();

    for (const ItemOutcome &outcome : summary.outcomes) {
        switch (outcome.status) {
        case ItemStatus::kOk:
            ++summary.converted;
            // A damaged document that was converted counts in both totals; one that failed counts
            // only as failed.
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
