/*
 * Translates jobs and outcomes to and from Fields, and derives a job's response type and metrics
 * label. Enum values travel as names from the tables below, so both ends agree on words and not on
 * numbers. Decoding doesn't fail: a missing or unknown name falls back to a fixed choice, so a
 * misspelt field changes the job silently. ResponseMediaType and ShapeName both settle the kind
 * first and look at the envelope only for kTika.
 */
#include "job.h"

#include <cstdlib>
#include <iterator>

namespace swserve {

namespace {

// Each table is indexed by its enum's numeric value, so its order must match the declaration in
// job.h. An enumerator inserted there needs its name at the same position here, or later names
// shift.
const char *const kKindNames[] = {"convert", "tika", "detect"};
const char *const kHandlerNames[] = {"text", "xhtml", "markdown", "ignore"};
const char *const kEnvelopeNames[] = {"plain", "json-object", "json-list", "meta-json", "meta-csv"};
const char *const kStatusNames[] = {"done", "not-document", "failed", "unreadable", "out-of-memory", "error"};

// The array's length is deduced from the table, so a longer table needs no change here. The
// matching index becomes the enum value: "markdown" is at 2 in kHandlerNames, which is kMarkdown.
template <class Enum, size_t N>
Enum Named(const std::string &name, const char *const (&names)[N], Enum otherwise) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return static_cast<Enum>(i);
    return otherwise;
}

} // namespace

// Keys and spellings must match those Decode reads; a new member has to be added to both, or it
// arrives with its default.
Fields Job::Encode() const {
    Fields fields;
    fields.Set("kind", kKindNames[static_cast<int>(kind)]);
    fields.Set("format", swhost::FormatInfo(format).name);
    fields.Set("handler", kHandlerNames[static_cast<int>(handler)]);
    fields.Set("envelope", kEnvelopeNames[static_cast<int>(envelope)]);
    fields.Set("encoding", swhost::EncodingName(output.encoding));
    fields.Set("expand-tabs", output.expandTabs ? "1" : "0");
    fields.Set("keep-lines", output.keepLines ? "1" : "0");
    fields.Set("pandoc-api", output.pandocApi == swhost::PandocApi::k1_23 ? "1.23" : "1.22");
    fields.Set("title", output.title);
    fields.Set("any-file", anyFile ? "1" : "0");
    fields.Set("resource-name", resourceName);
    return fields;
}

// Flags are true only for "1", so an absent one reads as false.
Job Job::Decode(const Fields &fields) {
    Job job;
    job.kind = Named(fields.Get("kind"), kKindNames, JobKind::kTika);
    job.format = swhost::ParseOutputFormat(fields.Get("format")).value_or(swhost::OutputFormat::kText);
    job.handler = Named(fields.Get("handler"), kHandlerNames, ContentHandler::kText);
    job.envelope = Named(fields.Get("envelope"), kEnvelopeNames, Envelope::kPlain);
    job.output.encoding = swhost::ParseEncoding(fields.Get("encoding")).value_or(swhost::Encoding::kCp437);
    job.output.expandTabs = fields.Flag("expand-tabs");
    job.output.keepLines = fields.Flag("keep-lines");
    // Anything but exactly "1.23" selects k1_22, including an absent field.
    job.output.pandocApi = fields.Get("pandoc-api") == "1.23" ? swhost::PandocApi::k1_23 : swhost::PandocApi::k1_22;
    job.output.title = fields.Get("title");
    job.anyFile = fields.Flag("any-file");
    job.resourceName = fields.Get("resource-name");
    return job;
}

std::string ResponseMediaType(const Job &job) {
    switch (job.kind) {
    case JobKind::kConvert:
        return swhost::FormatInfo(job.format).mediaType;
    case JobKind::kDetect:
        return "text/plain; charset=UTF-8";
    case JobKind::kTika:
        break;
    }
    switch (job.envelope) {
    case Envelope::kPlain:
        // kIgnore falls in with kText here and is labelled plain text.
        return job.handler == ContentHandler::kXhtml      ? "application/xhtml+xml; charset=UTF-8"
               : job.handler == ContentHandler::kMarkdown ? "text/markdown; charset=UTF-8"
                                                          : "text/plain; charset=UTF-8";
    case Envelope::kMetaCsv:
        return "text/csv; charset=UTF-8";
    case Envelope::kJsonObject:
    case Envelope::kJsonList:
    case Envelope::kMetaJson:
        break;
    }
    return "application/json";
}

// For kTika, the envelope supplies a prefix to the handler's name: kJsonList with kXhtml gives
// "rmeta/xhtml". Both metadata envelopes give "meta" whatever the handler, so JSON and CSV share
// one label.
std::string ShapeName(const Job &job) {
    switch (job.kind) {
    case JobKind::kConvert:
        return swhost::FormatInfo(job.format).name;
    case JobKind::kDetect:
        return "detect";
    case JobKind::kTika:
        break;
    }
    const std::string handler = kHandlerNames[static_cast<int>(job.handler)];
    switch (job.envelope) {
    case Envelope::kPlain:
        return handler;
    case Envelope::kJsonObject:
        return "json/" + handler;
    case Envelope::kJsonList:
        return "rmeta/" + handler;
    case Envelope::kMetaJson:
    case Envelope::kMetaCsv:
        break;
    }
    return "meta";
}

const char *JobStatusName(JobStatus status) { return kStatusNames[static_cast<int>(status)]; }

// An unknown name yields nullopt, leaving the choice of fallback to the caller.
std::optional<JobStatus> ParseJobStatus(const std::string &name) {
    for (size_t i = 0; i < std::size(kStatusNames); ++i)
        if (name == kStatusNames[i])
            return static_cast<JobStatus>(i);
    return std::nullopt;
}

Fields JobOutcome::Encode() const {
    Fields fields;
    fields.Set("status", JobStatusName(status));
    fields.Set("reason", reason);
    fields.Set("media-type", mediaType);
    return fields;
}

JobOutcome JobOutcome::Decode(const Fields &fields) {
    JobOutcome outcome;
    // An unrecognised or missing status becomes kError; the struct's own default is kDone, which
    // would report a garbled answer as a success.
    outcome.status = ParseJobStatus(fields.Get("status")).value_or(JobStatus::kError);
    outcome.reason = fields.Get("reason");
    outcome.mediaType = fields.Get("media-type");
    return outcome;
}

} // namespace swserve
