/*
 * Converts one input to one output and tells how it went. Run identifies the opened input, accepts
 * or refuses it, then calls back a function that makes the sink and drives the filter into it;
 * afterwards it checks the write, the drive and whether the input changed. The ConvertDocument
 * overloads differ in how they take the input and the output, and all lead through Run. Convert
 * works on bytes in memory without those checks, and TraceOf, TextOf and OutputOf build on it,
 * throwing DriveError where ConvertDocument would return a status.
 */
#include "swhost/convert.h"

#include "swhost/document.h"
#include "swhost/host_file.h"
#include "swhost/identify.h"

#include "common/file_name_json.h"
#include "writers/text_forms.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sstream>
#include <utility>

namespace swhost {

const char *ConversionStatusName(ConversionStatus status) {
    switch (status) {
    case ConversionStatus::kConverted:
        return "converted";
    case ConversionStatus::kNotDocument:
        return "not-document";
    case ConversionStatus::kUnreadable:
        return "unreadable";
    case ConversionStatus::kFilterFailed:
        return "filter-failed";
    case ConversionStatus::kInputChanged:
        return "input-changed";
    case ConversionStatus::kOutputFailed:
        return "output-failed";
    case ConversionStatus::kCancelled:
        break;
    }
    return "cancelled";
}

// Only the standard input kind passes `-` to OpenInput; a path goes to OpenFileInput under the
// name it was given.
OpenedInput OpenSource(const InputSource &source, const std::atomic<bool> *cancel) {
    switch (source.kind) {
    case InputSource::Kind::kStandardInput:
        return OpenInput("-", cancel);
    case InputSource::Kind::kBytes:
        return OpenBytesInput(source.bytes, source.name);
    case InputSource::Kind::kPath:
        break;
    }
    return OpenFileInput(source.name, cancel);
}

namespace {

// A null flag means that the caller offers no way to interrupt.
bool Raised(const std::atomic<bool> *flag) { return flag != nullptr && flag->load(); }

// Passes everything to the stream's own buffer and counts it, so that an
// output of nothing at all can be told. It keeps no buffer of its own: the
// writers hand over large pieces.
class CountingBuffer : public std::streambuf {
public:
    // The target is borrowed and has to outlive this buffer.
    explicit CountingBuffer(std::streambuf *target) : target_(target) {}
    uint64_t count() const { return count_; }

protected:
    std::streamsize xsputn(const char *data, std::streamsize size) override {
        const std::streamsize put = target_->sputn(data, size);
        // Counts what the target took, not what was offered. The short count is passed back, so
        // the stream above notices the failed write.
        count_ += static_cast<uint64_t>(put > 0 ? put : 0);
        return put;
    }
    // Without a put area, a character written singly arrives here. An eof carries no character: it
    // is answered with success and not counted.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const int_type put = target_->sputc(traits_type::to_char_type(c));
        if (!traits_type::eq_int_type(put, traits_type::eof()))
            ++count_;
        return put;
    }
    int sync() override { return target_->pubsync(); }

private:
    std::streambuf *target_;
    uint64_t count_ = 0;
};

// Keeps the facts, verdict and warnings gathered so far, and returns the outcome so that a caller
// can fail and return in one statement.
ConversionOutcome &Fail(ConversionOutcome &outcome, ConversionStatus status, std::string reason) {
    outcome.status = status;
    outcome.reason = std::move(reason);
    return outcome;
}

// How the drive of an accepted input went.
struct Driven {
    bool opened = true;      // false: the output could not be opened (the reason in `failure`)
    std::string failure;
    DriveResult result;
    int writeError = 0;      // errno of a failed write of the output
    bool nothingWritten = false; // the writer wrote not one byte
};

// Everything of a conversion but the sink: `drive(options, driveOptions,
// warnings)` makes the sink once the input is accepted, drives the input
// into it and tells how that went.
template <class DriveAccepted>
ConversionOutcome Run(OpenedInput &input, const ConversionRequest &request, bool showsDigest,
                      const DriveAccepted &drive) {
    const std::atomic<bool> *cancel = request.drive.cancel;
    ConversionOutcome outcome;
    outcome.facts = input.facts;
    // A copy, because the facts and the identification of this input are added before the sink is
    // made.
    OutputOptions options = request.output;
    try {
        // A copy of standard input broken off by an interrupt is no document.
        if (Raised(cancel))
            return Fail(outcome, ConversionStatus::kCancelled, "interrupted");
        // The flag is tested again after this reading, since an interrupt may have cut it short
        // and its verdict would then mean nothing.
        outcome.identification = IdentifyInput(input);
        if (Raised(cancel))
            return Fail(outcome, ConversionStatus::kCancelled, "interrupted");
        // `anyFile` lets an input through that was judged no document. A damaged one goes on in
        // either case, with a warning.
        if (outcome.identification->verdict == Verdict::kNotDocument && !request.anyFile)
            return Fail(outcome, ConversionStatus::kNotDocument, outcome.identification->Describe());
        if (outcome.identification->verdict == Verdict::kDamaged)
            outcome.warnings.push_back(outcome.identification->Describe());
        // The digest costs a reading of the input, so it is made only for a format that shows it
        // and when the facts hold none yet. False is taken as an interrupt.
        if (showsDigest && input.facts.sha256.empty() && !DigestInput(input, cancel))
            return Fail(outcome, ConversionStatus::kCancelled, "interrupted");
    } catch (const HostFileError &failure) {
        // Reads that an interrupt stopped are no verdict on the input.
        if (Raised(cancel))
            return Fail(outcome, ConversionStatus::kCancelled, "interrupted");
        return Fail(outcome, ConversionStatus::kUnreadable, failure.what());
    }
    // Taken a second time because identification and digest may have added to the facts; the copy
    // made at the start serves the early returns.
    outcome.facts = input.facts;
    if (std::string unread = UnreadWarning(input.facts); !unread.empty())
        outcome.warnings.push_back(std::move(unread));
    options.input = input.facts;
    options.identification = outcome.identification;
    DriveOptions sized = request.drive;
    // The drive is told at most kLargestDocument, however large the file is.
    sized.inputBytes = std::min(input.facts.size, kLargestDocument);

    const Driven driven = drive(options, sized, outcome.warnings);
    if (!driven.opened)
        return Fail(outcome, ConversionStatus::kOutputFailed, driven.failure);
    // Set only here, so a conversion that ended before the drive leaves it untouched.
    outcome.driveStatus = driven.result.status;
    // Tested before the drive's own status, so that a failed write is reported as such even if the
    // drive ended badly too.
    if (driven.writeError != 0)
        return Fail(outcome, ConversionStatus::kOutputFailed,
                    std::string("cannot write the output: ") + std::strerror(driven.writeError));
    switch (driven.result.status) {
    case DriveStatus::kOk:
        break;
    case DriveStatus::kCancelled:
        return Fail(outcome, ConversionStatus::kCancelled, driven.result.error);
    case DriveStatus::kInputChanged:
    case DriveStatus::kNoBlock:
    case DriveStatus::kNoReader:
    case DriveStatus::kRunaway:
        return Fail(outcome, ConversionStatus::kFilterFailed, driven.result.error);
    }
    // Comes after the drive has done its reading, so a change during any of it can be seen. The
    // output is written by then, so the caller must discard it unless the status is kConverted.
    if (InputChanged(input))
        return Fail(outcome, ConversionStatus::kInputChanged,
                    "it changed while it was read (its size or modification time): the conversion is not kept");
    // An input taken for any file converts to nothing when the filter finds
    // no text in it: that is no success to pass over in silence.
    if (driven.nothingWritten && input.facts.size > 0)
        outcome.warnings.push_back("nothing was written: the filter found nothing to show in its " +
                                   std::to_string(input.facts.size) + " bytes");
    // Success sets no status: the outcome goes back with the one it was constructed with.
    return outcome;
}

} // namespace

