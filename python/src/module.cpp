// swfilter._swfilter: the host library for Python. Identification,
// conversions, the paragraph stream, output naming and batches; the filter
// and identification run with the GIL released, so threads work in parallel. The package's __init__.py gives
// it the Pythonic face (docstrings, data classes, errors).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <swhost/swhost.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace py = pybind11;

namespace {

// A failure met without the GIL, raised once it is held again as the
// swfilter.errors class of that name, with the file and the reason.
struct Failure {
    // Points at a string literal that names a class in swfilter.errors, so nothing owns it. A
    // default Failure has it null and counts as false, which is how callers tell success from
    // failure.
    const char *kind = nullptr; // null: none
    std::string path;
    std::string reason;
    explicit operator bool() const { return kind != nullptr; }
};

// Must be called with the GIL held. It looks the class up by `kind`, so each literal used as a
// kind here has to exist in swfilter.errors and take (path, reason). The Python error is set first
// because error_already_set picks up whatever error is current when it is built.
[[noreturn]] void Raise(const Failure &failure) {
    py::object errorClass = py::module_::import("swfilter.errors").attr(failure.kind);
    py::object error = errorClass(failure.path, failure.reason);
    PyErr_SetObject(errorClass.ptr(), error.ptr());
    throw py::error_already_set();
}

// The usual last step after work done without the GIL: the work fills in a Failure instead of
// throwing a Python error, and this turns it into one on the thread that holds the GIL again.
void RaiseIfFailed(const Failure &failure) {
    if (failure)
        Raise(failure);
}

// An unknown name becomes a ValueError that lists the names joined by ", ", read from the host
// library's own table, so a new format appears in the message without a change here.
swhost::OutputFormat FormatNamed(const std::string &name) {
    std::optional<swhost::OutputFormat> format = swhost::ParseOutputFormat(name);
    if (!format) {
        std::string names;
        for (const swhost::OutputFormatInfo &info : swhost::OutputFormats())
            names += std::string(names.empty() ? "" : ", ") + info.name;
        throw py::value_error("unknown output format '" + name + "' (one of " + names + ")");
    }
    return *format;
}

// Works as FormatNamed does, with the table of encodings.
swhost::Encoding EncodingNamed(const std::string &name) {
    std::optional<swhost::Encoding> encoding = swhost::ParseEncoding(name);
    if (!encoding) {
        std::string names;
        for (const swhost::EncodingInfo &info : swhost::Encodings())
            names += std::string(names.empty() ? "" : ", ") + info.name;
        throw py::value_error("unknown encoding '" + name + "' (one of " + names + ")");
    }
    return *encoding;
}

// The loaded filter, shared by every conversion: it keeps nothing outside
// a document's block.
class Filter {
public:
    // A load that fails is kept as plain strings while the GIL is released, since no Python object
    // may be made there. The raise leaves the constructor, so a Filter that exists has its library
    // loaded and library() needs no check before it dereferences the optional.
    explicit Filter(const std::string &path) {
        Failure failure;
        {
            py::gil_scoped_release unlocked;
            try {
                library_.emplace(swhost::FilterLibrary::Load(path));
            } catch (const std::exception &error) {
                failure = {"FilterLoadError", path, error.what()};
            }
        }
        RaiseIfFailed(failure);
    }
    const swhost::FilterLibrary &library() const { return *library_; }
    const std::string &path() const { return library_->path(); }
    // "Mmm dd yyyy hh:mm:ss", as the filter reports when it was built.
    std::string BuildStamp() const {
        // Runs with the GIL held, unlike the load, and reads the information anew on each call.
        swhost::FilterInfo info = swhost::ReadFilterInfo(*library_);
        return info.buildDate + " " + info.buildTime;
    }

private:
    // Optional because it is filled inside the try block of the constructor, after the GIL has
    // been released, and not in the initializer list.
    std::optional<swhost::FilterLibrary> library_;
};

// Runs `work`, which needs no GIL, on a thread of its own, while this
// thread looks for signals every 50 ms with the GIL: Ctrl-C raises
// `cancel`, and KeyboardInterrupt comes once `work` has given up (which
// the flag makes quick). Where no thread can be made, `work` runs here.
template <class Work>
void RunInterruptibly(std::atomic<bool> &cancel, Work work) {
    // These locals are shared with the worker by reference, as are `cancel` and whatever `work`
    // captures. That is sound because the function joins the worker before it returns or throws.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            // An exception that left the thread's function would end the process, so it is carried
            // over to the calling thread and thrown again there, after the join.
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            // `done` is set under the lock so that the waiting thread cannot check it, find it
            // false and then miss the notification.
            std::lock_guard<std::mutex> hold(lock);
            done = true;
            ended.notify_all();
        });
    } catch (const std::system_error &) {
        // The thread's constructor threw before anything ran, so `work` still runs just once.
        // Signals are not looked for on this path, and an exception from `work` goes straight to
        // the caller.
        py::gil_scoped_release unlocked;
        work();
        return;
    }
    bool interrupted = false;
    for (;;) {
        {
            // The lock is taken after the GIL is released and, as the later local, is given back
            // before the GIL is taken again. This thread thus never waits for the GIL while it
            // holds the lock.
            py::gil_scoped_release unlocked;
            std::unique_lock<std::mutex> hold(lock);
            // Returns the value of `done`: true ends the loop, false means that 50 ms passed and
            // it is time to look for signals.
            if (ended.wait_for(hold, std::chrono::milliseconds(50), [&] { return done; }))
                break;
        }
        // A nonzero result leaves a Python error set on this thread, and it stays there until the
        // throw below. The loop goes on waiting for `work` to end, but does not check again, so no
        // other handler runs with that error pending. Python runs signal handlers on the main
        // thread, so on other threads this finds nothing.
        if (!interrupted && PyErr_CheckSignals() != 0) {
            interrupted = true;
            cancel.store(true);
        }
    }
    {
        // The worker may still be leaving its function when `done` is seen. It is joined without
        // the GIL so that other Python threads can go on.
        py::gil_scoped_release unlocked;
        worker.join();
    }
    // The interrupt comes before a failure of `work`: giving up may itself have caused one, and
    // the caller should see KeyboardInterrupt. Callers therefore do not reach their own
    // RaiseIfFailed after Ctrl-C.
    if (interrupted)
        throw py::error_already_set();
    if (failure)
        std::rethrow_exception(failure);
}

