/*
 * Takes jobs off a channel one at a time, converts the uploaded file whose descriptor comes with
 * each, and sends the result back as frames. RunWorker loads the filter library once, limits the
 * process's memory and loops; Worker::Run picks detection, plain conversion or the Tika shapes and
 * writes through an ostream over an OutputChannel. That buffer holds back the first megabyte, so a
 * failure's reason can still replace the output until streaming() turns true. Each job gets an
 * OutputChannel of its own, while the Worker, with its filter library and libmagic data, serves
 * them all.
 */
#include "worker.h"

#include "frames.h"
#include "job.h"
#include "tika_content.h"

#include <swhost/convert.h>
#include <swhost/document.h>
#include <swhost/filter_library.h>
#include <swhost/identify.h>
#include <swhost/input.h>
#include <swhost/writers.h>

#include <magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>

namespace swserve {

namespace {

// The output of a job on its way to the server. The first kHoldBytes are
// held back, so that a conversion that fails before them still gets a
// status of its own; past them the output streams, and a later failure can
// only cut the response short.
class OutputChannel final : public std::streambuf {
public:
    static constexpr size_t kHoldBytes = 1024 * 1024;

    explicit OutputChannel(int socket) : socket_(socket) {}

    bool streaming() const { return streaming_; }
    // Drops what is held back (the response becomes the failure's reason).
    void Discard() {
        pending_.clear();
        pending_.shrink_to_fit();
    }
    // Ends the job: the outcome, what was held back, the end.
    bool Finish(const JobOutcome &outcome) {
        // While nothing has streamed, the outcome goes first, so the receiver has the status
        // before any body byte. Once streaming has begun, the remaining data goes first and the
        // outcome follows it; kEnd closes the job either way.
        const std::string fields = outcome.Encode().Encode();
        if (streaming_)
            return SendPending(true) && SendFrame(socket_, FrameKind::kOutcome, fields) &&
                   SendFrame(socket_, FrameKind::kEnd, {});
        return SendFrame(socket_, FrameKind::kOutcome, fields) && SendPending(true) &&
               SendFrame(socket_, FrameKind::kEnd, {});
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override {
        if (broken_)
            return 0;
        pending_.append(s, static_cast<size_t>(n));
        // Crossing kHoldBytes announces the stream exactly once. From then on bytes leave as soon
        // as a full frame has gathered; the remainder waits for more output, a flush or Finish.
        if (!streaming_ && pending_.size() >= kHoldBytes) {
            streaming_ = true;
            if (!SendFrame(socket_, FrameKind::kStreaming, {}))
                return Broke();
        }
        if (streaming_ && pending_.size() >= kFramePayload && !SendPending(false))
            return Broke();
        return n;
    }
    // A flush before streaming succeeds without sending anything; otherwise the flushes in Detect
    // and Tika would let go of output that a failure may still replace.
    int sync() override { return !streaming_ || SendPending(true) ? 0 : -1; }

private:
    std::streamsize Broke() {
        broken_ = true;
        return 0;
    }
    // Sends the held bytes in whole frames, and the rest too when `all`.
    bool SendPending(bool all) {
        size_t sent = 0;
        // With all false, two and a half payloads leave as two full frames and half a payload
        // stays; with all true the half goes out as a short third frame. An empty buffer sends no
        // frame.
        while (pending_.size() - sent >= kFramePayload || (all && sent < pending_.size())) {
            const size_t size = std::min(kFramePayload, pending_.size() - sent);
            if (!SendFrame(socket_, FrameKind::kData, std::string_view(pending_).substr(sent, size)))
                return false;
            sent += size;
        }
        pending_.erase(0, sent);
        return true;
    }

    int socket_;
    std::string pending_;
    bool streaming_ = false;
    bool broken_ = false;
};

// The media types of files that are no document, from libmagic.
class MagicTypes {
public:
    // A cookie whose database fails to load is closed and set to null, and Of then answers
    // application/octet-stream for every file, so the worker runs without the database too.
    MagicTypes() : cookie_(magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR)) {
        if (cookie_ != nullptr && magic_load(cookie_, nullptr) != 0) {
            magic_close(cookie_);
            cookie_ = nullptr;
        }
    }
    ~MagicTypes() {
        if (cookie_ != nullptr)
            magic_close(cookie_);
    }
    MagicTypes(const MagicTypes &) = delete;
    MagicTypes &operator=(const MagicTypes &) = delete;