ConversionOutcome ConvertDocument(const FilterLibrary &filter, OpenedInput &input, const ConversionRequest &request,
                                  const OutputOpener &open) {
    const OutputFormat format = request.format;
    return Run(input, request, FormatInfo(format).Has(kShowsDigest),
               [&](const OutputOptions &options, const DriveOptions &drive, const std::vector<std::string> &) {
                   Driven driven;
                   // Before the output is opened, so that no empty file is left.
                   if (std::string unavailable = WriterUnavailable(format); !unavailable.empty()) {
                       driven.opened = false;
                       driven.failure = std::move(unavailable);
                       return driven;
                   }
                   std::ostream *out = nullptr;
                   try {
                       // Reached only for an accepted input, and at most once for a conversion.
                       out = &open();
                   } catch (const std::bad_alloc &) {
                       // Running out of memory says nothing about the output, so it goes on to the
                       // caller instead of becoming kOutputFailed.
                       throw;
                   } catch (const std::exception &failure) {
                       driven.opened = false;
                       driven.failure = failure.what();
                       return driven;
                   }
                   // The sink writes through `counted` into the buffer of `out`, so a failed write
                   // marks `counted` and not `out`. That is why both streams are flushed and
                   // tested below.
                   CountingBuffer counter(out->rdbuf());
                   std::ostream counted(&counter);
                   // The sink is a temporary, destroyed at the end of this statement, so whatever
                   // it may still write then comes before the flush and is counted.
                   driven.result = MakeSink(format, counted, options)->DriveFrom(filter, input.host(), drive);
                   // Cleared so that an old value is not taken for the reason of a failed flush.
                   // If the stream fails without setting errno, EIO stands in.
                   errno = 0;
                   if (!counted.flush() || !out->flush())
                       driven.writeError = errno != 0 ? errno : EIO;
                   driven.nothingWritten = counter.count() == 0;
                   return driven;
               });
}

