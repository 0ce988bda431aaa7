/*
 * Takes documents over HTTP, hands each to a worker and streams the result back. A PUT route turns
 * the request into a Job or a refusal before the body is read; Service::Serve then spools the
 * upload, leases a worker, sends it the job and waits for its first frame to choose the HTTP
 * status. From there a Stream, shared with the HTTP library, passes the worker's frames on until
 * the end frame and gives the lease back by Release or Discard. RunServer blocks the stop signals
 * before it starts any thread, and on such a signal lets running responses finish.
 */
#include "server.h"

#include "frames.h"
#include "job.h"
#include "metrics.h"
#include "worker_pool.h"

#include <swhost/filter_library.h>
#include <swhost/printable.h>
#include <swhost/writers.h>

#include <httplib.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace swserve {

namespace {

using Clock = std::chrono::steady_clock;

const char kPlainText[] = "text/plain; charset=UTF-8";

// A request's job, or why there is none.
struct Planned {
    // Serve looks at this alone to tell a plan from a refusal; status and reason are read only
    // when it is empty. The planners fill in 200 and no reason beside a job.
    std::optional<Job> job;
    int status = 400;
    std::string reason;
};

Planned Refuse(int status, std::string reason) { return {std::nullopt, status, std::move(reason)}; }

std::string Lowered(std::string text) {
    // tolower() is undefined for negative values, which bytes above 0x7F are where char is signed,
    // hence the cast to unsigned char first.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string PercentDecoded(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign counts only with two hex digits after it; otherwise it is kept as it
        // stands, so "a%20b%zz" gives "a b%zz" and a lone "%4" at the end stays "%4".
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The file name of "attachment; filename=NAME" (quoted or not, or as
// filename*=UTF-8''NAME); empty when there is none.
std::string UploadName(const httplib::Request &request) {
    const std::string header = request.get_header_value("Content-Disposition");
    // The two spellings are kept apart while the header is walked, because they may come in either
    // order and the extended one wins wherever it stands.
    std::string plain, extended;
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos)
            end = header.size();
        std::string part = header.substr(at, end - at);
        at = end + 1;
        const size_t equals = part.find('=');
        // A part without an equals sign, such as "attachment" itself, names no parameter.
        if (equals == std::string::npos)
            continue;
        std::string key = Lowered(part.substr(0, equals)), value = part.substr(equals + 1);
        // Blanks around key and value are trimmed. When there are only blanks, the first erase
        // takes the whole string and the second finds npos, which plus one is 0, so an empty
        // string passes through unharmed.
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        if (key == "filename*") {
            // What stands before the two quotes is the charset, which is dropped unread:
            // "UTF-8''b%C3%A4r.sdw" is decoded from "b%C3%A4r.sdw" on. Without the quotes the
            // whole value is decoded.
            const size_t quote = value.find("''");
            extended = PercentDecoded(quote == std::string::npos ? value : value.substr(quote + 2));
        } else if (key == "filename") {
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                std::string unquoted;
                for (size_t i = 1; i + 1 < value.size(); ++i) {
                    // A backslash makes the next character literal, so \" inside the quotes
                    // becomes a plain quote. The bound keeps the step from reaching the closing
                    // quote: a backslash right before that one is taken as itself.
                    if (value[i] == '\\' && i + 2 < value.size())
                        ++i;
                    unquoted += value[i];
                }
                value = unquoted;
            }
            plain = value;
        }
    }
    std::string name = extended.empty() ? plain : extended;
    // A client's path is not ours: the last component only. The name goes
    // into JSON and XHTML, which want UTF-8: other bytes are spelled \xNN.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return swhost::PrintableText(name);
}

// Content-Disposition of an output named after its upload with the
// format's extension: an ASCII name for every client, the UTF-8 one beside it.
std::string OutputDisposition(const std::string &upload, const char *extension) {
    // Only the last extension goes, and a dot in first place is no extension: "report.old.sdw"
    // becomes "report.old" and ".profile" stays whole. The dot is cut off too, so the format's
    // extension has to bring its own.
    std::string stem = upload.empty() ? "document" : upload;
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0)
        stem.resize(dot);
    const std::string name = stem + extension;
    std::string ascii, encoded;
    bool plain = true;
    // Works byte by byte, unsigned so that UTF-8 bytes compare as 0x80 and above. "Zoë.txt" holds
    // the two bytes C3 AB for its ë and gives "Zo__.txt" as the ASCII name and "Zo%C3%AB.txt" as
    // the encoded one.
    for (unsigned char c : name) {
        // A quote or backslash would end or alter the quoted string below; percent signs and
        // semicolons are replaced as well, and any of these makes the second name necessary.
        const bool safe = c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '%' && c != ';';
        ascii += safe ? static_cast<char>(c) : '_';
        plain &= safe;
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminating null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    std::string value = "attachment; filename=\"" + ascii + "\"";
    // A name that went through unchanged needs no second form, so the common case keeps a short
    // header.
    if (!plain)
        value += "; filename*=UTF-8''" + encoded;
    return value;
}