// A document to read: a file named by its path, bytes held in memory, or
// an open descriptor (a file object spooled to a temporary file).
struct Source {
    swhost::InputSource input;
    int descriptor = -1; // owned; -1: none
    const std::string &path() const { return input.name; }

    Source() = default;
    explicit Source(swhost::InputSource source) : input(std::move(source)) {}
    // Leaves -1 behind, so the destructor of the moved-from source does not close a descriptor
    // that now belongs to the new one. Declaring this also removes the implicit copy, which would
    // have closed the descriptor twice.
    Source(Source &&other) noexcept : input(std::move(other.input)), descriptor(std::exchange(other.descriptor, -1)) {}
    Source &operator=(Source &&) = delete;
    ~Source() {
        if (descriptor >= 0)
            close(descriptor);
    }

    // Nothing is opened yet: a missing file shows up in Open(), as an InputError of the conversion
    // or identification.
    static Source FromPath(const std::string &path) { return Source(swhost::InputSource::Path(path)); }
    static Source FromBytes(const py::bytes &data, const std::string &name) {
        // The bytes are copied into a vector, so the source does not depend on the Python object
        // and can be read without the GIL.
        std::string_view view = data;
        return Source(swhost::InputSource::Bytes(std::vector<uint8_t>(view.begin(), view.end()), name));
    }
    // Reads the descriptor's file from its start, through a descriptor of its own.
    static Source FromDescriptor(int fd, const std::string &name) {
        Source source(swhost::InputSource::Path(name));
        // The duplicate belongs to this source, so the caller may close `fd` at once.
        // Close-on-exec keeps it out of child programs. On failure the descriptor is -1 and the
        // destructor has nothing to close.
        source.descriptor = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (source.descriptor < 0)
            throw py::value_error("not an open descriptor: " + std::to_string(fd));
        return source;
    }

    // Opened for the filter; throws HostFileError.
    swhost::OpenedInput Open(const std::atomic<bool> *cancel) const {
        // Sources named by path or held in memory go through the library. The rest of the method
        // does the same job for a descriptor: it fills in the facts and wraps the file.
        if (descriptor < 0)
            return swhost::OpenSource(input, cancel);
        swhost::OpenedInput opened;
        opened.facts.name = input.name;
        struct stat status;
        // A second duplicate is made for each call, so the source keeps its own descriptor and can
        // be opened again.
        const int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd < 0 || fstat(fd, &status) != 0) {
            // The text is taken before close(), which may change errno. If the duplication failed,
            // fstat was not reached and there is nothing to close.
            const std::string reason = std::strerror(errno);
            if (fd >= 0)
                close(fd);
            throw swhost::HostFileError("cannot read " + input.name + ": " + reason);
        }
        opened.facts.size = static_cast<uint64_t>(status.st_size);
        // A document of exactly kLargestDocument bytes still passes. A larger one is flagged here
        // and not refused, which leaves the decision to the code that uses the facts.
        opened.facts.overLargest = opened.facts.size > swhost::kLargestDocument;
        opened.file = std::make_unique<swhost::PosixHostFile>(fd);
        // The flag has to outlive the opened input. Callers hold to this by opening inside the
        // work they run, while the flag belongs to the enclosing function or to the stream.
        opened.file->StopWhen(cancel);
        return opened;
    }
};

// The keyword options of conversions, one row each: the name, the outputs
// it does something for (0: all), and how it sets the options. A value
// that is not the default is refused for an output that would ignore it,
// as swconv refuses the option.
struct KeywordOption {
    const char *name;
    // Compared with the traits of the chosen format in OptionsFor before `apply` is called.
    uint32_t traits;
    const char *outputs; // what the outputs of `traits` are, for messages
    // A plain function pointer, so the lambdas in the table cannot capture anything. It reads a
    // Python value and so needs the GIL.
    void (*apply)(swhost::OutputOptions &options, const py::handle &value);
};

swhost::Compression CompressionNamed(const std::string &name) {
    std::optional<swhost::Compression> compression = swhost::ParseCompression(name);
    if (!compression)
        throw py::value_error("unknown compression '" + name + "' (fast or small)");
    return *compression;
}

// The match is exact: '1.22' and '1.23' are taken, while '1.22.2' or '1.2' is a ValueError.
swhost::PandocApi PandocApiNamed(const std::string &name) {
    if (name == "1.22")
        return swhost::PandocApi::k1_22;
    if (name == "1.23")
        return swhost::PandocApi::k1_23;
    throw py::value_error("pandoc_api is '1.22' (pandoc 2.x) or '1.23' (pandoc 3.x), not '" + name + "'");
}