    // What libmagic makes of the file's first bytes.
    std::string Of(int fd) const {
        if (cookie_ == nullptr)
            return "application/octet-stream";
        std::string head(256 * 1024, '\0');
        const ssize_t got = pread(fd, head.data(), head.size(), 0);
        const char *type = magic_buffer(cookie_, head.data(), got > 0 ? static_cast<size_t>(got) : 0);
        // The text belongs to the cookie and lasts until its next use, so it is returned as a
        // string of its own.
        return type != nullptr ? type : "application/octet-stream";
    }

private:
    magic_t cookie_;
};

// Wraps the descriptor and records what is known of the file. When fstat fails the size counts as
// 0, so overLargest stays false.
swhost::OpenedInput OpenUpload(int fd, const std::string &name) {
    struct stat status;
    const bool known = fstat(fd, &status) == 0;
    swhost::OpenedInput input;
    input.file = std::make_unique<swhost::PosixHostFile>(fd);
    input.facts.name = name.empty() ? "upload" : name;
    input.facts.size = known ? static_cast<uint64_t>(status.st_size) : 0;
    input.facts.overLargest = input.facts.size > swhost::kLargestDocument;
    return input;
}

// The document's head (its font table) from a drive broken off once it is in.
struct HeadRead {};
class HeadOnly final : public swhost::DocumentWriter {
public:
    void Head(const swhost::DocumentHead &head) override {
        fonts = head.fonts;
        throw HeadRead{};
    }
    void WriteLine(const swhost::Line &) override {}
    void End() override {}
    std::vector<swhost::FontEntry> fonts;
};

std::vector<swhost::FontEntry> ReadFonts(const swhost::FilterLibrary &filter, swhost::OpenedInput &input,
                                         swhost::Encoding encoding) {
    HeadOnly head;
    swhost::LineAssembler assembler(encoding, head);
    try {
        // HeadRead is the expected way out, thrown by HeadOnly::Head in the middle of the drive; a
        // drive that ends without a head leaves the fonts empty. Other exceptions are not caught
        // here.
        assembler.DriveFrom(filter, input.host(), swhost::DriveOptions{});
    } catch (const HeadRead &) {
    }
    // The broken-off drive has moved the input, and the conversion that follows reads the same one
    // from its start.
    input.host()->seek(input.host(), 0, 0);
    return head.fonts;
}

JobStatus StatusOf(swhost::ConversionStatus status) {
    switch (status) {
    case swhost::ConversionStatus::kConverted:
        return JobStatus::kDone;
    case swhost::ConversionStatus::kNotDocument:
        return JobStatus::kNotDocument;
    case swhost::ConversionStatus::kFilterFailed:
        return JobStatus::kFailed;
    case swhost::ConversionStatus::kUnreadable:
    case swhost::ConversionStatus::kInputChanged:
        return JobStatus::kUnreadable;
    case swhost::ConversionStatus::kOutputFailed:
    case swhost::ConversionStatus::kCancelled:
        break;
    }
    return JobStatus::kError;
}

JobOutcome OutcomeOf(const swhost::ConversionOutcome &conversion, std::string mediaType) {
    JobOutcome outcome;
    outcome.status = StatusOf(conversion.status);
    outcome.reason = conversion.reason;
    outcome.mediaType = std::move(mediaType);
    return outcome;
}

// Carries what outlasts a job: a reference to the filter library, which must outlive this object,
// and the libmagic data, loaded once on construction.
class Worker {
public:
    Worker(const swhost::FilterLibrary &filter) : filter_(filter) {}

    JobOutcome Run(const Job &job, int fd, std::ostream &out) {
        swhost::OpenedInput input = OpenUpload(fd, job.resourceName);
        swhost::ConversionRequest request;
        request.output = job.output;
        request.anyFile = job.anyFile;
        switch (job.kind) {
        case JobKind::kDetect:
            return Detect(input, out);
        case JobKind::kConvert:
            request.format = job.format;
            return OutcomeOf(swhost::ConvertDocument(filter_, input, request, [&]() -> std::ostream & { return out; }),
                             ResponseMediaType(job));
        case JobKind::kTika:
            break;
        }
        return Tika(job, input, request, out);
    }

private:
    JobOutcome Detect(swhost::OpenedInput &input, std::ostream &out) {
        // A file that is no document is still a successful detection: libmagic names its type and
        // the status stays kDone.
        const swhost::Identification identification = swhost::IdentifyInput(input);
        out << (identification.verdict != swhost::Verdict::kNotDocument ? std::string(kDocumentMediaType)
                                                                          : magic_.Of(input.file->fd()));
        out.flush();
        return {JobStatus::kDone, {}, "text/plain; charset=UTF-8"};
    }