// A query flag: present, or "1", "true", "yes"; "0", "false", "no" say no.
std::optional<bool> Flag(const httplib::Request &request, const char *name, std::string *error) {
    // Three results are possible: false when the option is absent or denied, true when it is set,
    // and nullopt with *error filled in for a value that is neither. A bare "?keep-lines" has an
    // empty value and means yes.
    if (!request.has_param(name))
        return false;
    const std::string value = Lowered(request.get_param_value(name));
    if (value.empty() || value == "1" || value == "true" || value == "yes")
        return true;
    if (value == "0" || value == "false" || value == "no")
        return false;
    *error = std::string(name) + " wants 1 or 0 (true or false), not '" + value + "'";
    return std::nullopt;
}

// What every conversion takes: the code page and the upload's name.
std::optional<std::string> TakeCommon(const httplib::Request &request, Job *job) {
    // The return value is the error text, so an empty optional means success; callers test it the
    // opposite way round from a Planned job. TakeHandler keeps the same convention.
    job->resourceName = UploadName(request);
    if (request.has_param("encoding")) {
        const std::string name = request.get_param_value("encoding");
        // Without the parameter the job keeps its default encoding. An unknown name is refused
        // with the list of those that exist, so the client can correct itself from the answer.
        const std::optional<swhost::Encoding> encoding = swhost::ParseEncoding(name);
        if (!encoding) {
            std::string names;
            for (const swhost::EncodingInfo &info : swhost::Encodings())
                names += std::string(names.empty() ? "" : ", ") + info.name;
            return "unknown encoding '" + name + "' (" + names + ")";
        }
        job->output.encoding = *encoding;
    }
    return std::nullopt;
}

// Names are compared without regard to case, and "html" and "xml" both mean XHTML. PlanRmeta
// relies on every variant in its route's pattern being known here.
std::optional<ContentHandler> HandlerNamed(const std::string &name) {
    const std::string lowered = Lowered(name);
    if (lowered == "text")
        return ContentHandler::kText;
    if (lowered == "html" || lowered == "xml")
        return ContentHandler::kXhtml;
    if (lowered == "markdown" || lowered == "md")
        return ContentHandler::kMarkdown;
    if (lowered == "ignore")
        return ContentHandler::kIgnore;
    return std::nullopt;
}

// X-Tika-Handler, or `otherwise`; an error for a name it does not know.
std::optional<std::string> TakeHandler(const httplib::Request &request, ContentHandler otherwise, Job *job) {
    // Set before the header is looked at, so a request without the header leaves with the caller's
    // choice.
    job->handler = otherwise;
    if (!request.has_header("X-Tika-Handler"))
        return std::nullopt;
    const std::optional<ContentHandler> handler = HandlerNamed(request.get_header_value("X-Tika-Handler"));
    if (!handler)
        return "X-Tika-Handler wants text, html, xml, markdown or ignore";
    job->handler = *handler;
    return std::nullopt;
}

bool Accepts(const httplib::Request &request, const char *type) {
    return Lowered(request.get_header_value("Accept")).find(type) != std::string::npos;
}

