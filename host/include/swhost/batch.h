// Converting many documents: naming their outputs inside one folder, and
// running the conversions on several threads. Each document has its own
// filter block and sink, so its output does not depend on how many run at
// once; outcomes are kept in input order.
#ifndef SWHOST_BATCH_H
#define SWHOST_BATCH_H

#include "swhost/convert.h"
#include "swhost/drive.h"
#include "swhost/filter_library.h"
#include "swhost/identify.h"
#include "swhost/output_file.h"
#include "swhost/writers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <istream>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace swhost {

// One document of a batch: where it comes from, and its output's name
// relative to the output folder.
struct BatchItem {
    std::string input;
    std::string output;
    bool standardInput = false; // the operand "-"; a listed "-" is a file of that name
    std::string error;          // a failure found while planning (a folder that cannot be read)
};

// How the inputs were named, which decides the output names:
// - an operand FILE gives its base name: /mnt/a/letter.sw -> letter.txt;
// - files found under an operand DIR (recursive) keep their path below it:
//   archive/1990/memo.sw -> 1990/memo.txt;
// - a listed path (--files-from) keeps its path with "", "." and ".."
//   parts and a leading "/" dropped: ./x/../y.sw -> x/y.txt, /a/b.sw -> a/b.txt.
// The last extension is replaced by the format's. Names taken twice get
// "-2", "-3" ... before the extension, in input order; an output whose name
// another output needs as a folder (x.txt, and x.txt/y.txt) gets the next
// number, whichever came first.
class BatchPlanner {
public:
    explicit BatchPlanner(std::string extension) : extension_(std::move(extension)) {}

    void AddOperand(const std::string &path);
    // Every regular file under `directory`, in byte order of the names;
    // links to folders are not followed. A folder that cannot be read is
    // an item of its own, failed with the reason, and the others go on.
    void AddDirectory(const std::string &directory);
    void AddListed(const std::string &path);
    // Folders under a DIR operand that are `folder` (the output folder, say)
    // are not walked, so that a run does not take its own outputs as inputs.
    void LeaveOut(const std::string &folder);

    const std::vector<BatchItem> &items() const { return items_; }

private:
    void Add(const std::string &input, const std::string &relativeOutput);
    void Walk(const std::string &directory, const std::string &relative);
    std::string FreeName(const std::string &folder, const std::string &stem);

    std::string extension_;
    std::vector<BatchItem> items_;
    // What each item's output name was made of (its folder with the slash,
    // the input's stem), to number it afresh.
    struct Planned {
        std::string folder, stem;
    };
    std::vector<Planned> planned_;
    // Looked up for every input, so kept in hash tables: an archive may have
    // a million names. `taken_` gives the item of each output name,
    // `folders_` holds every folder an output is in, `nextNumber_` is where
    // the numbering of a name goes on.
    std::unordered_map<std::string, size_t> taken_;
    std::unordered_set<std::string> folders_;
    std::unordered_map<std::string, int> nextNumber_;
    struct FolderId {
        uint64_t device, inode;
    };
    std::vector<FolderId> leftOut_;
};

// Reads a --files-from list: one path per line, a trailing "\r" dropped,
// empty lines skipped. With `separator` '\0' (find -print0), paths end at
// NUL bytes and are taken as they are, newlines included.
std::vector<std::string> ReadPathList(std::istream &in, char separator = '\n');

// kNotDocument: identification found no document (and none was converted).
enum class ItemStatus { kOk, kFailed, kSkipped, kNotDone, kNotDocument };
// "ok", "failed", "skipped", "not-done", "not-document"
const char *ItemStatusName(ItemStatus status);

struct ItemOutcome {
    ItemStatus status = ItemStatus::kNotDone;
    std::string reason; // empty when ok
    // What identification found, when the input was read; a damaged
    // document converts with the damage as a warning.
    std::optional<Verdict> verdict;
    std::vector<std::string> warnings;
    // Failed because an output of that name exists (neither overwrite nor
    // skipExisting was asked for); a tool may say how to ask.
    bool outputExists = false;
    // Failed because its output would be the input itself (the same file,
    // by whatever name), which is never replaced, overwrite or not.
    bool outputIsInput = false;
    uint64_t bytes = 0; // of the input
    double seconds = 0;
};

struct BatchProgress {
    size_t documentsDone = 0, documentsTotal = 0;
    uint64_t bytesDone = 0, bytesTotal = 0;
    double seconds = 0; // since the start
};

struct BatchOptions {
    // What each document is converted with; its drive's cancel flag is
    // `cancel` below.
    ConversionRequest request;
    unsigned jobs = 1;
    bool overwrite = false;    // replace outputs that exist
    bool skipExisting = false; // leave an input alone when its output exists
    const std::atomic<bool> *cancel = nullptr;
    // Called from the workers, one call at a time, after each document.
    std::function<void(const BatchProgress &)> progress;
    // Called from the workers, one call at a time, for each document that
    // failed or is none.
    std::function<void(const BatchItem &, const ItemOutcome &)> failed;
    // The same, for each document converted with warnings.
    std::function<void(const BatchItem &, const ItemOutcome &)> warned;
};

struct BatchSummary {
    std::vector<ItemOutcome> outcomes; // one per item, in item order
    size_t converted = 0, failed = 0, skipped = 0, notDone = 0, notDocuments = 0;
    size_t damaged = 0; // of the converted
    bool cancelled = false;
};

BatchSummary RunBatch(const FilterLibrary &filter, const OutputDirectory &folder,
                      const std::vector<BatchItem> &items, const BatchOptions &options);

// One JSON object per line and item, in item order:
// {"input":..,"output":..,"bytes":N,"status":"ok","verdict":"document","reason":"",
//  "warnings":[],"time":0.012}; verdict is null for an input that was not read.
void WriteReport(std::ostream &out, const OutputDirectory &folder, const std::vector<BatchItem> &items,
                 const BatchSummary &summary);

} // namespace swhost

#endif