ConversionOutcome ConvertDocument(const FilterLibrary &filter, OpenedInput &input, const ConversionRequest &request,
                                  const SinkMaker &make) {
    // No digest is asked for, and no output is opened here: `opened`, `writeError` and
    // `nothingWritten` keep their defaults, so write errors are left to whoever supplied the sink.
    return Run(input, request, false,
               [&](const OutputOptions &options, const DriveOptions &drive, const std::vector<std::string> &warnings) {
                   Driven driven;
                   // The sink gets the warnings known before the drive; those that Run adds
                   // afterwards reach only the outcome.
                   driven.result = make(options, warnings)->DriveFrom(filter, input.host(), drive);
                   return driven;
               });
}

ConversionOutcome ConvertDocument(const FilterLibrary &filter, const InputSource &source,
                                  const ConversionRequest &request, const OutputOpener &open) {
    OpenedInput input;
    try {
        input = OpenSource(source, request.drive.cancel);
    } catch (const HostFileError &failure) {
        ConversionOutcome outcome;
        // With no opened input to take facts from, the name in the source is what identifies it to
        // the caller.
        outcome.facts.name = source.name;
        // A wait for the input (a FIFO's writer) that an interrupt ended.
        if (Raised(request.drive.cancel))
            return Fail(outcome, ConversionStatus::kCancelled, "interrupted");
        return Fail(outcome, ConversionStatus::kUnreadable, failure.what());
    }
    return ConvertDocument(filter, input, request, open);
}

ConversionOutcome ConvertDocument(const FilterLibrary &filter, const InputSource &source,
                                  const ConversionRequest &request, std::ostream &out) {
    // The stream is open already, so the opener just hands it back.
    return ConvertDocument(filter, source, request, [&]() -> std::ostream & { return out; });
}

DriveResult ConvertFile(const FilterLibrary &filter, HostFile *file, OutputFormat format,
                        const OutputOptions &outputOptions, const DriveOptions &options, std::ostream &out) {
    return MakeSink(format, out, outputOptions)->DriveFrom(filter, file, options);
}

Conversion Convert(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                   const DriveOptions &options, const OutputOptions &outputOptions) {
    // The outputs with paragraphs take the running texts from the reading
    // that identifies the input; json would show it, so it gets none here.
    OutputOptions withTexts = outputOptions;
    // Has to come before the bytes are moved into the file below. An identification supplied by
    // the caller is kept and saves this reading.
    if (!withTexts.identification && format != OutputFormat::kText && format != OutputFormat::kJson &&
        format != OutputFormat::kTrace)
        withTexts.identification = IdentifyBytes(bytes.data(), bytes.size());
    DriveOptions sized = options;
    // Also read before the move, which would leave the vector without its contents. Unlike in Run,
    // the size is not capped.
    sized.inputBytes = bytes.size();
    MemoryHostFile file(std::move(bytes));
    file.KeepLog(false);
    std::ostringstream out;
    Conversion conversion;
    conversion.result = ConvertFile(filter, file.get(), format, withTexts, sized, out);
    conversion.output = std::move(out).str();
    return conversion;
}

// One finding at offset 12 gives "reasons":[{"offset":12,"reason":...}], and no findings give an
// empty array.
std::string IdentificationJson(std::string_view input, const Identification &identification) {
    std::string object = "{\"input\":" + JsonFileName(input) + ",\"size\":" + std::to_string(identification.size) +
                         ",\"verdict\":\"" + VerdictName(identification.verdict) + "\",\"reasons\":[";
    for (size_t i = 0; i < identification.findings.size(); ++i)
        object += std::string(i == 0 ? "" : ",") + "{\"offset\":" + std::to_string(identification.findings[i].offset) +
                  ",\"reason\":" + JsonString(identification.findings[i].reason) + "}";
    return object + "]}";
}

namespace {

std::string ConvertOrThrow(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                           const DriveOptions &options, const OutputOptions &outputOptions = {}) {
    Conversion conversion = Convert(filter, std::move(bytes), format, options, outputOptions);
    // Output written before the failure is dropped; the exception carries the drive's result.
    if (!conversion.result.ok())
        throw DriveError(conversion.result.error, conversion.result);
    return std::move(conversion.output);
}

} // namespace

std::string TraceOf(const FilterLibrary &filter, std::vector<uint8_t> bytes, const DriveOptions &options) {
    return ConvertOrThrow(filter, std::move(bytes), OutputFormat::kTrace, options);
}

std::string TextOf(const FilterLibrary &filter, std::vector<uint8_t> bytes, const DriveOptions &options) {
    return ConvertOrThrow(filter, std::move(bytes), OutputFormat::kText, options);
}

std::string OutputOf(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                     const OutputOptions &outputOptions, const DriveOptions &options) {
    // Alone among the three short forms, this one passes on output options; the others use the
    // defaults.
    return ConvertOrThrow(filter, std::move(bytes), format, options, outputOptions);
}

} // namespace swhost