// PUT /tika and /tika/{text,html,xml,json,md}.
Planned PlanTika(const httplib::Request &request, const std::string &variant) {
    Job job;
    job.kind = JobKind::kTika;
    if (auto error = TakeCommon(request, &job))
        return Refuse(400, *error);
    ContentHandler handler = ContentHandler::kText;
    // The path decides when it names a variant; only the bare /tika looks at Accept, where JSON
    // goes before XHTML and XHTML before Markdown. "Accept: text/html, application/json" therefore
    // gives JSON, and a header naming none of them gives plain text.
    if (variant == "json" || (variant.empty() && Accepts(request, "application/json"))) {
        job.envelope = Envelope::kJsonObject;
    } else if (variant == "html" || variant == "xml" ||
               (variant.empty() && (Accepts(request, "text/html") || Accepts(request, "xhtml") ||
                                    Accepts(request, "text/xml") || Accepts(request, "application/xml")))) {
        handler = ContentHandler::kXhtml;
    } else if (variant == "md" || (variant.empty() && Accepts(request, "text/markdown"))) {
        handler = ContentHandler::kMarkdown;
    }
    // The path names the content; on /tika and /tika/json the header may.
    if (variant.empty() || variant == "json") {
        // The header replaces only the kind of content, not the envelope: /tika/json with
        // "X-Tika-Handler: html" is still a JSON object, now with XHTML in it. Without the header,
        // the JSON object holds text.
        if (auto error = TakeHandler(request, handler, &job))
            return Refuse(400, *error);
    } else {
        job.handler = handler;
    }
    return {job, 200, {}};
}

// PUT /rmeta and /rmeta/{text,html,xml,markdown,ignore}: XHTML content unless told.
Planned PlanRmeta(const httplib::Request &request, const std::string &variant) {
    Job job;
    job.kind = JobKind::kTika;
    job.envelope = Envelope::kJsonList;
    if (auto error = TakeCommon(request, &job))
        return Refuse(400, *error);
    if (variant.empty()) {
        if (auto error = TakeHandler(request, ContentHandler::kXhtml, &job))
            return Refuse(400, *error);
    } else {
        // The route lets through only text, html, xml, markdown and ignore, all of which
        // HandlerNamed knows, so there is a value to take. A variant added to the route must be
        // added there too, or this dereferences an empty optional.
        job.handler = *HandlerNamed(variant);
    }
    return {job, 200, {}};
}

Planned PlanMeta(const httplib::Request &request) {
    Job job;
    job.kind = JobKind::kTika;
    // CSV is the answer unless JSON is asked for. Either way the content itself is ignored, and
    // X-Tika-Handler is not consulted.
    job.envelope = Accepts(request, "application/json") ? Envelope::kMetaJson : Envelope::kMetaCsv;
    job.handler = ContentHandler::kIgnore;
    if (auto error = TakeCommon(request, &job))
        return Refuse(400, *error);
    return {job, 200, {}};
}

Planned PlanDetect(const httplib::Request &request) {
    Job job;
    job.kind = JobKind::kDetect;
    // Only the upload's name is taken, not TakeCommon: an encoding parameter is neither used nor
    // checked here.
    job.resourceName = UploadName(request);
    return {job, 200, {}};
}