    // What is known of an accepted document before its content.
    Metadata Describe(const Job &job, swhost::OpenedInput &input, const swhost::OutputOptions &options,
                      const std::vector<std::string> &warnings, bool withFonts) {
        Metadata metadata;
        metadata.Add("Content-Type", kDocumentMediaType);
        metadata.Add("Content-Length", std::to_string(input.facts.size));
        if (!job.resourceName.empty())
            metadata.Add("resourceName", job.resourceName);
        metadata.AddToList("X-TIKA:Parsed-By", "swfilter");
        const std::string own = kOwnKeyPrefix;
        if (options.identification)
            metadata.Add(own + "verdict", swhost::VerdictName(options.identification->verdict));
        metadata.Add(own + "encoding", swhost::EncodingName(swhost::UnicodeEncodingFor(options.encoding)));
        if (swhost::DigestInput(input) && !input.facts.sha256.empty())
            metadata.Add(own + "sha256", input.facts.sha256);
        // ReadFonts drives the document an extra time, up to its head, ahead of the conversion
        // proper; withFonts spares that pass where the fonts can come from elsewhere.
        if (withFonts)
            for (const swhost::FontEntry &font : ReadFonts(filter_, input, swhost::UnicodeEncodingFor(options.encoding)))
                metadata.AddToList(own + "fonts", font.name);
        for (const std::string &warning : warnings)
            metadata.AddToList(own + "warnings", warning);
        return metadata;
    }

    // Answers the Tika envelopes. Plain text and Markdown are a direct conversion; for the rest
    // the sink factory below writes whatever opens the response, the conversion fills in the
    // content and the code after it adds the closing part.
    JobOutcome Tika(const Job &job, swhost::OpenedInput &input, swhost::ConversionRequest &request, std::ostream &out) {
        const auto start = std::chrono::steady_clock::now();
        const bool metaOnly = job.envelope == Envelope::kMetaJson || job.envelope == Envelope::kMetaCsv;
        const ContentHandler handler = metaOnly ? ContentHandler::kIgnore : job.handler;
        if (job.envelope == Envelope::kPlain && (handler == ContentHandler::kText || handler == ContentHandler::kMarkdown)) {
            request.format = handler == ContentHandler::kText ? swhost::OutputFormat::kText : swhost::OutputFormat::kMarkdown;
            return OutcomeOf(swhost::ConvertDocument(filter_, input, request, [&]() -> std::ostream & { return out; }),
                             ResponseMediaType(job));
        }

        // Two streams over one channel: JSON syntax goes to out as it is, content through
        // jsonContent, which escapes it into the open string.
        JsonStringBuffer jsonBuffer(out);
        std::ostream jsonContent(&jsonBuffer);
        std::ostream &content = job.envelope == Envelope::kPlain ? out : jsonContent;
        std::optional<Metadata> metadata;
        const swhost::ConversionOutcome conversion = swhost::ConvertDocument(
            filter_, input, request,
            [&](const swhost::OutputOptions &given, const std::vector<std::string> &warnings) -> std::unique_ptr<swhost::Sink> {
                swhost::OutputOptions options = given;
                // Every JSON shape needs the fonts at this point, because its members are written
                // ahead of the content or without any; only a plain XHTML page can wait for its
                // own head.
                options.encoding = swhost::UnicodeEncodingFor(options.encoding);
                // The XHTML page takes the fonts from its own drive's head.
                metadata = Describe(job, input, options, warnings, handler != ContentHandler::kXhtml || metaOnly ||
                                                                       job.envelope != Envelope::kPlain);
                // For a list with text this opens [{members,"X-TIKA:content":" and leaves the
                // string open; the code after the conversion closes it with a quote, the late
                // members and }]. With kIgnore no string is opened and a comma alone joins the two
                // halves.
                if (job.envelope == Envelope::kJsonList)
                    out << '[';
                if (job.envelope == Envelope::kJsonList || job.envelope == Envelope::kJsonObject)
                    out << '{' << metadata->JsonMembers() << (handler != ContentHandler::kIgnore ? ",\"X-TIKA:content\":\"" : "");
                switch (handler) {
                case ContentHandler::kText:
                    return swhost::MakeSink(swhost::OutputFormat::kText, content, options);
                case ContentHandler::kMarkdown:
                    return swhost::MakeSink(swhost::OutputFormat::kMarkdown, content, options);
                case ContentHandler::kXhtml:
                    return std::make_unique<swhost::LineAssembler>(options.encoding, MakeXhtmlWriter(content, *metadata));
                case ContentHandler::kIgnore:
                    break;
                }
                // Reached for kIgnore: this sink is given no stream, so the document is driven
                // without writing content.
                return std::make_unique<swhost::Sink>();
            });
        const double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        JobOutcome outcome = OutcomeOf(conversion, ResponseMediaType(job));
        if (!metadata) // refused before anything was written
            return outcome;
        content.flush();
        Metadata after;
        after.Add("X-TIKA:parse_time_millis", std::to_string(static_cast<long long>(millis)));
        // The JSON and CSV envelopes carry a failure in the body under this key, next to whatever
        // content was already written.
        if (!conversion.ok())
            after.Add("X-TIKA:EXCEPTION:container_exception", conversion.reason);
        switch (job.envelope) {
        case Envelope::kPlain:
            break;
        case Envelope::kJsonObject:
        case Envelope::kJsonList:
            out << (handler != ContentHandler::kIgnore ? "\"," : ",") << after.JsonMembers() << '}'
                << (job.envelope == Envelope::kJsonList ? "]" : "");
            break;
        case Envelope::kMetaJson:
            out << '{' << metadata->JsonMembers() << ',' << after.JsonMembers() << '}';
            break;
        case Envelope::kMetaCsv:
            out << metadata->Csv() << after.Csv();
            break;
        }
        out.flush();
        return outcome;
    }