// A new keyword needs just a row here: OptionsFor finds it by name, checks its trait and builds
// the refusal message from the row. A row's `apply` may throw a ValueError for a value it does not
// know, as `paper` does.
const KeywordOption kKeywordOptions[] = {
    {"expand_tabs", swhost::kTabsAsSpaces, "the outputs that lay tabs out",
     [](swhost::OutputOptions &o, const py::handle &v) { o.expandTabs = v.cast<bool>(); }},
    {"keep_lines", swhost::kParagraphs, "the outputs with paragraphs",
     [](swhost::OutputOptions &o, const py::handle &v) { o.keepLines = v.cast<bool>(); }},
    {"title", swhost::kTitled, "the outputs that carry one",
     [](swhost::OutputOptions &o, const py::handle &v) { o.title = v.cast<std::string>(); }},
    {"paper", swhost::kPaged, "the outputs set on pages",
     [](swhost::OutputOptions &o, const py::handle &v) {
         const std::string name = v.cast<std::string>();
         const std::optional<swhost::Paper> paper = swhost::ParsePaper(name);
         if (!paper)
             throw py::value_error("paper is 'letter' or 'a4', not '" + name + "'");
         o.paper = *paper;
     }},
    {"pandoc_api", swhost::kPandocModel, "pandoc's model",
     [](swhost::OutputOptions &o, const py::handle &v) { o.pandocApi = PandocApiNamed(v.cast<std::string>()); }},
    {"compression", swhost::kZipPackage, "the zip packages",
     [](swhost::OutputOptions &o, const py::handle &v) { o.compression = CompressionNamed(v.cast<std::string>()); }},
};

// The options of `format` with `encoding` and the keywords given (None and
// False stand for not given). An unknown keyword is a TypeError, as Python
// gives for a call.
swhost::OutputOptions OptionsFor(swhost::OutputFormat format, const std::string &encoding, const py::dict &given) {
    swhost::OutputOptions options;
    // The encoding is checked before the keywords, so if both are wrong the error is about the
    // encoding.
    options.encoding = EncodingNamed(encoding);
    const swhost::OutputFormatInfo &info = swhost::FormatInfo(format);
    for (const auto &[key, value] : given) {
        const std::string name = py::str(key);
        const KeywordOption *option = nullptr;
        for (const KeywordOption &row : kKeywordOptions)
            if (name == row.name)
                option = &row;
        // The name is checked before the value, so a misspelt keyword is refused even when its
        // value is None.
        if (option == nullptr)
            throw py::type_error("unexpected keyword argument '" + name + "'");
        // Skipped before the trait check, so a wrapper can pass all its keywords on with their
        // defaults, whatever the format. Only None and the bool False are skipped: an empty string
        // or the number 0 goes on and is checked like any other value.
        if (value.is_none() || (py::isinstance<py::bool_>(value) && !value.cast<bool>()))
            continue;
        // For example, a `title` given for a format without kTitled ends as "title is for the
        // outputs that carry one (...), not ...", with the names of the formats that do have the
        // trait in the brackets.
        if (option->traits != 0 && !info.Has(static_cast<swhost::FormatTrait>(option->traits)))
            throw py::value_error(name + " is for " + option->outputs + " (" +
                                  swhost::FormatNamesWith(static_cast<swhost::FormatTrait>(option->traits)) +
                                  "), not " + info.name);
        option->apply(options, value);
    }
    return options;
}

// The failure of a conversion as the swfilter.errors class that tells it.
Failure FailureOf(const std::string &path, const swhost::ConversionOutcome &outcome) {
    // There is no default case, so a compiler that warns about switches can point out a new
    // status. Until it gets a case of its own, such a status falls through to ConversionError.
    switch (outcome.status) {
    case swhost::ConversionStatus::kConverted:
    // Cancelling is no failure here: whoever raised the flag already knows. RunInterruptibly
    // raises KeyboardInterrupt itself, and a closed paragraph stream simply ends.
    case swhost::ConversionStatus::kCancelled:
        return {};
    case swhost::ConversionStatus::kNotDocument:
        return {"NotDocumentError", path, outcome.reason};
    case swhost::ConversionStatus::kUnreadable:
        return {"InputError", path, outcome.reason};
    case swhost::ConversionStatus::kOutputFailed:
        return {"OutputError", path, outcome.reason};
    case swhost::ConversionStatus::kFilterFailed:
    case swhost::ConversionStatus::kInputChanged:
        break;
    }
    return {"ConversionError", path, outcome.reason};
}

// The output and the warnings of a conversion.
using Converted = std::pair<py::bytes, std::vector<std::string>>;

// Runs one document into a string buffer on the worker thread. The work touches no Python object:
// results and failures stay in the C++ locals below until the GIL is back. `drive` comes with
// defaults from "convert" and filled in from "trace".
Converted Convert(const Filter &filter, const Source &source, swhost::OutputFormat format,
                  const swhost::OutputOptions &options, bool anyFile, const swhost::DriveOptions &drive) {
    std::atomic<bool> cancel{false};
    swhost::ConversionRequest request;
    request.format = format;
    request.output = options;
    request.drive = drive;
    // Has to follow the copy of `drive`, which would overwrite the pointer.
    request.drive.cancel = &cancel;
    request.anyFile = anyFile;
    std::ostringstream out;
    swhost::ConversionOutcome outcome;
    Failure failure;
    RunInterruptibly(cancel, [&] {
        try {
            // Opened inside the work, so a slow open can be cancelled too and the input is gone
            // before `cancel` is.
            swhost::OpenedInput input = source.Open(&cancel);
            // The output is asked for through a callback, which hands back the one buffer.
            outcome = swhost::ConvertDocument(filter.library(), input, request,
                                              [&]() -> std::ostream & { return out; });
            // A conversion that ends badly without throwing is reported through its status, so
            // both ways of failing meet in `failure`.
            failure = FailureOf(source.path(), outcome);
        } catch (const swhost::HostFileError &error) {
            failure = {"InputError", source.path(), error.what()};
        } catch (const std::bad_alloc &) {
            // Comes before the general handler, which would catch it as well and give the
            // library's own text for it.
            failure = {"ConversionError", source.path(), "out of memory"};
        } catch (const std::exception &error) {
            failure = {"ConversionError", source.path(), error.what()};
        }
    });
    // Raised before the buffer is turned into bytes, so output written before a failure does not
    // reach Python.
    RaiseIfFailed(failure);
    return {py::bytes(std::move(out).str()), std::move(outcome.warnings)};
}