// PUT /convert/FORMAT?options: what swconv -t FORMAT writes, and refused
// where an option does nothing for the format, as swconv refuses it.
Planned PlanConvert(const httplib::Request &request, const std::string &name) {
    // The format is part of the path, so an unknown one is a 404, while everything wrong with the
    // options further down is a 400.
    const std::optional<swhost::OutputFormat> format = swhost::ParseOutputFormat(name);
    if (!format) {
        std::string names;
        for (const swhost::OutputFormatInfo &info : swhost::OutputFormats())
            names += std::string(names.empty() ? "" : ", ") + info.name;
        return Refuse(404, "no output format '" + name + "' (this server has " + names + ")");
    }
    const swhost::OutputFormatInfo &info = swhost::FormatInfo(*format);
    static const char *const kKnown[] = {"encoding", "expand-tabs", "keep-lines", "title", "pandoc-api", "any-file"};
    // Options are checked by name before any is read, so a misspelt "keep-line" is refused rather
    // than silently left without effect.
    for (const auto &param : request.params)
        if (std::find_if(std::begin(kKnown), std::end(kKnown), [&](const char *known) { return param.first == known; }) ==
            std::end(kKnown))
            return Refuse(400, "unknown option '" + param.first + "' (encoding, expand-tabs, keep-lines, title, "
                                                                   "pandoc-api, any-file)");
    Job job;
    job.kind = JobKind::kConvert;
    job.format = *format;
    if (auto error = TakeCommon(request, &job))
        return Refuse(400, *error);
    std::string error;
    // All three flags are read before the test. Each bad one overwrites the message, so with
    // several wrong the client hears about the last: expand-tabs=x&any-file=y complains about
    // any-file.
    const std::optional<bool> expandTabs = Flag(request, "expand-tabs", &error);
    const std::optional<bool> keepLines = Flag(request, "keep-lines", &error);
    const std::optional<bool> anyFile = Flag(request, "any-file", &error);
    if (!expandTabs || !keepLines || !anyFile)
        return Refuse(400, error);
    job.output.expandTabs = *expandTabs;
    job.output.keepLines = *keepLines;
    job.anyFile = *anyFile;
    auto refuse = [&](const char *option, swhost::FormatTrait trait) {
        return Refuse(400, std::string(option) + " is for " + swhost::FormatNamesWith(trait) + ", not " + info.name);
    };
    // The trait is asked for only when the flag is on, so expand-tabs=0 is accepted for every
    // format. For title and pandoc-api, below, being present is enough to be refused, even with an
    // empty value.
    if (job.output.expandTabs && !info.Has(swhost::kTabsAsSpaces))
        return refuse("expand-tabs", swhost::kTabsAsSpaces);
    if (job.output.keepLines && !info.Has(swhost::kParagraphs))
        return refuse("keep-lines", swhost::kParagraphs);
    if (request.has_param("title")) {
        if (!info.Has(swhost::kTitled))
            return refuse("title", swhost::kTitled);
        job.output.title = request.get_param_value("title");
    }
    if (request.has_param("pandoc-api")) {
        if (!info.Has(swhost::kPandocModel))
            return refuse("pandoc-api", swhost::kPandocModel);
        const std::string api = request.get_param_value("pandoc-api");
        if (api != "1.22" && api != "1.23")
            return Refuse(400, "pandoc-api wants 1.22 or 1.23, not '" + api + "'");
        job.output.pandocApi = api == "1.23" ? swhost::PandocApi::k1_23 : swhost::PandocApi::k1_22;
    }
    // Comes last, after TakeCommon has parsed the value: a name that is no encoding at all is
    // reported as unknown first.
    if (request.has_param("encoding") && info.Has(swhost::kShowsCalls))
        return Refuse(400, std::string("encoding is for every format but ") + info.name +
                               ", which shows the filter's calls as they are");
    return {job, 200, {}};
}

// 422 blames the document, and sending it again will not help; 503 is for a lack of memory; the
// rest are the server's own trouble. There is no default label, so a compiler that checks switches
// over enums can point out a status added later, which would get 500 here.
int HttpStatusOf(JobStatus status) {
    switch (status) {
    case JobStatus::kDone:
        return 200;
    case JobStatus::kNotDocument:
    case JobStatus::kFailed:
        return 422;
    case JobStatus::kOutOfMemory:
        return 503;
    case JobStatus::kUnreadable:
    case JobStatus::kError:
        break;
    }
    return 500;
}

