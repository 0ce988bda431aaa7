// What the server asks of a worker, and what the worker answers, in the
// Fields of a kJob and a kOutcome frame.
#ifndef SWSERVE_JOB_H
#define SWSERVE_JOB_H

#include "frames.h"

#include <swhost/code_page.h>
#include <swhost/writers.h>

#include <optional>
#include <string>

namespace swserve {

// The media type this server gives documents (and damaged ones) of the format.
constexpr const char kDocumentMediaType[] = "application/x-smartware-wp";

enum class JobKind {
    kConvert, // an output format of the table, as swconv writes it
    kTika,    // content and metadata in the shapes of the Tika interface
    kDetect,  // the media type alone
};

// What the Tika-shaped content is.
enum class ContentHandler { kText, kXhtml, kMarkdown, kIgnore };

// What holds it.
enum class Envelope {
    kPlain,      // the content alone
    kJsonObject, // one JSON object: the metadata and X-TIKA:content
    kJsonList,   // a JSON list of such objects, the document first (rmeta)
    kMetaJson,   // the metadata alone, as a JSON object
    kMetaCsv,    // the metadata alone, "key","value" lines
};

struct Job {
    JobKind kind = JobKind::kTika;
    swhost::OutputFormat format = swhost::OutputFormat::kText; // kConvert
    ContentHandler handler = ContentHandler::kText;            // kTika
    Envelope envelope = Envelope::kPlain;                      // kTika
    swhost::OutputOptions output;                              // encoding, tabs, lines, pandoc, title
    bool anyFile = false;
    std::string resourceName; // the upload's file name, when the client gave one

    Fields Encode() const;
    static Job Decode(const Fields &fields);
};

// The Content-Type of a job's response when it succeeds.
std::string ResponseMediaType(const Job &job);
// What a job makes, for the metrics: the format's name, or the Tika shape
// ("text", "xhtml", "rmeta/xhtml", "meta", "detect" ...).
std::string ShapeName(const Job &job);

// How a job went, as the worker tells it.
enum class JobStatus {
    kDone,
    kNotDocument,  // refused: identification found no document
    kFailed,       // the filter failed on the document
    kUnreadable,   // the upload cannot be read
    kOutOfMemory,  // the conversion ran past --max-memory
    kError,        // anything else the worker met
};

const char *JobStatusName(JobStatus status);
std::optional<JobStatus> ParseJobStatus(const std::string &name);

struct JobOutcome {
    JobStatus status = JobStatus::kDone;
    std::string reason;     // one line, when not kDone
    std::string mediaType;  // of the response body

    Fields Encode() const;
    static JobOutcome Decode(const Fields &fields);
};

} // namespace swserve

#endif