// (verdict, ((offset, reason), ...), size, description)
using IdentificationTuple =
    std::tuple<std::string, std::vector<std::pair<uint64_t, std::string>>, uint64_t, std::string>;

// A file that is not a document is no error here: the verdict says so in the returned tuple.
// Whatever is thrown while opening or examining the input becomes an InputError.
IdentificationTuple Identify(const Source &source) {
    std::atomic<bool> cancel{false};
    swhost::Identification identification;
    Failure failure;
    RunInterruptibly(cancel, [&] {
        try {
            swhost::OpenedInput input = source.Open(&cancel);
            identification = swhost::IdentifyInput(input);
        } catch (const std::exception &error) {
            failure = {"InputError", source.path(), error.what()};
        }
    });
    RaiseIfFailed(failure);
    std::vector<std::pair<uint64_t, std::string>> reasons;
    for (const swhost::IdentifyFinding &finding : identification.findings)
        reasons.emplace_back(finding.offset, finding.reason);
    return {swhost::VerdictName(identification.verdict), std::move(reasons), identification.size,
            identification.Describe()};
}

// ---- The paragraph stream -------------------------------------------------

enum class PieceKind { kText, kTab, kField, kMark, kLineBreak };

// A paragraph as the worker thread hands it over: plain C++ data, turned
// into Python objects by the thread that holds the GIL.
struct Piece {
    // Decides how the other members read: `text` is "\t" for a tab, "\n" for a line break, a
    // placeholder for a field and empty for a mark. `code` is set for fields and marks and is 0
    // for the rest.
    PieceKind kind;
    std::string text;
    int32_t code = 0;
    swhost::CharStyle style;
    std::optional<std::string> fontName; // of style.font in the font table
};
// Owns all its strings, so it can cross from the worker to the Python thread after the lines it
// came from are gone.
struct ParagraphData {
    swhost::ParagraphStyle style;
    std::vector<Piece> pieces;
    bool hardBreak = false;
};

// Keeps the open paragraph only, and hands each finished one to `deliver`.
class ParagraphCollector final : public swhost::ParagraphWriter {
public:
    explicit ParagraphCollector(std::function<void(ParagraphData &&)> deliver) : deliver_(std::move(deliver)) {}

    // The font table has to arrive before the first paragraph, since Add looks names up in it
    // while pieces are made.
    void Head(const swhost::DocumentHead &head) override { fonts_ = head.fonts; }
    void BeginParagraph(const swhost::Line &first) override {
        // Starts afresh, because EndParagraph moved the previous paragraph out. The style of the
        // first line stands for the whole paragraph.
        open_ = ParagraphData();
        open_.style = *first.style;
    }
    void ParagraphLine(const swhost::Line &line, swhost::LineJoin join) override {
        // The break is a piece of its own, with a default style and no font name. It goes in
        // before the items of the line that follows it.
        if (join == swhost::LineJoin::kLineBreak)
            open_.pieces.push_back({PieceKind::kLineBreak, "\n", 0, {}, std::nullopt});
        for (const swhost::LineItem &item : line) {
            switch (item.kind) {
            case swhost::ItemKind::kText:
                // Neighbouring text of equal style grows into one piece, also across lines. "Hello
                // " and "world" in the same style give one piece "Hello world"; a tab, field, mark
                // or line break between them is then the last piece, so a new text piece starts
                // after it.
                if (!open_.pieces.empty() && open_.pieces.back().kind == PieceKind::kText &&
                    open_.pieces.back().style == item.style) {
                    open_.pieces.back().text += line.TextOf(item);
                    continue;
                }
                Add(PieceKind::kText, std::string(line.TextOf(item)), 0, item.style);
                break;
            case swhost::ItemKind::kTab:
                Add(PieceKind::kTab, "\t", 0, item.style);
                break;
            case swhost::ItemKind::kField:
                Add(PieceKind::kField, swhost::FieldPlaceholder(item.code), item.code, item.style);
                break;
            case swhost::ItemKind::kMark:
                // Carries its code but no text, so it shows among the items and adds nothing to
                // the paragraph's text.
                Add(PieceKind::kMark, "", item.code, item.style);
                break;
            }
        }
        // Overwritten by each line, so the value that stays is that of the last line.
        open_.hardBreak = line.hardBreak;
    }
    void EndParagraph() override { deliver_(std::move(open_)); }
    void End() override {}

private:
    void Add(PieceKind kind, std::string text, int32_t code, const swhost::CharStyle &style) {
        std::optional<std::string> fontName;
        // Resolved here, on the worker, so that the Python side needs no font table. A font number
        // missing from the table leaves the name empty, which becomes None.
        if (const swhost::FontEntry *font = swhost::FindFont(fonts_, style.font))
            fontName = font->name;
        open_.pieces.push_back({kind, std::move(text), code, style, std::move(fontName)});
    }

    std::function<void(ParagraphData &&)> deliver_;
    std::vector<swhost::FontEntry> fonts_;
    ParagraphData open_;
};