bool WriteAll(int fd, const char *data, size_t size) {
    // write() may take fewer bytes than offered, so the rest is offered again from where it
    // stopped. An interrupted call is repeated, and a result of 0 counts as failure, which keeps
    // the loop from spinning.
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// An unnamed file in TMPDIR (or /tmp) for an upload: it goes when closed.
int OpenSpool() {
    const char *folder = std::getenv("TMPDIR");
    const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    // O_TMPFILE creates the file without a name, so nothing is left behind even if the server is
    // killed. O_CLOEXEC keeps the descriptor out of programs this process starts meanwhile.
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Not every file system supports O_TMPFILE. The fallback creates a named file and unlinks it
    // at once; the data lives on until the last descriptor closes. On failure unlink is not
    // called, so errno still holds the reason that Serve reports.
    std::string name = dir + "/swserve-upload.XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

class Service {
public:
    // Both are kept by reference and must outlive the service.
    Service(const Settings &settings, WorkerPool &pool) : settings_(settings), pool_(pool) {}

    void Route(httplib::Server &server) {
        server.Get("/version", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("swfilter " SWSERVE_VERSION "\n", kPlainText);
        });
        server.Get("/tika", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("This is swserve, the swfilter conversion server (version " SWSERVE_VERSION
                            "). Please PUT a document to /tika.\n",
                            kPlainText);
        });
        server.Get("/healthz", [this](const httplib::Request &, httplib::Response &res) {
            const PoolCounts counts = pool_.Counts();
            // Busy workers are among the live ones, so a fully loaded server still counts as
            // healthy.
            const bool healthy = !stopping_.load() && counts.live > 0;
            res.status = healthy ? 200 : 503;
            res.set_content(healthy ? "ok\n" : stopping_.load() ? "stopping\n" : "no worker is running\n", kPlainText);
        });
        server.Get("/metrics", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(metrics_.Render(pool_.Counts(), inFlight_.load()), "text/plain; version=0.0.4; charset=utf-8");
        });
        auto put = [&](const char *pattern, const char *endpoint, std::function<Planned(const httplib::Request &)> plan) {
            // The plan is made from path, headers and query alone, before the reader is used. The
            // endpoint is the route's pattern, not the path that was asked for, so all formats
            // share the label "/convert/{format}". It is kept as a bare pointer, which string
            // literals allow.
            server.Put(pattern, [this, endpoint, plan](const httplib::Request &req, httplib::Response &res,
                                                        const httplib::ContentReader &reader) {
                Serve(req, res, reader, endpoint, plan(req));
            });
        };
        put("/tika", "/tika", [](const httplib::Request &req) { return PlanTika(req, ""); });
        put("/tika/(text|html|xml|json|md)", "/tika/{variant}",
            [](const httplib::Request &req) { return PlanTika(req, req.matches[1]); });
        put("/rmeta", "/rmeta", [](const httplib::Request &req) { return PlanRmeta(req, ""); });
        put("/rmeta/(text|html|xml|markdown|ignore)", "/rmeta/{variant}",
            [](const httplib::Request &req) { return PlanRmeta(req, req.matches[1]); });
        put("/meta", "/meta", [](const httplib::Request &req) { return PlanMeta(req); });
        put("/detect/stream", "/detect/stream", [](const httplib::Request &req) { return PlanDetect(req); });
        put("/convert/([A-Za-z0-9_-]+)", "/convert/{format}",
            [](const httplib::Request &req) { return PlanConvert(req, req.matches[1]); });

        // A client that waits for "100 Continue" hears at once that its upload is too large.
        server.set_expect_100_continue_handler([this](const httplib::Request &req, httplib::Response &res) {
            // Returning 100 asks the client to go on and send. An upload that declares no length
            // passes here and is measured as it arrives in Serve.
            if (!TooLarge(req))
                return 100;
            RefuseTooLarge(req, res);
            // This answer goes out as it is, without the length the routes' answers get.
            res.set_header("Content-Length", std::to_string(res.body.size()));
            return 413;
        });
        server.set_logger([this](const httplib::Request &req, const httplib::Response &res) {
            // The PUT routes count themselves, with the status their client got;
            // paths of no route are one label, so that clients cannot make new ones.
            static const char *const kRoutes[] = {"/version", "/tika", "/healthz", "/metrics"};
            if (req.method == "PUT" && res.status != 404)
                return;
            const bool routed = std::find(std::begin(kRoutes), std::end(kRoutes), req.path) != std::end(kRoutes);
            metrics_.Request(routed && res.status != 404 ? req.path : "other", res.status);
        });
    }

    void Stopping() { stopping_.store(true); }