    const swhost::FilterLibrary &filter_;
    MagicTypes magic_;
};

void LimitMemory(uint64_t bytes) {
    if (bytes == 0)
        return;
#ifdef SWSERVE_SANITIZED // the sanitizers reserve more address space than any limit leaves
    std::fprintf(stderr, "swserve: worker: --max-memory is not applied in a sanitizer build\n");
#else
    // Soft and hard limit are set together, so an unprivileged worker cannot raise it again. The
    // limit counts address space already mapped, the loaded library included. When the call fails
    // the worker says so on standard error and goes on without it.
    struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::perror("swserve: worker: cannot apply --max-memory");
#endif
}

} // namespace

// Returns 6 when the filter library cannot be loaded, 0 when the channel yields no further frame,
// 1 when a reply cannot be sent in full and 3 after running out of memory.
int RunWorker(int channel, const WorkerSettings &settings) {
    std::optional<swhost::FilterLibrary> filter;
    try {
        filter.emplace(swhost::FilterLibrary::Load(settings.library.empty() ? swhost::FilterLibrary::DefaultPath()
                                                                             : settings.library));
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "swserve: worker: %s\n", failure.what());
        return 6;
    }
    // Constructed before the limit applies, so that loading the libmagic database is not subject
    // to it.
    Worker worker(*filter);
    LimitMemory(settings.maxMemory);
    for (;;) {
        Frame frame;
        if (ReceiveFrame(channel, &frame) != ReceiveResult::kFrame)
            return 0; // the server is gone
        // Anything but a job with a file is dropped without a reply; a descriptor that came along
        // is closed, or each such frame would leak one.
        if (frame.kind != FrameKind::kJob || frame.descriptor < 0) {
            if (frame.descriptor >= 0)
                close(frame.descriptor);
            continue;
        }
        const Job job = Job::Decode(Fields::Decode(frame.payload));
        OutputChannel output(channel);
        JobOutcome outcome;
        bool exhausted = false;
        try {
            std::ostream out(&output);
            outcome = worker.Run(job, frame.descriptor, out);
        } catch (const std::bad_alloc &) {
            exhausted = true;
            outcome = {JobStatus::kOutOfMemory, "the conversion needed more memory than --max-memory allows", {}};
        } catch (const std::exception &failure) {
            outcome = {JobStatus::kError, failure.what(), {}};
        }
        // A failure told before any output streamed replaces the output with
        // its reason, but for the JSON shapes, which carry it inside.
        const bool keepsOutput = outcome.status == JobStatus::kDone ||
                                 (outcome.status == JobStatus::kFailed && outcome.mediaType == "application/json");
        // Once output has streamed it stays, and the outcome can only follow it. Otherwise the
        // reason takes the place of the held bytes and goes out through the same channel as plain
        // text.
        if (!output.streaming() && !keepsOutput) {
            output.Discard();
            outcome.mediaType = "text/plain; charset=UTF-8";
            std::ostream out(&output);
            out << outcome.reason << '\n';
        }
        // Finish is evaluated first, so even a worker that ran out of memory tries to answer its
        // job before it returns.
        if (!output.Finish(outcome) || exhausted)
            return exhausted ? 3 : 1; // after running out of memory, a fresh worker takes over
    }
}

} // namespace swserve