// Converts on a thread of its own and hands paragraphs over through a short
// queue: the document is never held, only the paragraphs not yet taken.
class ParagraphStream {
public:
    // The worker waits in Deliver while this many are queued, so at most 32 wait here besides the
    // one in the worker's hands. A slow reader thus slows the conversion down instead of filling
    // memory.
    static constexpr size_t kQueued = 32;

    ParagraphStream(std::shared_ptr<Filter> filter, std::shared_ptr<const Source> source, const std::string &encoding,
                    bool anyFile)
        : filter_(std::move(filter)), source_(std::move(source)), anyFile_(anyFile),
          encoding_(swhost::UnicodeEncodingFor(EncodingNamed(encoding))),
          decoder_(encoding_) {
        // Started in the body, when all members exist. In the initializer list it would start
        // before lock_, changed_ and queue_, which are declared after worker_, were built. An
        // unknown encoding throws earlier, before there is a thread.
        worker_ = std::thread([this] { Run(); });
    }
    ~ParagraphStream() {
        // Joining can take a while, and with the GIL held all other Python threads would stand
        // still meanwhile.
        py::gil_scoped_release unlocked;
        Stop();
    }
    ParagraphStream(const ParagraphStream &) = delete;
    ParagraphStream &operator=(const ParagraphStream &) = delete;

    // The next paragraph as (text, style, items, hard_break), or None at the
    // end. Signals are looked for while it waits: Ctrl-C gives the document
    // up and raises KeyboardInterrupt.
    py::object Next() {
        // Three ways out: a paragraph was taken, the worker has finished and the queue is empty,
        // or a signal handler raised an error.
        std::optional<ParagraphData> next;
        Failure failure;
        for (bool ready = false; !ready;) {
            {
                // The lock is given back before the GIL is taken again. In the other order this
                // thread could hold lock_ and wait for the GIL while Warnings() holds the GIL and
                // waits for lock_.
                py::gil_scoped_release unlocked;
                std::unique_lock<std::mutex> hold(lock_);
                ready = changed_.wait_for(hold, std::chrono::milliseconds(50),
                                          [this] { return !queue_.empty() || finished_; });
                // The queue is looked at before the end of the work, so paragraphs converted
                // before a failure are still handed out and the error comes after the last of
                // them.
                if (ready && !queue_.empty()) {
                    next.emplace(std::move(queue_.front()));
                    queue_.pop_front();
                    // Wakes the worker if it waits in Deliver for room. Both directions share one
                    // condition variable, hence notify_all.
                    changed_.notify_all();
                } else if (ready) {
                    failure = failure_;
                }
            }
            if (!ready && PyErr_CheckSignals() != 0) {
                {
                    py::gil_scoped_release unlocked;
                    Stop();
                }
                throw py::error_already_set();
            }
        }
        if (!next) {
            {
                // The worker has called Finish by now, so this join is short. A further call to
                // Next() comes the same way again and gives the same None or the same error, since
                // finished_ and failure_ stay set.
                py::gil_scoped_release unlocked;
                Stop();
            }
            RaiseIfFailed(failure);
            return py::none();
        }
        return ToPython(*next);
    }

    // What identification warned of; known once the first Next() returned.
    std::vector<std::string> Warnings() {
        // Taken with the GIL held. The wait is short, as the code in this class that holds lock_
        // does not ask for the GIL meanwhile.
        std::lock_guard<std::mutex> hold(lock_);
        return warnings_;
    }

    // Gives the rest of the document up.
    void Close() {
        py::gil_scoped_release unlocked;
        Stop();
    }

private:
    // The body of the worker. Lines go from ConvertDocument through LineAssembler, ParagraphSink,
    // the grouper and the collector to Deliver, which puts finished paragraphs in queue_. Every
    // exception derived from std::exception is caught, because one that left the thread would end
    // the process.
    void Run() {
        Failure failure;
        try {
            swhost::ConversionRequest request;
            request.output.encoding = encoding_;
            request.drive.cancel = &cancel_;
            request.anyFile = anyFile_;
            swhost::OpenedInput input = source_->Open(&cancel_);
            const swhost::ConversionOutcome outcome = swhost::ConvertDocument(
                filter_->library(), input, request,
                [this](const swhost::OutputOptions &options, const std::vector<std::string> &warnings) {
                    // Known before the first paragraph, which is when the caller asks.
                    std::lock_guard<std::mutex> hold(lock_);
                    // Copied under the lock, since the Python thread may call Warnings() at the
                    // same time.
                    warnings_ = warnings;
                    return std::make_unique<swhost::LineAssembler>(options.encoding,
                                                                   std::make_unique<ParagraphSink>(*this));
                });
            {
                std::lock_guard<std::mutex> hold(lock_);
                // The outcome's list replaces the early one as a whole.
                warnings_ = outcome.warnings;
            }
            failure = FailureOf(source_->path(), outcome);
        } catch (const swhost::HostFileError &error) {
            failure = {"InputError", source_->path(), error.what()};
        } catch (const std::exception &error) {
            failure = {"ConversionError", source_->path(), error.what()};
        }
        // Reached after success, failure and cancelling alike. Without it Next() would wait for
        // ever on an empty queue.
        Finish(failure);
    }

    // The document's lines kept, grouped by alignment, each finished
    // paragraph handed to the queue.
    class ParagraphSink final : public swhost::DocumentWriter {
    public:
        explicit ParagraphSink(ParagraphStream &stream)
            : collector_([&stream](ParagraphData &&paragraph) { stream.Deliver(std::move(paragraph)); }),
              grouper_(collector_, swhost::ParagraphRule{true, true}) {}
        void Head(const swhost::DocumentHead &head) override { grouper_.Head(head); }
        void WriteLine(const swhost::Line &line) override { grouper_.WriteLine(line); }
        void End() override { grouper_.End(); }