private:
    bool TooLarge(const httplib::Request &req) const {
        if (!req.has_header("Content-Length"))
            return false;
        const std::string length = req.get_header_value("Content-Length");
        // Text that is no number gives 0 and passes, to be caught by the count in Serve; a number
        // too big for the type gives its largest value. A length equal to the limit is allowed.
        return std::strtoull(length.c_str(), nullptr, 10) > settings_.maxSize;
    }

    void RefuseTooLarge(const httplib::Request &req, httplib::Response &res) {
        metrics_.Failure("too-large");
        metrics_.Request(req.path, 413);
        res.status = 413;
        // What is left of the upload is not read: the connection goes with it.
        res.set_header("Connection", "close");
        res.set_content("the upload is larger than --max-size (" + std::to_string(settings_.maxSize) + " bytes)\n",
                        kPlainText);
    }

    void Answer(httplib::Response &res, const char *endpoint, int status, const std::string &reason,
                const char *cause) {
        // The failure counter goes by cause and the request counter by endpoint and status, so one
        // failed request adds to both. A null cause adds to the second only.
        if (cause != nullptr)
            metrics_.Failure(cause);
        metrics_.Request(endpoint, status);
        res.status = status;
        res.set_content(reason + "\n", kPlainText);
    }

    // One conversion: the upload spooled, a worker leased, its first frame
    // awaited for the status, the rest streamed.
    void Serve(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader,
               const char *endpoint, Planned planned) {
        // Counting down in the destructor covers each of the many returns below.
        struct InFlight {
            std::atomic<long> &count;
            explicit InFlight(std::atomic<long> &c) : count(c) { ++count; }
            ~InFlight() { --count; }
        } inFlight(inFlight_);
        // Checked before the plan, so an oversized upload is told about its size even if its
        // options are wrong too.
        if (TooLarge(req))
            return RefuseTooLarge(req, res);
        if (!planned.job)
            return Answer(res, endpoint, planned.status, planned.reason, "bad-request");
        const Job job = *planned.job;

        const int spool = OpenSpool();
        if (spool < 0)
            return Answer(res, endpoint, 500, std::string("cannot spool the upload: ") + std::strerror(errno), "error");
        uint64_t received = 0;
        bool over = false, unwritable = false;
        int spoolError = 0;
        const bool read = reader([&](const char *data, size_t size) {
            received += size;
            // The declared length may be absent, so the bytes that really arrive are counted as
            // well, and checked before they are written: the spool never grows beyond the limit.
            if (received > settings_.maxSize) {
                over = true;
                return false;
            }
            if (!WriteAll(spool, data, size)) {
                // Saved at once, since the calls between here and the answer may change errno.
                spoolError = errno;
                unwritable = true;
                return false;
            }
            return true;
        });
        // Returning false from the callback also makes the reader report failure, so over and
        // unwritable are looked at first; only when neither is set did the upload itself break
        // off.
        if (over || unwritable || !read) {
            close(spool);
            if (over)
                return RefuseTooLarge(req, res);
            if (unwritable)
                return Answer(res, endpoint, 507, std::string("cannot spool the upload: ") + std::strerror(spoolError),
                              "error");
            return Answer(res, endpoint, 400, "the upload broke off", "bad-request");
        }
        // Writing left the file offset at the end, and the offset goes with the descriptor:
        // without this, whoever reads on from it would find no data.
        lseek(spool, 0, SEEK_SET);

        const Clock::time_point start = Clock::now();
        // The timeout applies twice, once to waiting for a worker and anew to the conversion. With
        // 60 seconds a request may wait up to 60 and then convert for up to 60 more.
        const std::optional<Lease> lease = pool_.Acquire(start + std::chrono::seconds(settings_.timeoutSeconds));
        if (!lease) {
            close(spool);
            return Answer(res, endpoint, 503,
                          stopping_.load() ? "the server is stopping" : "no worker became free within --timeout", "busy");
        }
        const bool sent = SendFrame(lease->channel, FrameKind::kJob, job.Encode().Encode(), spool);
        close(spool);
        // Shared, because the two callbacks given to the response below run after Serve has
        // returned. It is made before sent is checked so that Fail can discard the worker; from
        // here on the lease is the Stream's to give back.
        auto stream = std::make_shared<Stream>(*this, *lease, job, endpoint,
                                               Clock::now() + std::chrono::seconds(settings_.timeoutSeconds));
        if (!sent)
            return stream->Fail(res, "crash");

        Frame frame;
        // Nothing has gone to the client yet, so a worker lost at this point can still be answered
        // with a proper status and message.
        if (!stream->Next(&frame))
            return stream->Fail(res, stream->lost);
        int status = 200;
        std::string mediaType = ResponseMediaType(job);
        // An outcome as first frame means the result was settled before any content, and it brings
        // its own status and media type. A streaming frame means content is on its way: the status
        // is 200 and the type follows from the job. Anything else breaks the protocol and is
        // treated as a crash.
        if (frame.kind == FrameKind::kOutcome) {
            stream->outcome = JobOutcome::Decode(Fields::Decode(frame.payload));
            status = HttpStatusOf(stream->outcome->status);
            mediaType = stream->outcome->mediaType;
            if (status != 200) {
                metrics_.Failure(JobStatusName(stream->outcome->status));
                res.set_header("X-Swfilter-Reason", stream->outcome->reason);
            }
        } else if (frame.kind != FrameKind::kStreaming) {
            return stream->Fail(res, "crash");
        }
        metrics_.Request(endpoint, status);
        res.status = status;
        // Refused conversions get no file name, so that a client does not save the error under the
        // name of the result.
        if (status == 200 && job.kind == JobKind::kConvert)
            res.set_header("Content-Disposition",
                           OutputDisposition(job.resourceName, swhost::FormatInfo(job.format).extension));
        // The length is unknown while the worker is still writing, hence chunks. An error outcome
        // takes this path too: its body comes in the frames that follow.
        res.set_chunked_content_provider(
            mediaType, [stream](size_t, httplib::DataSink &sink) { return stream->Pump(sink); },
            [stream](bool) { stream->Close(); });
    }

    // A job after its first frame: the worker's frames until its end.
    struct Stream {
        Stream(Service &service, Lease lease, Job job, const char *endpoint, Clock::time_point deadline)
            : service(service), lease(lease), job(std::move(job)), endpoint(endpoint), deadline(deadline),
              started(Clock::now()) {}

        // The next frame; false when the worker is lost (`lost` says how).
        bool Next(Frame *frame) {
            // The deadline is a fixed moment, not a time allowed per frame: all frames of the job
            // share it, and time spent writing to a slow client uses it up as well.
            switch (ReceiveFrame(lease.channel, frame, deadline)) {
            case ReceiveResult::kFrame:
                return true;
            case ReceiveResult::kTimedOut:
                lost = "timeout";
                return false;
            case ReceiveResult::kClosed:
                break;
            }
            lost = "crash";
            return false;
        }

        // The worker is lost before the status went out: the client hears why.
        void Fail(httplib::Response &res, const std::string &cause) {
            // The worker is discarded first because the message for a crash quotes what Discard
            // says about its end. Failure and request are counted in Answer, so callers must not
            // count them again.
            const std::string how = Drop();
            if (cause == "timeout")
                service.Answer(res, endpoint, 503,
                               "the conversion took longer than --timeout (" +
                                   std::to_string(service.settings_.timeoutSeconds) + " s) and was stopped",
                               "timeout");
            else
                service.Answer(res, endpoint, 500, "the worker converting the document ended (" + how + ")", "crash");
        }

        // The HTTP library calls this repeatedly until it returns false or the sink is done. Each
        // call writes at most one data frame and keeps reading past frames that bring no content,
        // so it blocks until there is something to send or the job ends.
        bool Pump(httplib::DataSink &sink) {
            Frame frame;
            for (;;) {
                if (!Next(&frame)) {
                    service.metrics_.Failure(lost);
                    Drop();
                    return false; // the response is cut short: the client sees it broke off
                }
                switch (frame.kind) {
                case FrameKind::kData:
                    // A failed write means the client has left. The worker is still in the middle
                    // of the job, so it cannot be handed to another request and is discarded.
                    if (!sink.write(frame.payload.data(), frame.payload.size())) {
                        service.metrics_.Failure("client-gone");
                        Drop();
                        return false;
                    }
                    return true;
                case FrameKind::kOutcome:
                    // Past the status: a failure now can only cut the response short,
                    // but for the JSON shapes, which carry it inside.
                    if (!outcome) {
                        outcome = JobOutcome::Decode(Fields::Decode(frame.payload));
                        if (outcome->status != JobStatus::kDone) {
                            service.metrics_.Failure(JobStatusName(outcome->status));
                            // A /convert job that fails here is cut short; a /rmeta job, whose
                            // envelope is a JSON list, is closed normally with the failure inside.
                            cutShort = job.kind != JobKind::kTika || job.envelope == Envelope::kPlain;
                        }
                    }
                    break;
                case FrameKind::kEnd:
                    // Set before the lease is given back, so that Close leaves it alone
                    // afterwards.
                    finished = true;
                    // Only conversions that succeeded are timed, so quick failures do not pull the
                    // histogram down.
                    if (outcome && outcome->status == JobStatus::kDone)
                        service.metrics_.Conversion(ShapeName(job),
                                                    std::chrono::duration<double>(Clock::now() - started).count());
                    // A worker that ran out of memory ends itself: another takes its place.
                    if (outcome && outcome->status == JobStatus::kOutOfMemory)
                        Drop();
                    else
                        service.pool_.Release(lease);
                    // Returning false without sink.done() leaves out the final chunk, which is how
                    // a client can tell a broken response from a complete one. The worker did
                    // reach its end frame and has been dealt with above.
                    if (cutShort)
                        return false;
                    sink.done();
                    return true;
                default:
                    break;
                }
            }
        }

        // After the response, whatever became of it: a worker still busy with it is ended.
        void Close() {
            // Covers the cases where Pump did not get to the end frame, for instance because it
            // was not called again. The two flags see to it that a lease already released or
            // discarded is not given back a second time.
            if (!finished && !dropped)
                Drop();
        }

        std::string Drop() {
            dropped = true;
            return service.pool_.Discard(lease);
        }

        Service &service;
        Lease lease;
        Job job;
        const char *endpoint;
        Clock::time_point deadline, started;
        std::optional<JobOutcome> outcome;
        std::string lost;
        bool finished = false, dropped = false, cutShort = false;
    };

    const Settings &settings_;
    WorkerPool &pool_;
    Metrics metrics_;
    std::atomic<long> inFlight_{0};
    std::atomic<bool> stopping_{false};
};

// Stops accepting without what httplib::Server::stop() also does, cutting
// short the responses that are streaming: they go on to their end, and
// listen_after_bind() returns once they are all done.
class DrainingServer final : public httplib::Server {
public:
    // Only the listening socket is shut down, which on Linux wakes the accept() waiting on it.
    // Connections already accepted have sockets of their own and are not touched.
    void StopAccepting() { ::shutdown(svr_sock_, SHUT_RDWR); }
    // httplib listens with a backlog of 5, which many clients connecting at
    // once overflow; listening again sets a longer one.
    void LengthenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

std::string ShownAddress(const std::string &host, int port) {
    // A host with a colon is an IPv6 address and needs brackets to set it apart from the port:
    // "::1" and 8080 give "[::1]:8080".
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

} // namespace

int RunServer(const Settings &settings, const std::string &program) {
    // The filter is loaded here once only to tell at start when it cannot be.
    try {
        swhost::FilterLibrary::Load(settings.library.empty() ? swhost::FilterLibrary::DefaultPath() : settings.library);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "swserve: %s\n", failure.what());
        // A code of its own, so that whoever started the server can tell a filter that does not
        // load from a socket that cannot listen, which gives 1.
        return 6;
    }
    // SIGTERM and SIGINT are taken by one thread; every other thread,
    // started after this, has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection whose other end has gone would otherwise kill the whole process;
    // ignored, the write fails with EPIPE and only that request suffers.
    signal(SIGPIPE, SIG_IGN);