    private:
        // Declared before the grouper, which is built with a reference to it: members are built in
        // the order of their declaration and destroyed in reverse.
        ParagraphCollector collector_;
        swhost::ParagraphGrouper grouper_;
    };

    // The failure and the flag are set under one lock, so Next() cannot see the end without its
    // reason.
    void Finish(const Failure &failure) {
        std::lock_guard<std::mutex> hold(lock_);
        failure_ = failure;
        finished_ = true;
        changed_.notify_all();
    }

    void Deliver(ParagraphData &&paragraph) {
        std::unique_lock<std::mutex> hold(lock_);
        // Waits for room or for cancelling. Without the second condition a worker facing a full
        // queue would never wake once the reader has stopped taking, and the join in Stop() would
        // hang.
        changed_.wait(hold, [this] { return queue_.size() < kQueued || cancel_.load(); });
        // Once cancelled, paragraphs are dropped while the conversion notices the flag and winds
        // up.
        if (cancel_.load())
            return;
        queue_.push_back(std::move(paragraph));
        changed_.notify_all();
    }

    // Call it without the GIL. A second call in sequence does nothing more, since the thread is no
    // longer joinable after the join. Paragraphs already queued stay there.
    void Stop() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Set under the lock although it is atomic: otherwise the worker could test it in
            // Deliver, find it false and begin to wait just after the notification had passed. It
            // is atomic because the conversion also reads it, without the lock.
            cancel_ = true;
            changed_.notify_all();
        }
        if (worker_.joinable())
            worker_.join();
    }

    py::object ToPython(const ParagraphData &paragraph);

    // The stream shares both the filter and the source, so they live as long as the worker needs
    // them even if Python drops its own references.
    std::shared_ptr<Filter> filter_;
    std::shared_ptr<const Source> source_;
    bool anyFile_;
    // Declared before decoder_, which is built from it.
    swhost::Encoding encoding_;
    swhost::CharDecoder decoder_; // for the tab stops' fill characters
    std::thread worker_;
    // Guards queue_, finished_, failure_ and warnings_, and the changes of cancel_ that a waiting
    // thread has to notice.
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<ParagraphData> queue_;
    std::atomic<bool> cancel_{false};
    bool finished_ = false;
    Failure failure_;
    std::vector<std::string> warnings_;
};

// Makes Python objects, so it needs the GIL. It runs on the reader's thread and is the one user of
// decoder_.
py::object ParagraphStream::ToPython(const ParagraphData &paragraph) {
    py::list tabStops;
    for (const swhost::TabStop &stop : paragraph.style.tabStops)
        tabStops.append(py::make_tuple(stop.kind, py::str(std::string(decoder_.Decode(stop.fillChar))), stop.positionTw));
    // The order of these members, like that of the items below, is what the Python side unpacks,
    // so both sides have to change together.
    py::tuple style = py::make_tuple(swhost::AlignmentName(paragraph.style.alignment), paragraph.style.indentTw,
                                     paragraph.style.lineSpacingTw, py::tuple(tabStops));
    // Indexed by the value of PieceKind, so the names must keep the order of the enumerators.
    static const char *const kKindNames[] = {"text", "tab", "field", "mark", "line-break"};
    std::string text;
    py::list items;
    for (const Piece &piece : paragraph.pieces) {
        // The paragraph's text is the texts of its pieces in order. The pieces "A", a tab, "B", a
        // line break and a mark give "A\tB\n", with five items.
        text += piece.text;
        py::list attributes;
        // Tests each of the 32 codes and keeps the names of those set, in rising order.
        for (int32_t code = 0; code < 32; ++code)
            if (piece.style.Has(code))
                attributes.append(swhost::AttributeName(code));
        // Both branches are made py::object, because str and None have no common type for the
        // conditional.
        py::object fontName = piece.fontName ? py::object(py::str(*piece.fontName)) : py::object(py::none());
        items.append(py::make_tuple(kKindNames[static_cast<int>(piece.kind)], py::str(piece.text), piece.code,
                                    piece.style.font, fontName, piece.style.halfPoints, py::tuple(attributes)));
    }
    return py::make_tuple(py::str(text), style, items, paragraph.hardBreak);
}

// ---- Many documents -------------------------------------------------------

// A planned item as Python holds it: (input, output, standard input, error).
using ItemTuple = std::tuple<std::string, std::string, bool, std::string>;