    // The order of these three matters: the routes hold the service and the service holds the
    // pool, and locals are destroyed in reverse, so the server goes first and the pool last.
    WorkerPool pool(program, settings.workers, WorkerSettings{settings.library, settings.maxMemory});
    Service service(settings, pool);
    DrainingServer server;
    service.Route(server);
    // Enough threads that clients waiting for a worker do not hold up the others.
    const size_t threads = std::max<size_t>(64, 4 * settings.workers);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_keep_alive_max_count(1000);
    // A response goes out as several writes (head, chunks, the last chunk):
    // Nagle's algorithm would hold each behind the client's delayed ack.
    server.set_tcp_nodelay(true);
    server.set_read_timeout(30);
    server.set_write_timeout(30);

    int port = settings.port;
    if (port == 0) {
        // Port 0 asks the system for a free port, whose number comes back here. Failure is turned
        // into 0 in both branches, so that after them 0 can only mean that binding failed.
        port = server.bind_to_any_port(settings.host);
        if (port < 0)
            port = 0;
    } else if (!server.bind_to_port(settings.host, port)) {
        port = 0;
    }
    if (port == 0) {
        std::fprintf(stderr, "swserve: cannot listen on %s: %s\n", ShownAddress(settings.host, settings.port).c_str(),
                     std::strerror(errno));
        // The pool was set up before the port was tried, so it has to be stopped on this way out
        // too.
        pool.Stop();
        return 1;
    }
    // Needs the socket that binding created, so it cannot come earlier.
    server.LengthenBacklog();
    std::printf("swserve: listening on http://%s\n", ShownAddress(settings.host, port).c_str());
    // Standard output is buffered when it is a pipe; without the flush, a program that waits for
    // this line to learn the port would not see it.
    std::fflush(stdout);

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::fprintf(stderr, "swserve: %s: finishing the requests in flight\n", signal == SIGTERM ? "SIGTERM" : "SIGINT");
        service.Stopping();
        // Set before accepting stops: the main thread may come back from listening right after
        // that and reads this flag to choose the exit code.
        stopped.store(true);
        server.StopAccepting();
    });
    stopper.detach();
    const bool listened = server.listen_after_bind();
    // Only after listening has returned, when no response needs a worker any longer; stopping the
    // pool sooner would cut off the responses still streaming.
    pool.Stop();
    std::fprintf(stderr, "swserve: stopped\n");
    // Stopping ends the listening as a failure would.
    return listened || stopped.load() ? 0 : 1;
}

} // namespace swserve