std::vector<ItemTuple> PlanOutputs(const std::vector<std::string> &inputs, const std::vector<std::string> &listed,
                                   const std::vector<std::string> &leftOut, const std::string &to, bool recursive) {
    // An unknown format is refused here, while the GIL is still held. The planner needs nothing of
    // the format but its file extension.
    swhost::BatchPlanner planner(swhost::FormatInfo(FormatNamed(to)).extension);
    Failure failure;
    std::string current;
    {
        py::gil_scoped_release unlocked;
        try {
            // The folders to leave out are given to the planner before the first folder is walked.
            for (const std::string &folder : leftOut)
                planner.LeaveOut(folder);
            // As swconv -O plans its operands: a folder with -r is walked.
            for (const std::string &input : inputs) {
                current = input;
                struct stat status;
                // stat() follows links, so a link to a folder is walked as well. A path that
                // cannot be examined is handed on as an operand and does not stop the plan.
                if (recursive && stat(input.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                    planner.AddDirectory(input);
                else
                    planner.AddOperand(input);
            }
            for (const std::string &path : listed)
                planner.AddListed(path);
        } catch (const std::exception &error) {
            failure = {"InputError", current, error.what()};
        }
    }
    RaiseIfFailed(failure);
    std::vector<ItemTuple> items;
    // What is wrong with a single item travels in its own error text and raises nothing, so the
    // other items can still be converted.
    for (const swhost::BatchItem &item : planner.items())
        items.emplace_back(item.input, item.output, item.standardInput, item.error);
    return items;
}

std::vector<swhost::BatchItem> ToItems(const std::vector<ItemTuple> &tuples) {
    std::vector<swhost::BatchItem> items;
    items.reserve(tuples.size());
    // The inverse of what PlanOutputs returns. The tuple and the BatchItem list their members in
    // the same order, and both have to keep it.
    for (const auto &[input, output, standardInput, error] : tuples)
        items.push_back({input, output, standardInput, error});
    return items;
}

// status, reason, bytes, seconds, verdict (None: the input was not read), warnings
using OutcomeTuple =
    std::tuple<std::string, std::string, uint64_t, double, std::optional<std::string>, std::vector<std::string>>;

// Raises for what concerns the whole batch: wrong options, or an exception out of opening the
// folder or running the batch. The fate of each document is told in its own outcome. After Ctrl-C
// the caller gets KeyboardInterrupt and no outcomes.
std::vector<OutcomeTuple> ConvertBatch(const Filter &filter, const std::vector<ItemTuple> &tuples,
                                       const std::string &outputDir, const std::string &to,
                                       const std::string &encoding, const py::dict &given, bool overwrite,
                                       bool skipExisting, bool anyFile, unsigned jobs) {
    std::atomic<bool> cancel{false};
    swhost::BatchOptions options;
    options.request.format = FormatNamed(to);
    // All names and keywords are checked before the thread starts, as reading Python values needs
    // the GIL.
    options.request.output = OptionsFor(options.request.format, encoding, given);
    if (!options.request.output.title.empty())
        throw py::value_error("title names one document, not a batch: each output takes its input's name");
    options.request.anyFile = anyFile;
    options.cancel = &cancel;
    options.overwrite = overwrite;
    options.skipExisting = skipExisting;
    options.jobs = jobs;
    const std::vector<swhost::BatchItem> items = ToItems(tuples);
    Failure failure;
    swhost::BatchSummary summary;
    RunInterruptibly(cancel, [&] {
        try {
            swhost::OutputDirectory folder = swhost::OutputDirectory::Open(outputDir);
            summary = swhost::RunBatch(filter.library(), folder, items, options);
        } catch (const std::exception &error) {
            failure = {"OutputError", outputDir, error.what()};
        }
    });
    RaiseIfFailed(failure);
    std::vector<OutcomeTuple> outcomes;
    for (const swhost::ItemOutcome &outcome : summary.outcomes) {
        std::optional<std::string> verdict;
        // Left empty when there is no verdict, which Python sees as None and VerdictNamed turns
        // back again.
        if (outcome.verdict)
            verdict = swhost::VerdictName(*outcome.verdict);
        outcomes.emplace_back(swhost::ItemStatusName(outcome.status), outcome.reason, outcome.bytes, outcome.seconds,
                              std::move(verdict), outcome.warnings);
    }
    return outcomes;
}

// Goes from a name back to its status by comparing it with the name of each one listed. A status
// added to the host library has to be added here too, or a report that contains it is refused.
swhost::ItemStatus StatusNamed(const std::string &name) {
    for (swhost::ItemStatus status : {swhost::ItemStatus::kOk, swhost::ItemStatus::kFailed,
                                      swhost::ItemStatus::kSkipped, swhost::ItemStatus::kNotDone,
                                      swhost::ItemStatus::kNotDocument})
        if (name == swhost::ItemStatusName(status))
            return status;
    throw py::value_error("unknown status '" + name + "'");
}

// None stays empty, for an input that was not read; a name that matches no verdict is a
// ValueError.
std::optional<swhost::Verdict> VerdictNamed(const std::optional<std::string> &name) {
    if (!name)
        return std::nullopt;
    for (swhost::Verdict verdict : {swhost::Verdict::kDocument, swhost::Verdict::kDamaged,
                                    swhost::Verdict::kNotDocument})
        if (*name == swhost::VerdictName(verdict))
            return verdict;
    throw py::value_error("unknown verdict '" + *name + "'");
}

void WriteReport(const std::string &reportPath, const std::string &outputDir, const std::vector<ItemTuple> &tuples,
                 const std::vector<OutcomeTuple> &outcomes) {
    // Items and outcomes are matched by their position, so lists of different lengths cannot be
    // paired.
    if (outcomes.size() != tuples.size())
        throw py::value_error("one outcome per item is needed");
    swhost::BatchSummary summary;
    for (const auto &[status, reason, bytes, seconds, verdict, warnings] : outcomes) {
        swhost::ItemOutcome item;
        item.status = StatusNamed(status);
        item.reason = reason;
        item.bytes = bytes;
        item.seconds = seconds;
        item.verdict = VerdictNamed(verdict);
        item.warnings = warnings;
        summary.outcomes.push_back(std::move(item));
    }
    const std::vector<swhost::BatchItem> items = ToItems(tuples);
    Failure failure;
    {
        // Runs on the calling thread, so Ctrl-C takes effect after the report is done. The
        // arguments are C++ data already, and nothing in the block touches Python.
        py::gil_scoped_release unlocked;
        try {
            swhost::OutputDirectory folder = swhost::OutputDirectory::Open(outputDir);
            std::string name;
            // Splits the path: the result stands for the folder and `name` receives the last part.
            swhost::OutputDirectory reportFolder = swhost::OutputDirectory::ParentOf(reportPath, &name);
            std::unique_ptr<swhost::PendingOutput> report = reportFolder.Create(name);
            swhost::WriteReport(report->stream(), folder, items, summary);
            // Comes last: an exception while the report is written skips it, so a half-written
            // report is not committed.
            report->Commit(true);
        } catch (const std::exception &error) {
            failure = {"OutputError", reportPath, error.what()};
        }
    }
    RaiseIfFailed(failure);
}

// Leaves the cancel pointer alone, since Convert sets it to its own flag.
swhost::DriveOptions TraceOptions(uint32_t breakEvery, uint32_t breakValue, bool revisit) {
    swhost::DriveOptions options;
    options.breakEvery = breakEvery;
    options.breakValue = breakValue;
    options.revisit = revisit;
    return options;
}

} // namespace

PYBIND11_MODULE(_swfilter, module) {
    module.doc() = "The native part of swfilter; use the swfilter package.";
    // This version is asked of the library at run time, while header_version was fixed when the
    // module was compiled, so the two can differ if the library is replaced.
    module.attr("version") = swhost::Version();
    module.attr("header_version") = SWFILTER_VERSION_STRING;

    // Held by shared_ptr because a ParagraphStream keeps its own share of the filter; the same
    // goes for Source.
    py::class_<Filter, std::shared_ptr<Filter>>(module, "Filter")
        .def(py::init<const std::string &>(), py::arg("path"))
        .def_property_readonly("path", &Filter::path)
        .def("build_stamp", &Filter::BuildStamp);

    // Has no constructor in Python: sources come from the three functions below. Each moves a
    // temporary into the shared object, and an owned descriptor moves with it.
    py::class_<Source, std::shared_ptr<Source>>(module, "Source")
        .def_property_readonly("path", &Source::path);
    module.def(
        "path_source", [](const std::string &path) { return std::make_shared<Source>(Source::FromPath(path)); },
        py::arg("path"));
    module.def(
        "bytes_source",
        [](const py::bytes &data, const std::string &name) {
            return std::make_shared<Source>(Source::FromBytes(data, name));
        },
        py::arg("data"), py::arg("name"));
    module.def(
        "descriptor_source",
        [](int fd, const std::string &name) { return std::make_shared<Source>(Source::FromDescriptor(fd, name)); },
        py::arg("fd"), py::arg("name"));

    module.def(
        "convert",
        [](const Filter &filter, const Source &source, const std::string &to, const std::string &encoding,
           const py::dict &options, bool anyFile) {
            // The format comes first, as OptionsFor checks the keywords against its traits.
            const swhost::OutputFormat format = FormatNamed(to);
            return Convert(filter, source, format, OptionsFor(format, encoding, options), anyFile, {});
        },
        py::arg("filter"), py::arg("source"), py::arg("to"), py::arg("encoding"), py::arg("options"),
        py::arg("any_file"));
    module.def(
        "trace",
        [](const Filter &filter, const Source &source, uint32_t breakEvery, uint32_t breakValue, bool revisit,
           bool anyFile) {
            // Takes the default output options, so there is no encoding or keyword to check.
            return Convert(filter, source, swhost::OutputFormat::kTrace, {}, anyFile,
                           TraceOptions(breakEvery, breakValue, revisit));
        },
        py::arg("filter"), py::arg("source"), py::arg("break_every"), py::arg("break_value"), py::arg("revisit"),
        py::arg("any_file"));
    module.def("identify", &Identify, py::arg("source"));

    // next() gives None at the end and does not raise StopIteration. When Python drops the object,
    // its destructor cancels and joins the worker.
    py::class_<ParagraphStream>(module, "ParagraphStream")
        .def("next", &ParagraphStream::Next)
        .def("warnings", &ParagraphStream::Warnings)
        .def("close", &ParagraphStream::Close);
    // Returns as soon as the worker has started. An input that cannot be read therefore shows up
    // at the first next(), not here.
    module.def(
        "paragraphs",
        [](std::shared_ptr<Filter> filter, std::shared_ptr<Source> source, const std::string &encoding,
           bool anyFile) { return std::make_unique<ParagraphStream>(std::move(filter), std::move(source), encoding, anyFile); },
        py::arg("filter"), py::arg("source"), py::arg("encoding"), py::arg("any_file"));
    // The result goes back as a str, which pybind11 makes by decoding it as UTF-8.
    module.def(
        "printable", [](const py::bytes &text) { return swhost::PrintableText(std::string(text)); },
        py::arg("text"));

    module.def("output_formats", [] {
        std::vector<std::tuple<std::string, std::string, std::string>> formats;
        for (const swhost::OutputFormatInfo &info : swhost::OutputFormats())
            formats.emplace_back(info.name, info.extension, info.description);
        return formats;
    });
    module.def("encodings", [] {
        std::vector<std::pair<std::string, std::string>> encodings;
        for (const swhost::EncodingInfo &info : swhost::Encodings())
            encodings.emplace_back(info.name, info.description);
        return encodings;
    });
    // The tuples this returns are the `items` that convert_batch and write_report take, and the
    // outcomes of convert_batch go to write_report unchanged and in the same order.
    module.def("plan_outputs", &PlanOutputs, py::arg("inputs"), py::arg("listed"), py::arg("left_out"),
               py::arg("to"), py::arg("recursive"));
    module.def("convert_batch", &ConvertBatch, py::arg("filter"), py::arg("items"), py::arg("output_dir"),
               py::arg("to"), py::arg("encoding"), py::arg("options"), py::arg("overwrite"),
               py::arg("skip_existing"), py::arg("any_file"), py::arg("jobs"));
    module.def("write_report", &WriteReport, py::arg("report_path"), py::arg("output_dir"), py::arg("items"),
               py::arg("outcomes"));
}
